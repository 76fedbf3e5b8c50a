// What the loader and the host find in the file: the export directory's
// module name and names, and the DLLs the module needs at load time.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "check.h"
#include "groups.h"
#include "module.h"
#include "pe_image.h"

namespace wintest {
namespace {

// Reports an unreadable image as a failed check itself, so callers just return on false. The path
// goes through WindowsPath first, as in LoadModule.
bool ReadImage(const std::string& dllPath, PeImage& image) {
    std::string error;
    if (ReadPeImage(WindowsPath(dllPath), image, error)) return true;
    Fail("%s: %s", dllPath.c_str(), error.c_str());
    return false;
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so the characters go in as
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// DLLs that every Windows installation has: nothing of a compiler's runtime.
bool IsSystemDll(const std::string& name) {
    static const std::set<std::string> kSystem = {"kernel32.dll", "msvcrt.dll",   "ntdll.dll",
                                                  "user32.dll",   "advapi32.dll", "ucrtbase.dll"};
    const std::string lower = Lower(name);
    // The prefix test accepts the whole API set family, whose names vary, for example
    // api-ms-win-crt-runtime-l1-1-0.dll.
    return kSystem.count(lower) != 0 || lower.rfind("api-ms-win-", 0) == 0;
}

// The module computes with plain arithmetic only; a math library call would
// round differently from one C runtime to the next.
bool IsMathFunction(const std::string& name) {
    static const std::set<std::string> kMath = {
        "sin",       "cos",      "tan",     "asin",    "acos",     "atan",      "atan2",     "sinh",
        "cosh",      "tanh",     "exp",     "exp2",    "expm1",    "log",       "log2",      "log10",
        "log1p",     "pow",      "sqrt",    "cbrt",    "hypot",    "floor",     "ceil",      "round",
        "lround",    "trunc",    "fmod",    "modf",    "frexp",    "ldexp",     "nearbyint", "rint",
        "lrint",     "erf",      "erfc",    "tgamma",  "lgamma",   "remainder", "fma",       "_CIsin",
        "_CIcos",    "_CItan",   "_CIexp",  "_CIlog",  "_CIlog10", "_CIpow",    "_CIsqrt",   "_CIfmod",
        "_CIatan",   "_CIatan2", "_CIasin", "_CIacos", "_CIsinh",  "_CIcosh",   "_CItanh",   "_hypot",
        "_copysign", "_logb",    "_scalb"};
    // The full name is tried before a suffix is cut, because names such as "ceil" and "modf" end
    // in l or f themselves. "sinf" is not in the set, loses its f and matches "sin".
    std::string base = name;
    if (kMath.count(base) != 0) return true;
    if (!base.empty() && (base.back() == 'f' || base.back() == 'l')) base.pop_back();
    return kMath.count(base) != 0;
}

}  // namespace

// Compares the file's export names with those DecoratedName builds, in both directions: a name too
// many and a name too few both fail. A missing directory ends the check early, since the tests
// after it need its contents.
void CheckExportDirectory(const std::string& dllPath) {
    PeImage image;
    if (!ReadImage(dllPath, image)) return;
    WT_EXPECT(image.machine == 0x14c, "machine 0x%04x, not i386", image.machine);
    // 0x2000 is the DLL flag in the characteristics of the PE file header.
    WT_EXPECT((image.characteristics & 0x2000) != 0, "the image is not marked as a DLL");
    if (!image.hasExportDirectory) {
        Fail("no export directory");
        return;
    }
    WT_EXPECT(image.exportModuleName == "RARere.dll",
              "export directory names the module \"%s\", not \"RARere.dll\"", image.exportModuleName.c_str());

    std::set<std::string> expected;
    for (int i = 0; i < kExportCount; ++i) expected.insert(DecoratedName(i));
    std::set<std::string> found;
    for (const ExportedName& e : image.exports) {
        WT_EXPECT(found.insert(e.name).second, "export %s appears twice", e.name.c_str());
        WT_EXPECT(expected.count(e.name) != 0, "stray export %s", e.name.c_str());
        // ReadPeImage gives RVA 0 when the name's index lies beyond the function table, and marks
        // an entry as forwarded when its RVA points back into the export directory, where the text
        // naming another DLL's function stands.
        WT_EXPECT(e.functionRva != 0 && !e.forwarded, "export %s is not a function of the module",
                  e.name.c_str());
    }
    for (const std::string& name : expected)
        WT_EXPECT(found.count(name) != 0, "export %s is missing", name.c_str());
    // Entries without a name can still be had by ordinal: there must be none.
    WT_EXPECT(image.exportFunctionCount == image.exports.size(), "%u exported entries, %zu of them named",
              image.exportFunctionCount, image.exports.size());
    Note("export directory: module \"%s\", %zu names, %u entries", image.exportModuleName.c_str(),
         image.exports.size(), image.exportFunctionCount);
}

// Covers delay-loaded DLLs too, as ReadPeImage puts both kinds in one list.
void CheckImports(const std::string& dllPath) {
    PeImage image;
    if (!ReadImage(dllPath, image)) return;
    // ReadPeImage succeeds on a file without imports, and the loop below would then check nothing.
    WT_EXPECT(!image.imports.empty(), "no import directory found");
    for (const ImportedDll& dll : image.imports) {
        Note("imports %s%s: %zu functions", dll.name.c_str(), dll.delayLoaded ? " (delay-loaded)" : "",
             dll.functions.size());
        WT_EXPECT(IsSystemDll(dll.name), "imports %s, which is no Windows system DLL", dll.name.c_str());
        for (const std::string& function : dll.functions)
            WT_EXPECT(!IsMathFunction(function), "imports the math function %s from %s", function.c_str(),
                      dll.name.c_str());
    }
}

}  // namespace wintest
