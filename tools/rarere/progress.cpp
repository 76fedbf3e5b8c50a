/*
 * Redraws one stderr line in place with a carriage return and blanks it at the end.
 */
#include "progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace rarere::tool {

ProgressBar StartProgress(int total) { return ProgressBar{total, isatty(2) != 0}; }

void ShowProgress(const ProgressBar& bar, int done) {
    if (!bar.enabled || bar.total <= 0) return;
    constexpr int kWidth = 40;
    // Integer division rounds down: 3 of 7 fills 17 of 40 cells. done must not exceed total.
    const int filled = done * kWidth / bar.total;
    std::string line(kWidth, ' ');
    for (int k = 0; k < filled; ++k) line[k] = '#';
    std::fprintf(stderr, "\rscan [%s] %d/%d", line.c_str(), done, bar.total);
    std::fflush(stderr);
}

void EndProgress(const ProgressBar& bar) {
    if (bar.enabled) std::fprintf(stderr, "\r%*s\r", 60, "");
}

}  // namespace rarere::tool
