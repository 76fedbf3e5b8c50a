// rarere.exe's version and that of the RARere.dll it loads. The DLL's is
// read from the loaded module's own version resource (FindResource on its
// handle), so the line names the file that the commands really use.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "module/driver.h"
#include "support/tool_error.h"
#include "module/version.h"

namespace rarere::tool {
namespace {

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

std::string ModuleVersionLine(const std::string& path) {
    HMODULE module = GetModuleHandleA(path.c_str());
    HRSRC resource = module == nullptr ? nullptr : FindResourceA(module, MAKEINTRESOURCEA(1), RT_VERSION);
    HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(module, resource);
    const void* block = loaded == nullptr ? nullptr : LockResource(loaded);
    VS_FIXEDFILEINFO fixed;
    if (block == nullptr ||
        !FixedVersion(static_cast<const unsigned char*>(block), SizeofResource(module, resource), fixed))
        throw ToolError(path + ": carries no version resource");
    std::string version = std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." +
                          std::to_string(LOWORD(fixed.dwFileVersionMS)) + "." +
                          std::to_string(HIWORD(fixed.dwFileVersionLS));
    if (LOWORD(fixed.dwFileVersionLS) != 0) version += "." + std::to_string(LOWORD(fixed.dwFileVersionLS));
    return "RARere.dll " + version + " (" + path + ")";
}

}  // namespace

std::string VersionText() {
    const Driver driver = OpenDriver("");
    return ToolVersionLine() + "\n" + ModuleVersionLine(driver.origin);
}

}  // namespace rarere::tool
