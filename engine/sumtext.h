// The pieces that checksum.h's lines are made of, shared by the reading of
// a layout (layout.cpp) and the texts of tesvarn-sum (sumtext.cpp), so that
// a refusal and a report quote and number alike. Private to those units.
#ifndef TESVARN_SUMTEXT_H
#define TESVARN_SUMTEXT_H

#include "checksum.h"

#include <cstddef>
#include <cstdint>

namespace tesvarn {
namespace sumtext {

void Clear(Text &Out);
void Append(Text &Out, const char *S, std::size_t Len);
void Append(Text &Out, const char *S);
void AppendNumber(Text &Out, const char *Format, unsigned long long Value);
// CPU addresses and image offsets as tesvarn shows them: at least four digits.
void AppendAddress(Text &Out, std::uint64_t Value);
void AppendDecimal(Text &Out, std::uint64_t Value);
// Text of the command line between quotes, every byte that is not printable
// ASCII as \xHH; a long part is cut, with "...".
void AppendQuoted(Text &Out, const char *S, std::size_t Len);
void AppendQuoted(Text &Out, const char *S);
// The part of the layout's text that gave R, quoted.
void AppendPart(Text &Out, const Layout &L, const AddressRange &R);

} // namespace sumtext
} // namespace tesvarn

#endif
