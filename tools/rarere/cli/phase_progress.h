// One phase of a command's progress (reading, engine, writing) that ends
// its line however the phase is left, an error included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/progress.h"

namespace rarere::tool {

struct PhaseProgress {
    Progress progress;

    PhaseProgress(std::string_view phase, std::uint64_t total, std::string_view unit)
        : progress(BeginProgress(phase, total, unit)) {}
    ~PhaseProgress() { EndProgress(progress); }
    PhaseProgress(const PhaseProgress&) = delete;
    PhaseProgress& operator=(const PhaseProgress&) = delete;

    void Update(std::uint64_t done) { UpdateProgress(progress, done); }
};

}  // namespace rarere::tool
