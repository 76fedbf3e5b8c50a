#pragma once

namespace casedump {

// Compares two case outputs line by line. Prints the first differing case
// (and which field differs) and the number of differing lines; returns 0
// when the files are identical, 1 otherwise, 2 when one cannot be read.
int CompareDumps(const char* expectedPath, const char* actualPath);

}  // namespace casedump
