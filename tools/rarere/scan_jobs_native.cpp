// Linked with the module: every worker runs the engine on a store of its
// own, so files are done in parallel without sharing the module-wide one.
// The calling thread only coordinates: it waits and reports progress, so
// that the terminal is written from one thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "scan.h"

namespace rarere::tool {

std::vector<ScanRow> ScanAll(const std::vector<std::string>& paths, int jobs, const Driver& /*driver*/,
                             const ReadOptions& read, const std::function<void(int)>& progress) {
    std::vector<ScanRow> rows(paths.size());
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
    auto work = [&] {
        for (std::size_t k = next++; k < paths.size(); k = next++) {
            rows[k] = ScanOne(paths[k], read, RunEngineOwnStore);
            std::lock_guard<std::mutex> guard(lock);
            ++done;
            changed.notify_one();
        }
    };
    const int workers = std::max(1, std::min<int>(jobs, static_cast<int>(paths.size())));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(work);
    for (std::unique_lock<std::mutex> guard(lock); done < static_cast<int>(paths.size());) {
        changed.wait_for(guard, std::chrono::milliseconds(100));
        const int seen = done;
        guard.unlock();
        progress(seen);
        guard.lock();
    }
    for (auto& thread : threads) thread.join();
    return rows;
}

}  // namespace rarere::tool
