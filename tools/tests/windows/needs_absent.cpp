// A DLL whose own import is missing, as when a plug-in needs a runtime DLL
// the machine lacks: LoadLibrary fails with Windows error 126 though the
// file is there.
extern "C" __declspec(dllimport) int RarereTestAbsent();
extern "C" __declspec(dllexport) int RarereTestNeedsAbsent() { return RarereTestAbsent(); }
