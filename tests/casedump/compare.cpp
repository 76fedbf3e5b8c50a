/*
 * Walks two case outputs in step and reports where they part. CompareDumps takes one line from
 * each file per turn and counts the turns whose lines are unequal. The first unequal pair goes to
 * DescribeDifference, which splits both lines with Fields to name the field; later ones only add
 * to the total.
 */
#include "compare.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace casedump {
namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// Names the first field that differs: the return value, the buffer size or
// an element of the result buffer.
void DescribeDifference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> e = Fields(expected), a = Fields(actual);
    if (e.empty() || a.empty() || e[0] != a[0]) {
        std::printf("  case names differ: native \"%s\", DLL \"%s\"\n", e.empty() ? "" : e[0].c_str(),
                    a.empty() ? "" : a[0].c_str());
        return;
    }
    std::printf("first differing case: %s\n", e[0].c_str());
    // Only the fields both lines have are compared; a surplus on one side is left for the last
    // message.
    const std::size_t n = e.size() < a.size() ? e.size() : a.size();
    // Field 0, the case name, already matched. Field 1 is the return value and 2 the element
    // count, so field 5 is reported as result element 2.
    for (std::size_t i = 1; i < n; ++i) {
        if (e[i] == a[i]) continue;
        if (i == 1)
            std::printf("  return value: native %s, DLL %s\n", e[i].c_str(), a[i].c_str());
        else if (i == 2)
            std::printf("  result elements: native %s, DLL %s\n", e[i].c_str(), a[i].c_str());
        else
            std::printf("  result element %zu: native %s, DLL %s\n", i - 3, e[i].c_str(), a[i].c_str());
        return;
    }
    std::printf("  one line is longer: native %zu fields, DLL %zu\n", e.size(), a.size());
}

}  // namespace

int CompareDumps(const char* expectedPath, const char* actualPath) {
    std::ifstream expected(expectedPath, std::ios::binary), actual(actualPath, std::ios::binary);
    if (!expected || !actual) {
        std::printf("cannot read %s\n", !expected ? expectedPath : actualPath);
        return 2;
    }
    long lines = 0, differing = 0;
    std::string e, a;
    for (;;) {
        const bool haveE = static_cast<bool>(std::getline(expected, e));
        const bool haveA = static_cast<bool>(std::getline(actual, a));
        if (!haveE && !haveA) break;
        ++lines;
        if (haveE && haveA && e == a) continue;
        if (differing++ == 0) {
            if (haveE && haveA) {
                DescribeDifference(e, a);
            } else {
                std::printf("the %s output ends early, at line %ld\n", haveE ? "DLL" : "native", lines);
            }
        }
        // The rest of the longer file is not counted: 10 lines against 7 that agree so far end as
        // "1 of 8 lines differ".
        if (!haveE || !haveA) break;
    }
    if (differing == 0) {
        std::printf("%ld cases identical\n", lines);
        return 0;
    }
    std::printf("%ld of %ld lines differ\n", differing, lines);
    return 1;
}

}  // namespace casedump
