// Strict hexadecimal, as the companions read what they go by (a range, a
// free value, a layout's addresses): digits and nothing else, never the
// lenient reading that tesvarn gives its offset.
#ifndef TESVARN_HEX_H
#define TESVARN_HEX_H

#include <cstddef>
#include <cstdint>

namespace tesvarn {

inline bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

enum class HexRead { Number, NotHex, Above32Bits };

// Len hexadecimal digits at S, after a 0x when Prefix allows one, up to
// 0xFFFFFFFF. A byte that is no digit makes NotHex, wherever it stands,
// before a value too large is told.
inline HexRead ReadHex(const char *S, std::size_t Len, std::uint32_t &Value, bool Prefix = true) {
  std::size_t I = Prefix && Len >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X') ? 2 : 0;
  if (I == Len)
    return HexRead::NotHex;
  std::uint64_t V = 0;
  for (; I < Len; ++I) {
    const char C = S[I];
    if (!IsHexDigit(C))
      return HexRead::NotHex;
    const unsigned D =
        C <= '9' ? static_cast<unsigned>(C - '0') : static_cast<unsigned>((C | 0x20) - 'a' + 10);
    if (V <= 0xFFFFFFFFu)
      V = V * 16 + D;
  }
  if (V > 0xFFFFFFFFu)
    return HexRead::Above32Bits;
  Value = static_cast<std::uint32_t>(V);
  return HexRead::Number;
}

} // namespace tesvarn

#endif
