// Decoding one S1 record and applying it to the image.
#ifndef TESVARN_S1RECORD_H
#define TESVARN_S1RECORD_H

#include "patchrun.h"

#include <cstddef>
#include <cstdint>

namespace tesvarn {

// Base-16 string-to-long conversion: blanks, one sign, an optional 0x, hex
// digits up to the first other character. Never fails: text without digits
// is 0. Clamped to the signed 32-bit range, whatever the width of long.
// Read, when given, is set to the count of characters read: 0 when no digit
// was.
std::int32_t StrToLong16(const char *Text, std::size_t *Read = nullptr);

// The conversion of Width characters of Buf from Start, taken as they stand.
std::int32_t HexField(const char *Buf, int Start, int Width);

// Applies the S1 line in Run.Buf. Returns only when the record passed its
// checksum and its bytes were handed to the image; ends the run otherwise.
void ApplyS1Record(PatchRun &Run);

} // namespace tesvarn

#endif
