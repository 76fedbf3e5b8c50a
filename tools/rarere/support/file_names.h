// File names inside the tool are UTF-8 strings. Windows names files in
// UTF-16, and its narrow functions (the command line's char strings,
// fopen, LoadLibraryA) pass them through the user's code page, which loses
// every character outside it; so every name the tool reads from the command
// line, opens, creates, renames, stats or lists crosses over here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rarere::tool {

// The path a UTF-8 name stands for, and a path's UTF-8 name. On Windows a
// long name (beyond the 260 characters of the old limit, less room for a
// file in it) becomes its \\?\ form, which the system's calls take at
// any length; NameOf gives the name back without it.
std::filesystem::path PathOf(std::string_view name);
std::string NameOf(const std::filesystem::path& path);
// A name inside a folder (no folders in it), to append to a path: never
// the long form, whatever the current folder.
std::filesystem::path NamePartOf(std::string_view name);

// The entries of a folder (not . and ..) by name, found through the same
// long-path-safe names. A folder entry that is a link is not a folder here:
// a listing below it never loops. Returns why the folder cannot be listed,
// or empty.
struct FolderEntry {
    std::filesystem::path name;
    bool isFolder = false;
    bool isFile = false;  // a regular file, or a link to one
};
std::string ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);
bool IsFolder(const std::string& name);

// fopen and open (flags and mode as for open) by UTF-8 name. On Windows the
// descriptor is binary: the bytes are written as given.
std::FILE* OpenStream(const std::string& name, const char* mode);
int OpenDescriptor(const std::string& name, int flags, int mode);

// The arguments as UTF-8: on Windows read again from the wide command line
// ("/?" read as --help), elsewhere argv as given. `argv` points into
// `arguments`.
struct CommandLine {
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int argc() const { return static_cast<int>(arguments.size()); }
};
CommandLine ReadCommandLine(int argc, char** argv);

// A Windows console shows the UTF-8 text the tool prints as written: its C
// runtime would read the bytes in the code page, so stdout and stderr, where
// they are a console, become a pipe whose text a thread hands to the console
// as UTF-16 (WriteConsoleW) until the tool exits. Files and pipes get the
// UTF-8 bytes, everywhere.
void ShowUtf8OnConsole();

// Whether stdout (1) or stderr (2) is a terminal: a console on Windows,
// also after ShowUtf8OnConsole.
bool IsTerminal(int fd);

// The system's calls on the tool's outputs, the same on every system:
// descriptors opened by UTF-8 name, written, closed.
int CreateNewFile(const std::string& name);     // write-only, and only if it does not exist yet
int OpenExistingFile(const std::string& name);  // write-only (a device, a named pipe)
long long WriteSome(int fd, const char* data, std::size_t size);  // at most 1 GiB at a time
int CloseFile(int fd);
int ProcessId();
// Writes the bytes as given (no CR added before LF on Windows).
void SetBinary(int fd);
// After a new file replaces an existing one, it keeps the old owner where
// the system allows it (not on Windows).
void KeepOwner(int fd, const std::string& existing);
// A staged file is hidden while it is being written: its leading dot
// hides it elsewhere, Windows needs the hidden attribute. ShowFile clears
// it before the file takes its target's place.
void HideFile(const std::string& name);
void ShowFile(const std::string& name);
// Renames `from` over `to`: empty when done, else why not, in words.
std::string RenameOver(const std::string& from, const std::string& to);
// Why the open or read that just failed did (from errno; on Windows a file
// open or locked in another program says so).
std::string LastFailure();

// The descriptor a name stands for ("-", /dev/stdout, /dev/fd/N), or -1.
int DescriptorNamed(const std::string& name);
// NUL, CON, COM1 ... on Windows name devices in every folder.
bool IsDeviceName(const std::string& name);

// Which file a name reaches, whatever its spelling (case, "..", links,
// short names): device and inode, on Windows the volume's serial number
// and the file index. `known` is false for a name that reaches no file.
struct FileIdentity {
    std::uint64_t volume = 0, index = 0;
    bool known = false;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& name);

// Whether the write to `fd` that just failed found a pipe whose reader has
// closed it (EPIPE; on Windows also the EINVAL of a pipe's ERROR_NO_DATA).
bool WriteFoundPipeClosed(int fd);
// A write to a closed pipe fails with EPIPE instead of ending the process
// by SIGPIPE, so that the tool can end as ReaderGone says.
void KeepClosedPipesFromKilling();

// The same for a signal handler: the system's own characters, nothing allocated.
using NativeChar = std::filesystem::path::value_type;
int RemoveNative(const NativeChar* name);
int RenameOverNative(const NativeChar* from, const NativeChar* to);

#ifdef _WIN32
std::wstring WideOf(std::string_view name);
std::string Utf8Of(std::wstring_view wide);
#endif

}  // namespace rarere::tool
