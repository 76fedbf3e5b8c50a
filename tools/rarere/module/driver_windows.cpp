// RARere.dll loaded the way the charting host loads it: LoadLibrary, then
// GetProcAddress for each export's decorated stdcall name (_FORZQ2@4 ...).
#include <windows.h>

#include "module/driver.h"
#include "support/tool_error.h"

namespace rarere::tool {
namespace {

// LoadLibrary wants backslashes; a path starting at "/" stays on the
// current drive, which under Wine is the Unix file system's Z:.
std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string BesideProgram(const char* fileName) {
    char buffer[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, length);
    std::size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
}

}  // namespace

Driver OpenDriver(const std::string& modulePath) {
    const std::string path = modulePath.empty() ? BesideProgram("RARere.dll") : WindowsPath(modulePath);
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr)
        throw ToolError(path + ": cannot load (Windows error " + std::to_string(GetLastError()) + ")");
    Driver driver;
    driver.origin = path;
    for (int i = 0; i < kExportCount; ++i) {
        const std::string decorated = std::string("_") + ExportName(i) + "@4";
        FARPROC address = GetProcAddress(module, decorated.c_str());
        if (address == nullptr) throw ToolError(path + ": does not export " + decorated);
        driver.functions[i] = reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(address));
    }
    return driver;
}

bool DriverIsDll() { return true; }

}  // namespace rarere::tool
