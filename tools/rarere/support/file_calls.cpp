// The system's calls on files and folders behind file_names.h: the
// outputs' create, write, close, rename and remove, file identity, folder
// listing, and the reasons for failures in words.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include "support/ascii_case.h"
#include "support/file_names.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rarere::tool {

#ifdef _WIN32

// Returns an empty text on success and the system's message on failure. Entries are appended as
// they are found, so those read before a failure stay in the vector.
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
        // A folder that is a reparse point, such as a junction or symbolic link, ends up as
        // neither folder nor file, so a caller that descends by isFolder cannot be led round in a
        // loop. A link to a file still counts as a file.
        const bool folderBit = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.isFolder = folderBit && !link;
        entry.isFile = !folderBit;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which may overwrite the thread's last error. ERROR_NO_MORE_FILES is
    // the normal end of the listing.
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        return std::error_code(static_cast<int>(error), std::system_category()).message();
    return {};
}

// The failure value has every bit set, the folder bit included, so it must be ruled out before
// that bit is tested.
bool IsFolder(const std::string& name) {
    const DWORD attributes = GetFileAttributesW(PathOf(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// With _O_EXCL the open fails when the name already exists, so an existing file is never opened
// here.
int CreateNewFile(const std::string& name) {
    return OpenDescriptor(name, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}
int OpenExistingFile(const std::string& name) { return OpenDescriptor(name, _O_WRONLY, 0); }
// May write less than asked, so the caller must go on from the count returned. The cap of 1 GiB
// keeps the size within _write's unsigned argument and its int result: 3 GiB takes at least three
// calls.
long long WriteSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int CloseFile(int fd) { return _close(fd); }
int ProcessId() { return _getpid(); }
// Keeps the C runtime from turning each '\n' into "\r\n".
void SetBinary(int fd) { _setmode(fd, _O_BINARY); }
void KeepOwner(int, const std::string&) {}
int DescriptorNamed(const std::string& name) { return name == "-" ? 1 : -1; }

// Looks at the last path component up to its first dot, in lower case: "NUL.txt" gives "nul" and
// matches. "COM1" to "COM9" match, but "COM0" and "COM10" do not.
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
    // Access 0 asks only for metadata, and the full sharing flags let the open succeed beside
    // other users of the file. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder.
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
    // EINVAL has other causes too, so it counts as a closed pipe only when the descriptor really
    // is a pipe.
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
    // If hidden was the only attribute, the mask leaves 0, and FILE_ATTRIBUTE_NORMAL is how
    // Windows spells "no attributes".
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
        SetFileAttributesW(path.c_str(), (attributes & ~FILE_ATTRIBUTE_HIDDEN) | FILE_ATTRIBUTE_NORMAL);
}

std::string RenameOver(const std::string& from, const std::string& to) {
    if (MoveFileExW(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    // Saved at once, before the calls that build the message can change it.
    const DWORD error = GetLastError();
    const std::string held = HeldElsewhere(error);
    return held.empty() ? std::error_code(static_cast<int>(error), std::system_category()).message() : held;
}

// Must follow the failed call directly: it reads both the Win32 last error and errno, and a
// sharing or lock violation wins because its text tells the user what to do.
std::string LastFailure() {
    const std::string held = HeldElsewhere(GetLastError());
    return held.empty() ? std::strerror(errno) : held;
}

int RemoveNative(const NativeChar* name) { return _wunlink(name); }
int RenameOverNative(const NativeChar* from, const NativeChar* to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

#else

std::string ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    std::error_code ec;
    // An error in opening or advancing ends the loop through ec and becomes the result; entries
    // already added stay.
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec so that one entry whose type cannot be read does not end the listing.
        // Such an entry, like a dangling link, is neither folder nor file.
        std::error_code typeError;
        FolderEntry entry;
        entry.name = it->path().filename();
        // is_directory follows links, so the symlink test is what keeps linked folders from being
        // descended into; a link to a regular file still counts as a file.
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

// O_EXCL makes an existing name fail, and the process's umask takes its bits away from 0666.
int CreateNewFile(const std::string& name) { return OpenDescriptor(name, O_WRONLY | O_CREAT | O_EXCL, 0666); }
// O_NOCTTY keeps a terminal opened by name from becoming the controlling one. The contents are not
// truncated by this open.
int OpenExistingFile(const std::string& name) { return OpenDescriptor(name, O_WRONLY | O_NOCTTY, 0); }
long long WriteSome(int fd, const char* data, std::size_t size) {
    return write(fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
}
int CloseFile(int fd) { return close(fd); }
int ProcessId() { return getpid(); }
void SetBinary(int) {}

void KeepOwner(int fd, const std::string& existing) {
    struct stat info;
    // Without an existing file to copy from, the new file keeps the owner it was created with.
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
            // The limit is tested before the multiplication, so fd never exceeds 1000009 and
            // cannot overflow. "/dev/fd/12" goes 1, then 12; "/dev/fd/3x" gives -1.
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
    // stat follows links, so a link and its target share one identity.
    if (stat(name.c_str(), &info) != 0) return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

bool WriteFoundPipeClosed(int) { return errno == EPIPE; }
// The default action of SIGPIPE ends the process; once ignored, the write fails with EPIPE
// instead, which WriteFoundPipeClosed looks for. Call it before writing.
void KeepClosedPipesFromKilling() { std::signal(SIGPIPE, SIG_IGN); }

void HideFile(const std::string&) {}
void ShowFile(const std::string&) {}

std::string RenameOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    // Replaces an existing target in one step, but fails when the two names lie on different file
    // systems.
    std::filesystem::rename(PathOf(from), PathOf(to), ec);
    return ec ? ec.message() : std::string();
}

std::string LastFailure() { return std::strerror(errno); }

// These two return 0 or -1 and leave the reason in errno, building no message.
int RemoveNative(const NativeChar* name) { return unlink(name); }
int RenameOverNative(const NativeChar* from, const NativeChar* to) { return rename(from, to); }

#endif

}  // namespace rarere::tool
