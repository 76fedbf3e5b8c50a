// Linked with the module: every worker runs the engine on a store of its
// own, so files are done in parallel without sharing the module-wide one.
#include <atomic>
#include <mutex>
#include <thread>

#include "scan.h"

namespace rarere::tool {

std::vector<ScanRow> ScanAll(const std::vector<std::string>& paths, int jobs, const Driver& /*driver*/,
                             const std::function<void(int)>& progress) {
    std::vector<ScanRow> rows(paths.size());
    std::atomic<std::size_t> next{0};
    std::mutex progressLock;
    int done = 0;
    auto work = [&] {
        for (std::size_t k = next++; k < paths.size(); k = next++) {
            rows[k] = ScanOne(paths[k], RunEngineOwnStore);
            std::lock_guard<std::mutex> lock(progressLock);
            progress(++done);
        }
    };
    const int workers = std::max(1, std::min<int>(jobs, static_cast<int>(paths.size())));
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (auto& thread : threads) thread.join();
    return rows;
}

}  // namespace rarere::tool
