#pragma once

namespace rarere {

// What the loader's process-attach and process-detach notifications do.
void OnProcessAttach();
void OnProcessDetach();

}  // namespace rarere
