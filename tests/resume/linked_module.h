// The exports of the module linked into the test program, at the kernel
// level the program sets, with the hooks only the linked module allows:
// the native trials, and the 32-bit Windows runner beside the real DLL.
#pragma once

#include "resume_trials.h"

namespace rarere::resume {

EngineExports LinkedExports();

// Process detach and attach, a growth refused by every store's heap, and
// the literal pass writing the module store.
ModuleHooks LinkedHooks();

}  // namespace rarere::resume
