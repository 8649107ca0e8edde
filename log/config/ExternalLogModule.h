// Hands narrow diagnostic messages to the host's external log module, a
// library named in the registry that exports "vtvxlog".
#pragma once
#include <cstdarg>
#include <string>

void LogToModule(const char* format, ...);
void CallLogModule(const char* format, va_list args);
bool ReadLogModulePath(std::string& path);
