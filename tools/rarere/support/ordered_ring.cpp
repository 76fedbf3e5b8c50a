#include "support/ordered_ring.h"

#include <vector>

#include "support/parallel_tasks.h"

namespace rarere::tool {
namespace {

void RunSerially(std::size_t runs, const RunInSlot& make, const RunInSlot& hand) {
    for (std::size_t run = 0; run < runs; ++run) {
        make(run, 0);
        hand(run, 0);
    }
}

// The ring's state, under its monitor.
struct Ring {
    std::size_t runs, slots;
    std::vector<std::size_t> made;  // run + 1 of the run a slot holds; 0: none yet
    Monitor monitor;
    std::size_t claimed = 0, handed = 0;
    bool stop = false;

    Ring(std::size_t runCount, std::size_t slotCount)
        : runs(runCount), slots(slotCount), made(slotCount, 0) {}

    void Stop() {
        {
            MonitorLock lock(monitor);
            stop = true;
        }
        monitor.NotifyAll();
    }

    // A worker: claims the next run once its slot has been handed.
    void Work(const RunInSlot& make) {
        for (;;) {
            std::size_t run;
            {
                MonitorLock lock(monitor);
                monitor.WaitUntil([&] { return stop || claimed >= runs || claimed < handed + slots; });
                if (stop || claimed >= runs) return;
                run = claimed++;
            }
            try {
                make(run, run % slots);
            } catch (...) {
                Stop();
                throw;  // kept by the tasks for Wait
            }
            {
                MonitorLock lock(monitor);
                made[run % slots] = run + 1;
            }
            monitor.NotifyAll();
        }
    }

    // The calling thread: each run handed once made, in order.
    void HandInOrder(const RunInSlot& hand) {
        for (std::size_t run = 0; run < runs; ++run) {
            {
                MonitorLock lock(monitor);
                monitor.WaitUntil([&] { return stop || made[run % slots] == run + 1; });
                if (stop) return;
            }
            hand(run, run % slots);
            {
                MonitorLock lock(monitor);
                handed = run + 1;
            }
            monitor.NotifyAll();
        }
    }
};

}  // namespace

std::size_t RingSlots(std::size_t workers) { return 2 * workers; }

void RunOrderedRing(std::size_t runs, std::size_t workers, const RunInSlot& make, const RunInSlot& hand) {
    if (workers > runs) workers = runs;
    if (workers <= 1) return RunSerially(runs, make, hand);
    Ring ring(runs, RingSlots(workers));
    Tasks tasks;
    try {
        for (std::size_t k = 0; k < workers; ++k) tasks.Start([&ring, &make] { ring.Work(make); });
        ring.HandInOrder(hand);
    } catch (...) {
        ring.Stop();
        try {
            tasks.Wait();
        } catch (...) {  // the hand's failure is the one to report
        }
        throw;
    }
    ring.Stop();   // no-op when all runs were handed; ends the workers when a make failed
    tasks.Wait();  // rethrows a worker's failure
}

}  // namespace rarere::tool
