// What the user reads when the memory runs out: which file, how far the
// run came and about how much memory it needs, never the exception's own
// text.
#pragma once

#include <cstdint>
#include <string>

namespace rarere::tool {

// About the memory a run over `bars` bars needs at its peak: the bars as
// read, the engine's eleven series and the copies of them the tool writes
// from.
std::uint64_t RunBytes(std::uint64_t bars);

// "PATH: out of memory after reading N bars (the file holds about M); a run
// over them needs about X GB ..."; `barsInFile` is the reader's estimate.
std::string OutOfMemoryMessage(const std::string& path, std::uint64_t barsRead, std::uint64_t barsInFile);

}  // namespace rarere::tool
