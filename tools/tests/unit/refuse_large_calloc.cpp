// Preloaded into the native tool by the out-of-memory rows of the tests: a
// calloc that refuses blocks of 64 KiB and more. The module's series store
// takes its arrays zero-filled through calloc and is the only user of such
// blocks, so the engine finds no memory for the series of more than about
// 16,000 bars, as on a machine where they do not fit, while the tool's own
// reading and writing go on.
#include <cerrno>
#include <cstddef>

extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

extern "C" void* calloc(std::size_t count, std::size_t size) {
    constexpr std::size_t kLargest = std::size_t{64} << 10;
    if (size != 0 && (count > kLargest / size || count * size >= kLargest)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
