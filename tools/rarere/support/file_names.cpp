#include "support/file_names.h"

#include <fcntl.h>

#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#else
#include <unistd.h>
#endif

namespace rarere::tool {

#ifdef _WIN32

std::wstring WideOf(std::string_view name) {
    if (name.empty()) return {};
    const int size = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8Of(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
    return name;
}

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\", kLongUncPrefix = L"\\\\?\\UNC\\";
// Room for a file name of 8.3 below a folder of the old limit.
constexpr std::size_t kShortPathLimit = 248;

std::wstring LongForm(std::wstring wide) {
    if (wide.empty() || wide.rfind(kLongPrefix, 0) == 0) return wide;
    // A relative name is long when the current folder's name makes it so.
    const bool relative = std::filesystem::path(wide).is_relative();
    if (wide.size() + (relative ? GetCurrentDirectoryW(0, nullptr) : 0) < kShortPathLimit) return wide;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(wide), ec);
    if (ec) return wide;
    std::wstring text = full.lexically_normal().make_preferred().native();
    if (text.rfind(L"\\\\", 0) == 0) return std::wstring(kLongUncPrefix) + text.substr(2);
    return std::wstring(kLongPrefix) + text;
}

}  // namespace

std::filesystem::path PathOf(std::string_view name) { return std::filesystem::path(LongForm(WideOf(name))); }
std::filesystem::path NamePartOf(std::string_view name) { return std::filesystem::path(WideOf(name)); }

std::string NameOf(const std::filesystem::path& path) {
    std::wstring_view wide = path.native();
    if (wide.rfind(kLongUncPrefix, 0) == 0) return "\\\\" + Utf8Of(wide.substr(kLongUncPrefix.size()));
    if (wide.rfind(kLongPrefix, 0) == 0) wide.remove_prefix(kLongPrefix.size());
    return Utf8Of(wide);
}

std::FILE* OpenStream(const std::string& name, const char* mode) {
    return _wfopen(PathOf(name).c_str(), WideOf(mode).c_str());
}

int OpenDescriptor(const std::string& name, int flags, int mode) {
    return _wopen(PathOf(name).c_str(), flags | _O_BINARY, mode);
}

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        line.arguments.assign(argv, argv + argc);
    } else {
        for (int k = 0; k < count; ++k) line.arguments.push_back(Utf8Of(wide[k]));
        LocalFree(wide);
    }
    // Every Windows command shows its help for "/?".
    for (std::string& argument : line.arguments)
        if (argument == "/?") argument = "--help";
    for (std::string& argument : line.arguments) line.argv.push_back(argument.data());
    line.argv.push_back(nullptr);
    return line;
}

namespace {

bool onConsole[3] = {};    // stdout and stderr, by descriptor
HANDLE console = nullptr;  // where the relayed text goes
HANDLE relayed = nullptr;  // the pipe's read end
HANDLE relay = nullptr;    // the thread that reads it
bool relaying = false;

// The end of the whole characters in `text`: a sequence cut off by the
// end of a read waits for the next one.
std::size_t WholeCharacters(const char* text, std::size_t size) {
    std::size_t start = size;
    while (start > 0 && size - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0) return size;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return size - (start - 1) < length ? start - 1 : size;
}

DWORD WINAPI Relay(void*) {
    char buffer[8192];
    std::size_t kept = 0;
    DWORD got = 0;
    while (ReadFile(relayed, buffer + kept, static_cast<DWORD>(sizeof buffer - kept), &got, nullptr) &&
           got > 0) {
        const std::size_t size = kept + got;
        const std::size_t whole = WholeCharacters(buffer, size);
        const std::wstring wide = WideOf(std::string_view(buffer, whole));
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        kept = size - whole;
        std::memmove(buffer, buffer + whole, kept);
    }
    return 0;
}

// At exit: the last text out, the pipe closed, the thread done with it.
void FinishRelay() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 1; fd <= 2; ++fd)
        if (onConsole[fd]) _close(fd);
    WaitForSingleObject(relay, INFINITE);
}

}  // namespace

void ShowUtf8OnConsole() {
    if (relaying) return;
    relaying = true;
    DWORD mode = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    onConsole[1] = GetConsoleMode(out, &mode) != 0;
    onConsole[2] = GetConsoleMode(err, &mode) != 0;
    if (!onConsole[1] && !onConsole[2]) return;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&relayed, &writeEnd, nullptr, 0)) return;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    // A handle of our own: _dup2 closes the descriptors' console handles.
    if (!DuplicateHandle(GetCurrentProcess(), onConsole[1] ? out : err, GetCurrentProcess(), &console, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
        if (fd >= 0) _close(fd);
        CloseHandle(relayed);
        return;
    }
    relay = fd < 0 ? nullptr : CreateThread(nullptr, 0, Relay, nullptr, 0, nullptr);
    if (relay == nullptr) {  // the console keeps the code page's rendering
        if (fd >= 0) _close(fd);
        CloseHandle(relayed);
        return;
    }
    // One pipe for both, so that their lines keep their order; unbuffered,
    // as a console is.
    for (int k = 1; k <= 2; ++k)
        if (onConsole[k]) _dup2(fd, k);
    _close(fd);
    if (onConsole[1]) std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::atexit(FinishRelay);
}

bool IsTerminal(int fd) {
    if (relaying && (fd == 1 || fd == 2)) return onConsole[fd];
    return _isatty(fd) != 0;
}

#else

std::filesystem::path PathOf(std::string_view name) { return std::filesystem::path(name); }
std::filesystem::path NamePartOf(std::string_view name) { return std::filesystem::path(name); }
std::string NameOf(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenStream(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

int OpenDescriptor(const std::string& name, int flags, int mode) {
    return open(name.c_str(), flags | O_CLOEXEC, mode);
}

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    line.arguments.assign(argv, argv + argc);
    for (std::string& argument : line.arguments) line.argv.push_back(argument.data());
    line.argv.push_back(nullptr);
    return line;
}

void ShowUtf8OnConsole() {}

bool IsTerminal(int fd) { return isatty(fd) != 0; }

#endif

}  // namespace rarere::tool
