// A bar record as the tests, the Windows test programs and the fuzz targets
// hand it to the module: high, low and close set, junk in the fields the
// module never reads, so that a read of one would show in the results.
#pragma once

#include <cstring>

#include "host/call_record.h"

namespace rarere {

// Doubles round to the nearest float, as the host stores prices. Floats
// are taken as they are, never through a double, which would quiet a
// signalling NaN.
template <class Price>
BarRecord MakeBar(Price high, Price low, Price close) {
    BarRecord bar;
    std::memset(&bar, 0xcd, sizeof bar);
    bar.high = static_cast<float>(high);
    bar.low = static_cast<float>(low);
    bar.close = static_cast<float>(close);
    return bar;
}

}  // namespace rarere
