// The variant of rarere.exe: RARere.dll loaded the way the charting host
// loads it (LoadLibrary, then GetProcAddress for each export's decorated
// stdcall name, _FORZQ2@4 ...); its version read from the loaded module's
// own version resource, so the line names the file the commands really use.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "module/engine_series.h"
#include "module/module_exports.h"
#include "module/version.h"
#include "support/file_names.h"
#include "support/parallel_tasks.h"
#include "support/tool_error.h"

namespace rarere::tool {

const bool kLoadsDll = true;

namespace {

// LoadLibrary wants backslashes; a path starting at "/" stays on the
// current drive, which under Wine is the Unix file system's Z:.
std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string BesideProgram(const char* fileName) {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    const std::string path = Utf8Of(std::wstring_view(buffer.data(), length));
    const std::size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
}

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text == nullptr ? std::string() : Utf8Of(text);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// Why LoadLibrary failed, in the user's terms, and what to do about it.
std::string LoadFailure(const std::string& path, DWORD error) {
    const std::string code = " (Windows error " + std::to_string(error) + ")";
    const DWORD attributes = GetFileAttributesW(WideOf(path).c_str());
    if (error == ERROR_MOD_NOT_FOUND && attributes == INVALID_FILE_ATTRIBUTES)
        return path + ": cannot load: no such file" + code +
               "; put RARere.dll beside rarere.exe, or name it with --module";
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return path + ": cannot load: this is a folder" + code + "; name the RARere.dll in it with --module";
    if (error == ERROR_MOD_NOT_FOUND)
        return path + ": cannot load: a DLL it needs is missing" + code +
               "; the release's RARere.dll needs only Windows' own DLLs, so this file is another one: "
               "use the RARere.dll from the release zip";
    if (error == ERROR_BAD_EXE_FORMAT)
        return path + ": cannot load: not a 32-bit Windows DLL" + code +
               ": a 64-bit DLL, or no DLL at all; use the 32-bit RARere.dll from the release zip, "
               "the one a 32-bit charting program loads";
    const std::string reason = SystemMessage(error);
    return path + ": cannot load" + code + (reason.empty() ? "" : ": " + reason);
}

HMODULE LoadDll(const std::string& path) {
    // No system dialog box for a file it cannot read: the message says it.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(WideOf(path).c_str());
    const DWORD error = GetLastError();
    SetErrorMode(previous);
    if (module == nullptr) throw ToolError(LoadFailure(path, error));
    return module;
}

std::string DllPath(const std::string& modulePath) {
    return modulePath.empty() ? BesideProgram("RARere.dll") : WindowsPath(modulePath);
}

// The fixed part of a version resource: found by its signature, which
// starts a 4-byte aligned VS_FIXEDFILEINFO inside the VS_VERSIONINFO block.
bool FixedVersion(const unsigned char* block, DWORD size, VS_FIXEDFILEINFO& fixed) {
    for (DWORD offset = 0; offset + sizeof(VS_FIXEDFILEINFO) <= size; offset += 4) {
        std::uint32_t signature;
        std::memcpy(&signature, block + offset, sizeof signature);
        if (signature != 0xFEEF04BD) continue;
        std::memcpy(&fixed, block + offset, sizeof fixed);
        return true;
    }
    return false;
}

// A value of the version resource's string table ("ProductName"): the key
// in UTF-16, its terminator, padding to 4 bytes, then the value.
std::string VersionString(const unsigned char* block, DWORD size, std::wstring_view key) {
    const std::size_t keyBytes = (key.size() + 1) * sizeof(wchar_t);
    for (DWORD offset = 0; offset + keyBytes <= size; offset += 2) {
        if (std::memcmp(block + offset, key.data(), key.size() * sizeof(wchar_t)) != 0 ||
            block[offset + keyBytes - 2] != 0 || block[offset + keyBytes - 1] != 0)
            continue;
        std::wstring value;
        for (DWORD at = (offset + static_cast<DWORD>(keyBytes) + 3) & ~DWORD{3}; at + 1 < size; at += 2) {
            const wchar_t c = static_cast<wchar_t>(block[at] | (block[at + 1] << 8));
            if (c == 0) break;
            value += c;
        }
        return Utf8Of(value);
    }
    return {};
}

// How many of the module's exports `module` lacks.
int MissingExports(HMODULE module) {
    int missing = 0;
    for (int i = 0; i < kExportCount; ++i)
        if (GetProcAddress(module, (std::string("_") + ExportName(i) + "@4").c_str()) == nullptr) ++missing;
    return missing;
}

std::string ModuleVersionLine(HMODULE module, const std::string& path) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(module, resource);
    const void* block = loaded == nullptr ? nullptr : LockResource(loaded);
    VS_FIXEDFILEINFO fixed;
    if (block == nullptr ||
        !FixedVersion(static_cast<const unsigned char*>(block), SizeofResource(module, resource), fixed))
        throw ToolError(path + ": carries no version resource: not a RARere.dll of a release");
    // Another program's DLL (a system DLL named by mistake) has a version
    // too: the product name and the exports tell RARere from it.
    const std::string product = VersionString(static_cast<const unsigned char*>(block),
                                              SizeofResource(module, resource), L"ProductName");
    const int missing = MissingExports(module);
    if (product != "RARere" || missing > 0)
        throw ToolError(path + ": not RARere.dll: its version resource names " +
                        (product.empty() ? std::string("no product") : "the product '" + product + "'") +
                        " and it lacks " + std::to_string(missing) + " of the " +
                        std::to_string(kExportCount) + " exports; use the RARere.dll from the release zip");
    std::string version = std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." +
                          std::to_string(LOWORD(fixed.dwFileVersionMS)) + "." +
                          std::to_string(HIWORD(fixed.dwFileVersionLS));
    if (LOWORD(fixed.dwFileVersionLS) != 0) version += "." + std::to_string(LOWORD(fixed.dwFileVersionLS));
    return "RARere.dll " + version + " (" + path + ")";
}

}  // namespace

ModuleExports OpenModule(const std::string& modulePath) {
    const std::string path = DllPath(modulePath);
    HMODULE module = LoadDll(path);
    ModuleExports exports;
    exports.origin = path;
    for (int i = 0; i < kExportCount; ++i) {
        const std::string decorated = std::string("_") + ExportName(i) + "@4";
        FARPROC address = GetProcAddress(module, decorated.c_str());
        if (address == nullptr)
            throw ToolError(path + ": does not export " + decorated +
                            ": not a RARere.dll, or one from before " +
                            "that function; use the RARere.dll from the release zip");
        exports.functions[i] = reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(address));
    }
    return exports;
}

std::string VersionText(const std::string& modulePath) {
    const std::string path = DllPath(modulePath);
    try {
        return ToolVersionLine() + "\n" + ModuleVersionLine(LoadDll(path), path);
    } catch (const ToolError&) {
        // The tool's own version still stands first, on stdout.
        std::printf("%s\n", ToolVersionLine().c_str());
        std::fflush(stdout);
        throw;
    }
}

EngineSeries RunEngine(const ModuleExports& exports, const std::vector<BarRecord>& bars) {
    static Monitor moduleStore;
    MonitorLock held(moduleStore);
    return RunEngineExports(exports, bars);
}

std::vector<EngineSeries> RunEngineMany(const ModuleExports& exports,
                                        const std::vector<const std::vector<BarRecord>*>& bars) {
    std::vector<EngineSeries> out;
    for (const std::vector<BarRecord>* records : bars) out.push_back(RunEngine(exports, *records));
    return out;
}

}  // namespace rarere::tool
