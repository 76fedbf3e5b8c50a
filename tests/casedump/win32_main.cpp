// The case runner as the host sees the module: loads RARere.dll, resolves
// each export by its decorated name and calls it with a record laid out
// byte for byte in the host's format, through a stdcall pointer.
//   casedump.exe <RARere.dll> <daily.csv> <out.txt>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"

namespace {

using ExportFunction = std::int32_t(__stdcall*)(const void* record);

ExportFunction exports[casedump::kExportCount];

// Host record: barCount at 20, bars 24, arg1Start 32, arg1 36, arg2 40,
// arg3 44, result 52; 56 bytes. Bars: 32 bytes, high 8, low 12, close 16.
constexpr std::size_t kRecordSize = 56;
constexpr std::size_t kBarSize = 32;

void Put32(unsigned char* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
void PutPointer(unsigned char* at, const void* p) {
    Put32(at, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)));
}
void PutFloat(unsigned char* at, float value) { std::memcpy(at, &value, 4); }

std::int32_t InvokeDll(casedump::Export which, const casedump::CaseCall& call) {
    std::vector<unsigned char> bars((call.barsLength + 1) * kBarSize);
    casedump::FillJunk(bars.data(), bars.size());
    for (std::size_t i = 0; i < call.barsLength; ++i) {
        unsigned char* bar = bars.data() + i * kBarSize;
        PutFloat(bar + 8, call.bars[i].high);
        PutFloat(bar + 12, call.bars[i].low);
        PutFloat(bar + 16, call.bars[i].close);
    }
    alignas(8) unsigned char record[kRecordSize + 8];  // the host may put more after byte 55
    casedump::FillJunk(record, sizeof record);
    Put32(record + 20, static_cast<std::uint32_t>(call.barCount));
    PutPointer(record + 24, bars.data());
    Put32(record + 32, static_cast<std::uint32_t>(call.arg1Start));
    PutPointer(record + 36, call.arg1);
    PutPointer(record + 40, call.arg2);
    PutPointer(record + 44, call.arg3);
    PutPointer(record + 52, call.result);
    return exports[static_cast<int>(which)](record);
}

// Wine reads a Unix path as one on the current drive; name Z: explicitly.
std::string WindowsPath(const char* path) { return path[0] == '/' ? std::string("Z:") + path : path; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: casedump.exe <RARere.dll> <daily.csv> <out.txt>\n");
        return 2;
    }
    const HMODULE module = LoadLibraryA(WindowsPath(argv[1]).c_str());
    if (module == nullptr) {
        std::fprintf(stderr, "casedump: cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    for (int i = 0; i < casedump::kExportCount; ++i) {
        const std::string decorated =
            std::string("_") + casedump::ExportName(static_cast<casedump::Export>(i)) + "@4";
        exports[i] = reinterpret_cast<ExportFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, decorated.c_str())));
        if (exports[i] == nullptr) {
            std::fprintf(stderr, "casedump: %s does not export %s\n", argv[1], decorated.c_str());
            return 2;
        }
    }
    return casedump::DumpCases(InvokeDll, WindowsPath(argv[2]).c_str(), WindowsPath(argv[3]).c_str());
}
