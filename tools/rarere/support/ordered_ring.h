// Work made in runs on several threads and handed on in order: each worker
// takes the next run as soon as it is done with one, into a ring of slots
// twice the workers, and the calling thread hands the runs on in order as
// they become ready, so no worker waits for the others and at most a ring
// of runs is held at once.
#pragma once

#include <cstddef>
#include <functional>

namespace rarere::tool {

// Is told a run's number and the ring slot that holds it.
using RunInSlot = std::function<void(std::size_t run, std::size_t slot)>;

// The slots a ring of `workers` uses; the caller keeps one buffer each.
std::size_t RingSlots(std::size_t workers);

// Runs [0, runs): `make` on `workers` threads (all on the calling thread
// when there is one), `hand` on the calling thread in order of the runs. A
// slot is made again only after it was handed. What `make` or `hand`
// throws stops the others and is rethrown here (`hand`'s first).
void RunOrderedRing(std::size_t runs, std::size_t workers, const RunInSlot& make, const RunInSlot& hand);

}  // namespace rarere::tool
