/*
 * Turns the export table into decorated names, loads the DLL and looks up its functions by those
 * names, and writes host records and bars at fixed byte offsets. LoadModule must succeed before a
 * caller relies on the function pointers.
 */
#include "module.h"

#include <cstdio>
#include <cstring>

#include "check.h"

namespace wintest {

// Builds the names once and keeps them for the life of the process, so the returned pointer stays
// valid. The index must lie in 0 to kExportCount - 1.
const char* DecoratedName(int which) {
    static const std::string* const kNames = [] {
        static std::string names[kExportCount];
        for (int i = 0; i < kExportCount; ++i)
            names[i] = std::string("_") + rarere::kExportTable[i].name + "@4";
        return names;
    }();
    return kNames[which].c_str();
}

std::int32_t AccessorFirstValid(int which) { return rarere::kExportTable[which].firstValid; }

std::string WindowsPath(const std::string& path) {
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

bool LoadModule(const std::string& path, LoadedModule& module) {
    module.handle = LoadLibraryA(WindowsPath(path).c_str());
    if (module.handle == nullptr) {
        Fail("cannot load %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    // The loop goes on after a missing export so that one run names them all.
    bool all = true;
    for (int i = 0; i < kExportCount; ++i) {
        module.functions[i] = reinterpret_cast<ExportFunction>(
            reinterpret_cast<void*>(GetProcAddress(module.handle, DecoratedName(i))));
        if (module.functions[i] == nullptr) {
            Fail("%s does not export %s", path.c_str(), DecoratedName(i));
            all = false;
        }
    }
    return all;
}

namespace {

void Put32(unsigned char* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
void PutPointer(unsigned char* at, const void* p) {
    // Record slots are 4 bytes, so the address must fit in 32 bits, as it does in a 32-bit host.
    Put32(at, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)));
}

}  // namespace

void LayOutRecord(unsigned char* record, const RecordFields& fields) {
    // The junk goes in first, then the fields overwrite their slots. It varies by position: byte 0
    // is 0xc3, byte 1 is 0xc3 ^ 29 = 0xde.
    for (std::size_t i = 0; i < kRecordSize; ++i) record[i] = static_cast<unsigned char>(0xc3 ^ (i * 29));
    Put32(record + 20, static_cast<std::uint32_t>(fields.barCount));
    PutPointer(record + 24, fields.bars);
    Put32(record + 32, static_cast<std::uint32_t>(fields.arg1Start));
    PutPointer(record + 36, fields.arg1);
    PutPointer(record + 40, fields.arg2);
    PutPointer(record + 44, fields.arg3);
    PutPointer(record + 52, fields.result);
}

void LayOutBar(unsigned char* bar, float high, float low, float close) {
    for (std::size_t i = 0; i < kBarSize; ++i) bar[i] = static_cast<unsigned char>(0x9e ^ (i * 41));
    std::memcpy(bar + 8, &high, 4);
    std::memcpy(bar + 12, &low, 4);
    std::memcpy(bar + 16, &close, 4);
}

}  // namespace wintest
