// Process attach and detach: the only life cycle the module has.
#include "host/module_entry.h"

#include "engine/store.h"

namespace rarere {

void OnProcessAttach() {
    SeriesStore& store = ModuleStore();
    store.capacity = 0;
    store.computedCount = 0;
    ++store.generation;
}

void OnProcessDetach() {
    ReleaseSeries(ModuleStore());
    ReleaseParked(ModuleParkedStores());
}

}  // namespace rarere

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) rarere::OnProcessAttach();
    if (reason == DLL_PROCESS_DETACH) rarere::OnProcessDetach();
    return TRUE;
}
#else
// The native library gets the same two notifications from the loader's
// constructor and destructor lists.
__attribute__((constructor)) static void RarereLoaded() { rarere::OnProcessAttach(); }
__attribute__((destructor)) static void RarereUnloaded() { rarere::OnProcessDetach(); }
#endif
