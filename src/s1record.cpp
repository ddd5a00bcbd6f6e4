#include "s1record.h"

#include "target.h"

#include <cstdio>

namespace tesvarn {

namespace {

constexpr int MaxDataBytes = 0xFF - 3;

// Value of a hex digit, or -1: lets plain fields skip the full conversion.
struct DigitTable {
  signed char Value[256];
  constexpr DigitTable() : Value() {
    for (int C = 0; C < 256; ++C)
      Value[C] = -1;
    for (int D = 0; D < 10; ++D)
      Value['0' + D] = static_cast<signed char>(D);
    for (int D = 0; D < 6; ++D) {
      Value['A' + D] = static_cast<signed char>(10 + D);
      Value['a' + D] = static_cast<signed char>(10 + D);
    }
  }
};
constexpr DigitTable Digits;

int DigitValue(char C) { return Digits.Value[static_cast<unsigned char>(C)]; }

[[noreturn]] void RejectShortRecord(const PatchRun &Run) {
  std::printf("Error: s19 record too short:\n\n");
  std::printf("%s\n", Run.Buf);
  EndRun(1);
}

} // namespace

std::int32_t StrToLong16(const char *Text) {
  const char *P = Text;
  while (*P == ' ' || (*P >= '\t' && *P <= '\r'))
    ++P;
  const bool Negative = *P == '-';
  if (*P == '+' || *P == '-')
    ++P;
  if (P[0] == '0' && (P[1] == 'x' || P[1] == 'X') && DigitValue(P[2]) >= 0)
    P += 2;
  // Past 2^31 the value is clamped anyway: stop growing it there.
  std::uint64_t Value = 0;
  for (int D; (D = DigitValue(*P)) >= 0; ++P)
    if (Value <= 0x80000000u)
      Value = Value * 16 + static_cast<unsigned>(D);
  if (Negative)
    return Value >= 0x80000000u ? INT32_MIN : -static_cast<std::int32_t>(Value);
  return Value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(Value);
}

std::int32_t HexField(const char *Buf, int Start, int Width) {
  const char *Field = Buf + Start;
  std::int32_t Value = 0;
  for (int I = 0; I < Width; ++I) {
    const int D = DigitValue(Field[I]);
    if (D < 0) {
      char TmpStr[8];
      for (int J = 0; J < Width; ++J)
        TmpStr[J] = Field[J];
      TmpStr[Width] = '\0';
      return StrToLong16(TmpStr);
    }
    Value = Value * 16 + D;
  }
  return Value;
}

void ApplyS1Record(PatchRun &Run) {
  const char *Buf = Run.Buf;
  const auto Count = static_cast<std::int16_t>(HexField(Buf, 2, 2));
  // A count below 3 leaves no room for the address and checksum, and a line
  // shorter than its count would have its fields read from a stale Buf.
  if (Count < 3 || Run.BufLen < static_cast<std::size_t>(2 * Count + 4))
    RejectShortRecord(Run);
  uint CkSum0 = static_cast<uint>(Count);
  const auto ByteCount = static_cast<std::int16_t>(Count - 3);

  const auto FileLoc = static_cast<ulong>(HexField(Buf, 4, 4));
  CkSum0 = static_cast<uint>(CkSum0 + (FileLoc & 0xFF));
  CkSum0 = static_cast<uint>(CkSum0 + ((FileLoc >> 8) & 0xFF));

  PositionTarget(Run, FileLoc);

  // The bytes are held back until the checksum has passed: a damaged
  // record must not reach the image.
  uchar Data[MaxDataBytes];
  const char *TmpPtr = Buf + 8;
  for (std::int16_t i = 0; i < 2 * ByteCount; i = static_cast<std::int16_t>(i + 2)) {
    const auto chr = static_cast<std::int16_t>(HexField(TmpPtr, i, 2));
    CkSum0 = static_cast<uint>(CkSum0 + static_cast<uint>(chr));
    Data[i / 2] = static_cast<uchar>(chr);
  }

  const auto CkSum1 = static_cast<uint>(HexField(Buf, 8 + 2 * ByteCount, 2));
  CkSum0 = static_cast<uint>((CkSum0 + CkSum1) & 0xFF);
  if (CkSum0 != 0xFF) {
    std::printf("CkSum Failure: 0x%02X  0x%02X\n", static_cast<unsigned>(CkSum0),
                static_cast<unsigned>(CkSum1));
    std::printf("%s\n", Buf);
    EndRun(1);
  }
  WriteDataBytes(Run, Data, static_cast<uint>(ByteCount));
}

} // namespace tesvarn
