/*
 * Writes a finished text either straight to stdout or through a temporary file that is renamed
 * over the target, so a failed write leaves the previous target in place.
 */
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tool_error.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace rarere::tool {

void WriteOutput(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    // Unique per process and call, so parallel writers never share a name.
    static std::atomic<int> serial{0};
    const std::string temporary =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw ToolError(path + ": cannot write: " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose flushes what fwrite buffered, so its failure, on a full disk for instance, counts as
    // a failed write.
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written && closed) std::filesystem::rename(temporary, path, ec);
    if (!written || !closed || ec) {
        // The removal overwrites ec, so the message is chosen from written and closed.
        std::filesystem::remove(temporary, ec);
        throw ToolError(path + ": cannot write" + (written && closed ? ": cannot rename the finished file" : ""));
    }
}

}  // namespace rarere::tool
