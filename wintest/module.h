// RARere.dll as the host sees it: seventeen stdcall functions found by
// their decorated names, each taking the address of a 56-byte record.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/exports_table.h"

namespace wintest {

// The exports by their place in the export table: kMYMACLOSE ... kZQ_UDD,
// kExportCount and kFirstAccessor.
using rarere::kFirstAccessor;
using enum rarere::ExportIndex;

// "_MYMACLOSE@4" ...
const char* DecoratedName(int which);
// The first valid index an accessor returns after a matching pass.
std::int32_t AccessorFirstValid(int which);

using ExportFunction = std::int32_t(__stdcall*)(const void* record);

struct LoadedModule {
    HMODULE handle = nullptr;
    ExportFunction functions[kExportCount] = {};
};

// LoadLibrary and GetProcAddress for every export; prints why it failed.
bool LoadModule(const std::string& path, LoadedModule& module);

// A Unix path as Wine's Z: drive sees it; other paths unchanged.
std::string WindowsPath(const std::string& path);

// Host record: barCount at 20, bars 24, arg1Start 32, arg1 36, arg2 40,
// arg3 44, result 52. Bars: 32 bytes, high at 8, low 12, close 16.
constexpr std::size_t kRecordSize = 56;
constexpr std::size_t kBarSize = 32;

struct RecordFields {
    std::int32_t barCount;
    const void* bars;
    std::int32_t arg1Start;
    const float* arg1;
    const float* arg2;
    const float* arg3;
    float* result;
};

// Writes the fields at their offsets and junk into every byte the module
// must not read.
void LayOutRecord(unsigned char* record, const RecordFields& fields);
void LayOutBar(unsigned char* bar, float high, float low, float close);

}  // namespace wintest
