// A DLL that the load-error test leaves out: the one needs_absent.dll needs.
extern "C" __declspec(dllexport) int RarereTestAbsent() { return 1; }
