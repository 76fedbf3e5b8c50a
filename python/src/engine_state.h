// rarere.Engine's extension type: one security's engine state kept across
// calls, for live use (engine_state.cpp).
#pragma once

#include <pybind11/pybind11.h>

namespace rarere::python {

// Adds the type _rarere.EngineState to the extension module.
void RegisterEngineState(pybind11::module_& m);

}  // namespace rarere::python
