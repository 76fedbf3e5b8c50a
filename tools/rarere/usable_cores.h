// How many threads the tool's data work uses: the processors this process
// may run on (taskset, cgroups' cpusets), not all the machine has.
#pragma once

namespace rarere::tool {

int UsableCores();

}  // namespace rarere::tool
