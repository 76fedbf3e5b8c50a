// The check groups of the Windows test host; ctest runs each in a process
// of its own, so that each starts with a freshly loaded module.
#pragma once

#include <string>

namespace wintest {

void CheckExportDirectory(const std::string& dllPath);
void CheckImports(const std::string& dllPath);
void CheckStackDiscipline(const std::string& dllPath);
void CheckBounds(const std::string& dllPath);
void CheckStoreGrowthFailure(const std::string& dllPath);
void CheckLoadUnloadCycles(const std::string& dllPath);
// Reads the file's version resource as the file properties do; also run on rarere.exe.
void CheckVersionResource(const std::string& filePath);

}  // namespace wintest
