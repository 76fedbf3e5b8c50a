// The tool's data work on several cores: tasks started on threads of their
// own and waited for together, and a monitor through which they hand work
// to one another. Built on the standard library's threads, or on the Win32
// ones where it has none (the i686 MinGW build's win32 thread model).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace rarere::tool {

// The processors this process may run on (taskset, cpusets, the affinity
// mask), not all the machine has.
int UsableCores();

class Tasks {
public:
    Tasks();
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;
    ~Tasks();

    // Runs `task` on a thread of its own; throws std::system_error when no
    // thread can be started (as std::thread does).
    void Start(std::function<void()> task);
    // Waits for every task; then rethrows the first exception one threw.
    void Wait();

    struct State;  // the threads, and what a task threw

private:
    std::unique_ptr<State> state_;
};

// A lock with one condition to wait on.
class Monitor {
public:
    Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;
    ~Monitor();

    void Lock();
    void Unlock();
    // With the lock held: releases it until NotifyAll (or a spurious wake),
    // then takes it again.
    void WaitLocked();
    void NotifyAll();

    // With the lock held: waits until `ready()` holds.
    template <class Ready>
    void WaitUntil(Ready ready) {
        while (!ready()) WaitLocked();
    }

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The monitor's lock for a scope.
class MonitorLock {
public:
    explicit MonitorLock(Monitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;
    ~MonitorLock() { monitor_.Unlock(); }

private:
    Monitor& monitor_;
};

}  // namespace rarere::tool
