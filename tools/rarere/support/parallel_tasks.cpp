#include "support/parallel_tasks.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)
#define RARERE_TOOL_WIN32_THREADS 1
#include <process.h>
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace rarere::tool {

int UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
#ifdef RARERE_TOOL_WIN32_THREADS
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max(1, static_cast<int>(info.dwNumberOfProcessors));
#else
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

#ifdef RARERE_TOOL_WIN32_THREADS

struct Monitor::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

void Monitor::Lock() { AcquireSRWLockExclusive(&state_->lock); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(&state_->lock); }
void Monitor::WaitLocked() { SleepConditionVariableSRW(&state_->changed, &state_->lock, INFINITE, 0); }
void Monitor::NotifyAll() { WakeAllConditionVariable(&state_->changed); }

#else

struct Monitor::State {
    std::mutex lock;
    std::condition_variable changed;
};

void Monitor::Lock() { state_->lock.lock(); }
void Monitor::Unlock() { state_->lock.unlock(); }
void Monitor::WaitLocked() {
    std::unique_lock<std::mutex> held(state_->lock, std::adopt_lock);
    state_->changed.wait(held);
    held.release();  // still held: the caller unlocks
}
void Monitor::NotifyAll() { state_->changed.notify_all(); }

#endif

Monitor::Monitor() : state_(std::make_unique<State>()) {}
Monitor::~Monitor() = default;

struct Tasks::State {
#ifdef RARERE_TOOL_WIN32_THREADS
    std::vector<HANDLE> threads;
#else
    std::vector<std::thread> threads;
#endif
    Monitor monitor;
    std::exception_ptr failure;  // the first task's that threw

    // Runs a task, keeping what it throws for Wait: an exception must not
    // leave a thread's function.
    void Run(const std::function<void()>& task) {
        try {
            task();
        } catch (...) {
            MonitorLock lock(monitor);
            if (!failure) failure = std::current_exception();
        }
    }

    void JoinAll() {
#ifdef RARERE_TOOL_WIN32_THREADS
        for (HANDLE thread : threads) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
#else
        for (std::thread& thread : threads) thread.join();
#endif
        threads.clear();
    }
};

#ifdef RARERE_TOOL_WIN32_THREADS
namespace {

struct Launch {
    Tasks::State* state;
    std::function<void()> task;
};

unsigned __stdcall RunLaunched(void* argument) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
    launch->state->Run(launch->task);
    return 0;
}

}  // namespace
#endif

Tasks::Tasks() : state_(std::make_unique<State>()) {}

Tasks::~Tasks() { state_->JoinAll(); }

void Tasks::Start(std::function<void()> task) {
#ifdef RARERE_TOOL_WIN32_THREADS
    state_->threads.reserve(state_->threads.size() + 1);
    auto launch = std::make_unique<Launch>(Launch{state_.get(), std::move(task)});
    // _beginthreadex, not CreateThread: the C runtime sets itself up for the thread.
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, &RunLaunched, launch.get(), 0, nullptr);
    if (thread == 0) throw std::system_error(errno, std::generic_category(), "cannot start a thread");
    launch.release();
    state_->threads.push_back(reinterpret_cast<HANDLE>(thread));
#else
    state_->threads.emplace_back([state = state_.get(), task = std::move(task)] { state->Run(task); });
#endif
}

void Tasks::Wait() {
    state_->JoinAll();
    std::exception_ptr failure;
    {
        MonitorLock lock(state_->monitor);
        std::swap(failure, state_->failure);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace rarere::tool
