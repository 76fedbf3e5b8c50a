// The resuming passes' differential trials through the real RARere.dll
// under Wine: FORZQ2 and the accessors called as the host calls them, the
// private whole pass from the module's sources compiled into this program
// (at rotating kernel levels; the DLL runs at the level it finds). The DLL
// reads no setting that could hold it at a lower level, so the same trials
// then run the exports of the module's sources linked into this program,
// the DLL's code for i686 with its flags, at every kernel level in turn.
// Exit code 0 when every accessor kept the whole pass's bits.
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/exports_table.h"
#include "linked_module.h"
#include "resume_trials.h"

namespace {

using rarere::resume::EngineExports;
using rarere::resume::ExportFunction;

std::string dllPath;
HMODULE dll = nullptr;

ExportFunction Find(const char* name) {
    const std::string decorated = std::string("_") + name + "@4";
    return reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(GetProcAddress(dll, decorated.c_str())));
}

bool Load(EngineExports& exports) {
    const std::string path = !dllPath.empty() && dllPath[0] == '/' ? "Z:" + dllPath : dllPath;
    dll = LoadLibraryA(path.c_str());
    if (dll == nullptr) return false;
    exports.pass = Find("FORZQ2");
    int k = 0;
#define RARERE_FIND_ACCESSOR(name, series, firstValid) exports.accessors[k++] = Find(#name);
    RARERE_ACCESSOR_LIST(RARERE_FIND_ACCESSOR)
#undef RARERE_FIND_ACCESSOR
    bool all = exports.pass != nullptr;
    for (ExportFunction f : exports.accessors) all = all && f != nullptr;
    return all;
}

// Unloaded and loaded again: process detach, then attach.
bool Reload(EngineExports& exports) {
    FreeLibrary(dll);
    return Load(exports);
}

// 2^28 bars: 1 GiB a series, beyond a 32-bit address space; the growth
// fails before any bar is read.
std::int32_t FailGrowth(const EngineExports& exports, const std::vector<rarere::BarRecord>& bars) {
    rarere::CallRecord record{};
    record.barCount = std::int32_t{1} << 28;
    record.bars = bars.data();
    exports.pass(&record);
    return record.barCount;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: resume_dll RARere.dll\n");
        return 2;
    }
    dllPath = argv[1];
    EngineExports exports{};
    exports.followLevel = false;  // the DLL runs at the widest level it finds
    if (!Load(exports)) {
        std::printf("FAIL: cannot load %s with its engine exports\n", dllPath.c_str());
        return 1;
    }
    // No other pass can write the DLL's store.
    const rarere::resume::ModuleHooks hooks{Reload, FailGrowth, nullptr, nullptr};
    const int trials = rarere::resume::TrialsFromEnvironment(12);
    rarere::resume::TrialReport report;
    rarere::resume::RunNanPairCases(exports, report);
    rarere::resume::RunTrials(exports, hooks, trials, 2027, report);
    std::printf("RARere.dll at its widest level:\n");
    rarere::resume::PrintReport(report);
    FreeLibrary(dll);

    EngineExports linked = rarere::resume::LinkedExports();
    rarere::resume::TrialReport linkedReport;
    rarere::resume::RunNanPairCases(linked, linkedReport);
    rarere::resume::RunTrials(linked, rarere::resume::LinkedHooks(), trials, 2027, linkedReport);
    std::printf("the module's sources linked in, each kernel level in turn:\n");
    rarere::resume::PrintReport(linkedReport);
    return report.failures.empty() && linkedReport.failures.empty() ? 0 : 1;
}
