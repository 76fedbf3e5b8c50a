// Holds a file as another program would, for the locked-file cases of the
// Windows tests: "open" opens it with no sharing at all (a program that
// keeps it open: a sharing violation for anyone else), "lock" opens it
// shared and locks all its bytes (a lock violation for anyone who reads
// them). Prints "held" once it holds the file, then waits for its stdin
// to close.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool lock = std::strcmp(argv[1], "lock") == 0;
    const DWORD share = lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    const HANDLE file =
        CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    OVERLAPPED all = {};
    if (lock && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &all)) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
