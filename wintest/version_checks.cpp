// The version resource as Windows' file properties read it: the fixed
// numbers and the strings of the U.S. English block, against the version the
// build was configured with (RARERE_EXPECTED_VERSION, "1.0.0").
#include <windows.h>

#include <string>
#include <vector>

#include "check.h"
#include "groups.h"
#include "module.h"

namespace wintest {
namespace {

// Cuts after the last separator of either kind, so "out\RARere.dll" and "out/RARere.dll" both give
// "RARere.dll"; a path with no separator comes back whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "1.0.0.0" from the two halves of a fixed version number.
std::string FourParts(DWORD mostSignificant, DWORD leastSignificant) {
    return std::to_string(HIWORD(mostSignificant)) + "." + std::to_string(LOWORD(mostSignificant)) + "." +
           std::to_string(HIWORD(leastSignificant)) + "." + std::to_string(LOWORD(leastSignificant));
}

// Returns a copy, so the result does not depend on the block's lifetime. A missing string and an
// empty one both come back as "", which the caller reports alike.
std::string StringValue(const std::vector<char>& block, const char* name) {
    // The key names one language and code page pair: 0409 is U.S. English, 04b0 is 1200, Unicode.
    // Strings stored only under another pair are not found.
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr)
        return {};
    // The length can count the terminating null, which would make comparisons with the expected
    // text fail: "1.0.0" reported as 6 characters is cut to 5. Testing length > 0 first keeps
    // value[length - 1] inside the buffer.
    return std::string(value, length > 0 && value[length - 1] == '\0' ? length - 1 : length);
}

}  // namespace

void CheckVersionResource(const std::string& filePath) {
    const std::string path = WindowsPath(filePath);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        Fail("%s: no version resource (Windows error %lu)", path.c_str(), GetLastError());
        return;
    }
    // VerQueryValueA hands out pointers into this buffer, so it must stay alive and unresized
    // while `fixed` is in use.
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
        Fail("%s: GetFileVersionInfo failed (Windows error %lu)", path.c_str(), GetLastError());
        return;
    }

    const std::string expected = RARERE_EXPECTED_VERSION;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    // The path "\" selects the root block, the fixed numbers. The size is checked before any field
    // is read.
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength) ||
        fixed == nullptr || fixedLength < sizeof(VS_FIXEDFILEINFO)) {
        Fail("no fixed version information");
        return;
    }
    const std::string fileVersion = FourParts(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    const std::string productVersion = FourParts(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    Note("fixed: file version %s, product version %s, file type %lu", fileVersion.c_str(),
         productVersion.c_str(), fixed->dwFileType);
    WT_EXPECT(fixed->dwSignature == 0xFEEF04BD, "fixed information signature 0x%08lx", fixed->dwSignature);
    // The configured version has three parts and the fixed one four, hence the added ".0"; the
    // string values below are compared without it.
    WT_EXPECT(fileVersion == expected + ".0", "file version %s, not %s.0", fileVersion.c_str(),
              expected.c_str());
    WT_EXPECT(productVersion == expected + ".0", "product version %s, not %s.0", productVersion.c_str(),
              expected.c_str());
    const bool isDll = (fixed->dwFileType == VFT_DLL);
    WT_EXPECT(isDll || fixed->dwFileType == VFT_APP, "file type %lu is neither a DLL nor a program",
              fixed->dwFileType);

    const std::string fileName = BaseName(path);
    // "RARere.dll" gives "RARere"; without a dot, npos makes substr keep the whole name.
    const std::string internalName = fileName.substr(0, fileName.find_last_of('.'));
    struct Expected {
        const char* name;
        std::string value;  // empty: any text but none
    };
    const Expected strings[] = {
        {"FileVersion", expected},      {"ProductVersion", expected},   {"ProductName", "RARere"},
        {"OriginalFilename", fileName}, {"InternalName", internalName}, {"CompanyName", "RARere developers"},
        {"FileDescription", ""},        {"LegalCopyright", ""},
    };
    for (const Expected& e : strings) {
        const std::string value = StringValue(block, e.name);
        Note("%s: %s", e.name, value.c_str());
        if (e.value.empty())
            WT_EXPECT(!value.empty(), "%s is missing or empty", e.name);
        else
            WT_EXPECT(value == e.value, "%s is \"%s\", not \"%s\"", e.name, value.c_str(), e.value.c_str());
    }
    // Checks both directions: RARere.dll must be marked as a DLL, and a file of another name must
    // not be. The name comparison is case-sensitive.
    WT_EXPECT(isDll == (fileName == "RARere.dll"), "%s has file type %lu", fileName.c_str(),
              fixed->dwFileType);
}

}  // namespace wintest
