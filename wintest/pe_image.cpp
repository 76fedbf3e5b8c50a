/*
 * Reads a PE32 file from disk without loading it as a module and lists its exports, imports and
 * delay-loaded imports. ReadPeImage moves the bytes into an ImageBytes, checks the headers, then
 * fills the section list, which must be complete before the directories are read because their
 * RVAs are turned into file offsets through it. Numbers beyond the end of the file read as zero,
 * and names whose RVA no section holds become "?" in the lists.
 */
#include "pe_image.h"

#include <cstdio>
#include <cstring>

namespace wintest {
namespace {

class ImageBytes {
public:
    explicit ImageBytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    // The sum is done in 64 bits, so offsets built from 32-bit fields do not overflow it.
    // UINT64_MAX from Offset would wrap to a small sum, so callers rule it out first.
    bool Has(std::uint64_t offset, std::uint64_t size) const { return offset + size <= bytes_.size(); }
    std::uint32_t U32(std::uint64_t offset) const { return Read<std::uint32_t>(offset); }
    std::uint16_t U16(std::uint64_t offset) const { return Read<std::uint16_t>(offset); }

    // A zero-terminated string at a file offset; empty when it runs off the file.
    std::string String(std::uint64_t offset) const {
        std::string text;
        for (std::uint64_t i = offset; i < bytes_.size(); ++i) {
            const unsigned char c = bytes_[static_cast<std::size_t>(i)];
            if (c == 0) return text;
            text += static_cast<char>(c);
        }
        return {};
    }

    struct Section {
        std::uint32_t rva, virtualSize, fileOffset, fileSize;
    };
    std::vector<Section> sections;

    // File offset of an RVA, or UINT64_MAX when no section holds it.
    std::uint64_t Offset(std::uint32_t rva) const {
        for (const Section& s : sections) {
            const std::uint32_t span = s.virtualSize > s.fileSize ? s.virtualSize : s.fileSize;
            // Subtracting after the first test avoids overflow in s.rva + span. Example: a section
            // at RVA 0x1000 and file offset 0x400 maps RVA 0x1010 to 0x410.
            if (rva >= s.rva && rva - s.rva < span) return std::uint64_t{s.fileOffset} + (rva - s.rva);
        }
        return UINT64_MAX;
    }

private:
    template <class T>
    T Read(std::uint64_t offset) const {
        // Zero stays in place for a read beyond the file. memcpy copes with offsets that are not
        // aligned for T.
        T value{};
        if (Has(offset, sizeof value))
            std::memcpy(&value, bytes_.data() + static_cast<std::size_t>(offset), sizeof value);
        return value;
    }
    std::vector<unsigned char> bytes_;
};

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return true;
}

// Names of the functions of one import lookup table (32-bit entries).
std::vector<std::string> ImportedFunctions(const ImageBytes& image, std::uint32_t tableRva) {
    std::vector<std::string> names;
    std::uint64_t at = image.Offset(tableRva);
    // A zero entry ends the table; the counter bounds the walk at 100000 entries if none comes.
    for (int guard = 0; at != UINT64_MAX && image.Has(at, 4) && guard < 100000; ++guard, at += 4) {
        const std::uint32_t entry = image.U32(at);
        if (entry == 0) break;
        if (entry & 0x80000000u) {
            // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000010 becomes
            // "#16".
            names.push_back("#" + std::to_string(entry & 0xffffu));
        } else {
            const std::uint64_t hint = image.Offset(entry);
            // The entry points to a 2-byte hint followed by the name.
            names.push_back(hint == UINT64_MAX ? "?" : image.String(hint + 2));
        }
    }
    return names;
}

}  // namespace

