// Memory made ready before a serial writer fills it: a fresh array of
// hundreds of megabytes costs a page fault every 4 KiB on first touch, and
// taken one by one on the joining thread they cost more than the copy.
#pragma once

#include <cstddef>

namespace rarere::tool {

// Asks the system to back [data, data + bytes) with writable memory now
// (the whole pages inside it). Only a hint, which changes no byte and is
// harmless on memory already freed: nothing where the system has no such
// request (Windows, Linux before 5.14).
void Prefault(void* data, std::size_t bytes);

}  // namespace rarere::tool
