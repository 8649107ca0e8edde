// What every benchmark program needs: a clock, the median of repeated runs,
// and sample container files written the way the plug-in writes them.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace bench {

// The first line of each benchmark: which build it times (x86 or x64) and the
// prefix it runs in, as "NAME: timing the x64 build (64-bit process on 64-bit Windows)".
void PrintArchitecture(const char* name);

// Seconds from an arbitrary start, from the performance counter.
double Now();
double Median(std::vector<double> values);

void PutBigEndian32(std::vector<BYTE>& out, unsigned long value);
// A container as the plug-in writes them: a 1024-byte tag with three UTF-16
// texts, the two header blocks and some audio bytes; `n` varies the texts.
std::vector<BYTE> Container(int n);
// Writes the whole file; false unless every byte was written.
bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes);

} // namespace bench
