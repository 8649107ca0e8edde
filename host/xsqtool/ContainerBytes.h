// The two number layouts of a ".XSQ" file, appended to a byte buffer: the
// audio header's big-endian words and the tag's sizes. xsqtool's writer and
// the tests' file builder both lay their files out with them.
#pragma once
#include <vector>

void PutBigEndian32(std::vector<unsigned char>& out, unsigned long value);
// Sizes carry 7 bits in their low byte; the reader takes the byte above whole.
void PutSevenBitSize(std::vector<unsigned char>& out, unsigned long size);
