// The pieces that checksum.h's lines are made of, shared by the reading of
// a layout (layout.cpp), the fit of a layout (checksum.cpp) and the texts of
// tesvarn-sum (sumtext.cpp), so that a refusal and a report quote and number
// alike. Private to those units.
#ifndef TESVARN_SUMTEXT_H
#define TESVARN_SUMTEXT_H

#include "checksum.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace tesvarn {
namespace sumtext {

void Clear(Text &Out);
void Append(Text &Out, const char *S, std::size_t Len);
void Append(Text &Out, const char *S);
// Bytes as a line shows them: check::AppendShown.
void AppendShown(Text &Out, const char *S, std::size_t Len);

// A line of tesvarn-sum, or its part, appended whole from one format: the
// formats of Say (and of layout.cpp's Refuse) are the fixed texts of
// CONTRIBUTING.md, which scripts read and tests/contract finds where they
// are written.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#else
[[gnu::format(printf, 2, 3)]]
#endif
void Say(Text &Out, const char *Format, ...);
void SayV(Text &Out, const char *Format, std::va_list Args);

// Text of the command line between quotes, every byte that is not printable
// ASCII as \xHH, so that a line shows what was typed whatever it holds; a
// long part is cut, with "...". For a format's %s: Quote(...).Bytes.
struct Quoted {
  char Bytes[256];
};
Quoted Quote(const char *S, std::size_t Len);
Quoted Quote(const char *S);
// The part of the layout's text that gave R.
Quoted Quote(const Layout &L, const AddressRange &R);

// Addresses and values as a format's unsigned long long and unsigned.
inline unsigned long long Address(std::uint64_t Value) { return Value; }
inline unsigned Word(uint V) { return V; }
// The digits of a value of the layout's width (%0*X): 2 with bits=8, else 4.
inline int Digits(const Layout &L) { return L.Bytes8 ? 2 : 4; }

} // namespace sumtext
} // namespace tesvarn

#endif
