#include "support/file_names.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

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

std::filesystem::path PathOf(std::string_view name) { return std::filesystem::path(WideOf(name)); }
std::string NameOf(const std::filesystem::path& path) { return Utf8Of(path.native()); }

std::FILE* OpenStream(const std::string& name, const char* mode) {
    return _wfopen(WideOf(name).c_str(), WideOf(mode).c_str());
}

int OpenDescriptor(const std::string& name, int flags, int mode) {
    return _wopen(WideOf(name).c_str(), flags | _O_BINARY, mode);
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
    for (std::string& argument : line.arguments) line.argv.push_back(argument.data());
    line.argv.push_back(nullptr);
    return line;
}

namespace {
UINT consoleCodePage = 0;
void RestoreConsole() { SetConsoleOutputCP(consoleCodePage); }
}  // namespace

void ShowUtf8OnConsole() {
    DWORD mode;
    const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
    if (!console || consoleCodePage != 0) return;
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
}

#else

std::filesystem::path PathOf(std::string_view name) { return std::filesystem::path(name); }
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

#endif

}  // namespace rarere::tool
