// Reads what the loader would: the export directory and the import
// descriptors of a 32-bit PE file, straight from the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wintest {

struct ExportedName {
    std::string name;
    std::uint32_t functionRva;
    bool forwarded;  // the entry points into the export directory: a forwarder string
};

struct ImportedDll {
    std::string name;
    std::vector<std::string> functions;  // by name; "#n" for ordinals
    bool delayLoaded;
};

struct PeImage {
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    bool hasExportDirectory = false;
    std::string exportModuleName;
    std::uint32_t exportFunctionCount = 0;  // address table entries, named or not
    std::vector<ExportedName> exports;
    std::vector<ImportedDll> imports;
};

// False with `error` set when the file is not a well-formed 32-bit PE image.
bool ReadPeImage(const std::string& path, PeImage& image, std::string& error);

}  // namespace wintest
