#include "support/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include "support/ascii_case.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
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

std::string ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    const std::wstring pattern = (PathOf(folder) / L"*").native();
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};  // an empty drive's root
        return std::error_code(static_cast<int>(error), std::system_category()).message();
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name = std::filesystem::path(name);
        const bool folderBit = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.isFolder = folderBit && !link;
        entry.isFile = !folderBit;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        return std::error_code(static_cast<int>(error), std::system_category()).message();
    return {};
}

bool IsFolder(const std::string& name) {
    const DWORD attributes = GetFileAttributesW(PathOf(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int CreateNewFile(const std::string& name) {
    return OpenDescriptor(name, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}
int OpenExistingFile(const std::string& name) { return OpenDescriptor(name, _O_WRONLY, 0); }
long long WriteSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int CloseFile(int fd) { return _close(fd); }
int ProcessId() { return _getpid(); }
void SetBinary(int fd) { _setmode(fd, _O_BINARY); }
void KeepOwner(int, const std::string&) {}
int DescriptorNamed(const std::string& name) { return name == "-" ? 1 : -1; }

bool IsDeviceName(const std::string& name) {
    std::string stem = LowerAscii(NameOf(PathOf(name).filename()));
    stem = stem.substr(0, stem.find('.'));
    for (const char* device : {"nul", "con", "prn", "aux"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

FileIdentity IdentityOf(const std::string& name) {
    FileIdentity identity;
    const HANDLE file =
        CreateFileW(PathOf(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        identity.known = true;
    }
    CloseHandle(file);
    return identity;
}

// The C runtime reads the ERROR_NO_DATA of a pipe without a reader as EINVAL.
bool WriteFoundPipeClosed(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return (errno == EPIPE || errno == EINVAL) && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_PIPE;
}
void KeepClosedPipesFromKilling() {}

namespace {

// A file another program holds: a sharing or lock violation, in words.
std::string HeldElsewhere(DWORD error) {
    if (error == ERROR_SHARING_VIOLATION)
        return "the file is open in another program (sharing violation); close it there and run again";
    if (error == ERROR_LOCK_VIOLATION)
        return "another program has locked the file (lock violation); close it there and run again";
    return {};
}

}  // namespace

void HideFile(const std::string& name) {
    const std::wstring path = PathOf(name).native();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

void ShowFile(const std::string& name) {
    const std::wstring path = PathOf(name).native();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
        SetFileAttributesW(path.c_str(), (attributes & ~FILE_ATTRIBUTE_HIDDEN) | FILE_ATTRIBUTE_NORMAL);
}

std::string RenameOver(const std::string& from, const std::string& to) {
    if (MoveFileExW(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD error = GetLastError();
    const std::string held = HeldElsewhere(error);
    return held.empty() ? std::error_code(static_cast<int>(error), std::system_category()).message() : held;
}

std::string LastFailure() {
    const std::string held = HeldElsewhere(GetLastError());
    return held.empty() ? std::strerror(errno) : held;
}

int RemoveNative(const NativeChar* name) { return _wunlink(name); }
int RenameOverNative(const NativeChar* from, const NativeChar* to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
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

std::string ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        FolderEntry entry;
        entry.name = it->path().filename();
        entry.isFolder = it->is_directory(typeError) && !it->is_symlink(typeError);
        entry.isFile = it->is_regular_file(typeError);
        entries.push_back(std::move(entry));
    }
    return ec ? ec.message() : std::string();
}

bool IsFolder(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_directory(name, ec);
}

int OpenDescriptor(const std::string& name, int flags, int mode) {
    return open(name.c_str(), flags | O_CLOEXEC, mode);
}

int CreateNewFile(const std::string& name) { return OpenDescriptor(name, O_WRONLY | O_CREAT | O_EXCL, 0666); }
int OpenExistingFile(const std::string& name) { return OpenDescriptor(name, O_WRONLY | O_NOCTTY, 0); }
long long WriteSome(int fd, const char* data, std::size_t size) {
    return write(fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
}
int CloseFile(int fd) { return close(fd); }
int ProcessId() { return getpid(); }
void SetBinary(int) {}

void KeepOwner(int fd, const std::string& existing) {
    struct stat info;
    if (stat(existing.c_str(), &info) == 0 && fchown(fd, info.st_uid, info.st_gid) != 0) {
        // Not allowed for another user's file: it then belongs to whoever runs the tool.
    }
}

// stdout, /dev/stdout, /dev/stderr, /dev/fd/N: descriptors the tool already holds.
int DescriptorNamed(const std::string& name) {
    if (name == "-" || name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (name.compare(0, length, prefix) != 0 || name.size() == length) continue;
        int fd = 0;
        for (std::size_t k = length; k < name.size(); ++k) {
            if (name[k] < '0' || name[k] > '9' || fd > 100000) return -1;
            fd = fd * 10 + (name[k] - '0');
        }
        return fd;
    }
    return -1;
}

bool IsDeviceName(const std::string&) { return false; }

FileIdentity IdentityOf(const std::string& name) {
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

bool WriteFoundPipeClosed(int) { return errno == EPIPE; }
void KeepClosedPipesFromKilling() { std::signal(SIGPIPE, SIG_IGN); }

void HideFile(const std::string&) {}
void ShowFile(const std::string&) {}

std::string RenameOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(PathOf(from), PathOf(to), ec);
    return ec ? ec.message() : std::string();
}

std::string LastFailure() { return std::strerror(errno); }

int RemoveNative(const NativeChar* name) { return unlink(name); }
int RenameOverNative(const NativeChar* from, const NativeChar* to) { return rename(from, to); }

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
