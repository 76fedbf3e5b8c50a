// What the user reads when the memory runs out: which file, how far the
// run came and about how much memory it needs, never the exception's own
// text.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "support/tool_error.h"

namespace rarere::tool {

// About the memory a run over `bars` bars needs at its peak: the bars as
// read, the engine's eleven series and the copies of them the tool writes
// from.
std::uint64_t RunBytes(std::uint64_t bars);

// "PATH: out of memory after reading N bars (the file holds about M); a run
// over them needs about X GB ..."; `barsInFile` is the reader's estimate.
std::string OutOfMemoryMessage(const std::string& path, std::uint64_t barsRead, std::uint64_t barsInFile);

// "PATH: out of memory: the engine's run over its N bars needs about X GB;
// ...": the bars were read, the engine's series did not fit.
std::string EngineOutOfMemoryMessage(const std::string& path, std::uint64_t bars);

// Runs work() and returns what it returns; when the memory runs out
// (std::bad_alloc, or std::length_error: more than a vector can hold in
// this address space) throws ToolError(message()) in place of it.
template <class Work, class Message>
decltype(auto) ReportingOutOfMemory(Work&& work, Message&& message) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw ToolError(message());
    } catch (const std::length_error&) {
        throw ToolError(message());
    }
}

}  // namespace rarere::tool