// Needs a fresh PeImage, since the lists are appended to. On false, out may already hold some
// header fields.
bool ReadPeImage(const std::string& path, PeImage& out, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!ReadFile(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    ImageBytes image(std::move(bytes));
    if (!image.Has(0, 64) || image.U16(0) != 0x5a4d) {
        error = "no MZ header";
        return false;
    }
    const std::uint32_t pe = image.U32(0x3c);
    // 24 bytes are the 4-byte signature and the 20-byte file header.
    if (!image.Has(pe, 24) || image.U32(pe) != 0x00004550) {
        error = "no PE signature";
        return false;
    }
    out.machine = image.U16(pe + 4);
    const std::uint16_t sectionCount = image.U16(pe + 6);
    const std::uint16_t optionalSize = image.U16(pe + 20);
    out.characteristics = image.U16(pe + 22);
    const std::uint64_t optional = pe + 24;
    // A PE32 optional header has 96 fixed bytes and then the data directories, 8 bytes each; with
    // 16 of them that makes 224 bytes.
    if (!image.Has(optional, optionalSize) || image.U16(optional) != 0x10b || optionalSize < 96 + 16 * 8) {
        error = "not a PE32 optional header";
        return false;
    }
    const std::uint32_t directoryCount = image.U32(optional + 92);
    const auto directory = [&](std::uint32_t index, std::uint32_t& rva, std::uint32_t& size) {
        rva = size = 0;
        // An index beyond the stored count leaves RVA 0, which the code below takes as an absent
        // directory.
        if (index >= directoryCount) return;
        rva = image.U32(optional + 96 + 8 * index);
        size = image.U32(optional + 96 + 8 * index + 4);
    };
    const std::uint64_t sectionTable = optional + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t s = sectionTable + 40u * i;
        if (!image.Has(s, 40)) {
            error = "section table runs off the file";
            return false;
        }
        // The struct's order differs from the header's, which stores each size before its address.
        image.sections.push_back({image.U32(s + 12), image.U32(s + 8), image.U32(s + 20), image.U32(s + 16)});
    }

    std::uint32_t exportRva, exportSize;
    directory(0, exportRva, exportSize);
    if (exportRva != 0) {
        const std::uint64_t e = image.Offset(exportRva);
        if (e == UINT64_MAX || !image.Has(e, 40)) {
            error = "export directory outside the sections";
            return false;
        }
        out.hasExportDirectory = true;
        const std::uint64_t nameAt = image.Offset(image.U32(e + 12));
        out.exportModuleName = nameAt == UINT64_MAX ? "" : image.String(nameAt);
        const std::uint32_t ordinalBase = image.U32(e + 16);
        out.exportFunctionCount = image.U32(e + 20);
        const std::uint32_t nameCount = image.U32(e + 24);
        const std::uint64_t functions = image.Offset(image.U32(e + 28));
        const std::uint64_t names = image.Offset(image.U32(e + 32));
        const std::uint64_t ordinals = image.Offset(image.U32(e + 36));
        (void)ordinalBase;
        for (std::uint32_t i = 0; i < nameCount && i < 100000; ++i) {
            if (names == UINT64_MAX || ordinals == UINT64_MAX || functions == UINT64_MAX) break;
            const std::uint64_t text = image.Offset(image.U32(names + 4ull * i));
            // Names and functions need not be in the same order: the ordinal table gives, for name
            // i, the index into the function table.
            const std::uint16_t index = image.U16(ordinals + 2ull * i);
            const std::uint32_t rva =
                index < out.exportFunctionCount ? image.U32(functions + 4ull * index) : 0;
            // An RVA inside the export directory itself is not code but the text of a forwarder.
            out.exports.push_back({text == UINT64_MAX ? "?" : image.String(text), rva,
                                   rva >= exportRva && rva < exportRva + exportSize});
        }
    }

    std::uint32_t importRva, importSize;
    directory(1, importRva, importSize);
    // Descriptors are 20 bytes; one without a name RVA ends the list.
    for (std::uint64_t d = importRva != 0 ? image.Offset(importRva) : UINT64_MAX;
         d != UINT64_MAX && image.Has(d, 20) && image.U32(d + 12) != 0; d += 20) {
        const std::uint64_t nameAt = image.Offset(image.U32(d + 12));
        // A file may leave the lookup table RVA at 0; the address table at offset 16 then supplies
        // the entries.
        const std::uint32_t lookup = image.U32(d) != 0 ? image.U32(d) : image.U32(d + 16);
        out.imports.push_back(
            {nameAt == UINT64_MAX ? "?" : image.String(nameAt), ImportedFunctions(image, lookup), false});
    }
    std::uint32_t delayRva, delaySize;
    directory(13, delayRva, delaySize);
    // Delay-load descriptors are 32 bytes, with the DLL name at 4 and the import name table at 16.
    for (std::uint64_t d = delayRva != 0 ? image.Offset(delayRva) : UINT64_MAX;
         d != UINT64_MAX && image.Has(d, 32) && image.U32(d + 4) != 0; d += 32) {
        const std::uint64_t nameAt = image.Offset(image.U32(d + 4));
        out.imports.push_back({nameAt == UINT64_MAX ? "?" : image.String(nameAt),
                               ImportedFunctions(image, image.U32(d + 16)), true});
    }
    return true;
}

}  // namespace wintest
