// The texts printed here are fixed, byte for byte, misspellings included:
// scripts read them (CONTRIBUTING.md, "What never changes").
#include "s1record.h"

#include "target.h"

#include <cstdio>

namespace tesvarn {

namespace {

constexpr int MaxDataBytes = 0xFF - 3;

// The value of each hex digit, and NotDigit for every other character: lets
// fields of plain digits skip the full conversion.
constexpr uchar NotDigit = 0x10;
struct DigitTable {
  uchar Value[256];
  constexpr DigitTable() : Value() {
    for (int C = 0; C < 256; ++C)
      Value[C] = NotDigit;
    for (int D = 0; D < 10; ++D)
      Value['0' + D] = static_cast<uchar>(D);
    for (int D = 0; D < 6; ++D) {
      Value['A' + D] = static_cast<uchar>(10 + D);
      Value['a' + D] = static_cast<uchar>(10 + D);
    }
  }
};
constexpr DigitTable Digits;

unsigned DigitValue(char C) { return Digits.Value[static_cast<unsigned char>(C)]; }

// Each character's share of a data byte: its digit's value in the high or in
// the low four bits, and NotPair for every character that is no hex digit.
// Two lookups a byte in tables that stay in the cache; the OR of the two
// keeps NotPair.
constexpr std::uint16_t NotPair = 0x100;
struct HalfTables {
  std::uint16_t High[256], Low[256];
  constexpr HalfTables() : High(), Low() {
    for (int C = 0; C < 256; ++C) {
      const unsigned D = Digits.Value[C];
      High[C] = static_cast<std::uint16_t>(D == NotDigit ? NotPair : D << 4);
      Low[C] = static_cast<std::uint16_t>(D == NotDigit ? NotPair : D);
    }
  }
};
constexpr HalfTables Halves;

// Decodes the data bytes into Data and returns their sum. Plain hex pairs go
// by the tables; a record with anything else in its data is read again pair
// by pair with the full conversion.
uint DecodeData(const char *TmpPtr, std::int16_t ByteCount, uchar *Data) {
  const auto *Text = reinterpret_cast<const unsigned char *>(TmpPtr);
  unsigned Seen = 0, Sum = 0;
  for (std::ptrdiff_t I = 0; I < ByteCount; ++I) {
    const unsigned Byte = Halves.High[Text[2 * I]] | Halves.Low[Text[2 * I + 1]];
    Seen |= Byte;
    Data[I] = static_cast<uchar>(Byte);
    Sum += Byte;
  }
  if ((Seen & NotPair) == 0)
    return static_cast<uint>(Sum);
  uint CkSum = 0;
  for (std::int16_t i = 0; i < 2 * ByteCount; i = static_cast<std::int16_t>(i + 2)) {
    const auto chr = static_cast<std::int16_t>(HexField(TmpPtr, i, 2));
    CkSum = static_cast<uint>(CkSum + static_cast<uint>(chr));
    Data[i / 2] = static_cast<uchar>(chr);
  }
  return CkSum;
}

[[noreturn]] void RejectShortRecord(PatchRun &Run) {
  Printf(Run, "Error: s19 record too short:\n\n");
  Printf(Run, "%s\n", Run.Buf);
  EndRun(Run, 1);
}

} // namespace

std::int32_t StrToLong16(const char *Text, std::size_t *Read) {
  const char *P = Text;
  while (*P == ' ' || (*P >= '\t' && *P <= '\r'))
    ++P;
  const bool Negative = *P == '-';
  if (*P == '+' || *P == '-')
    ++P;
  if (P[0] == '0' && (P[1] == 'x' || P[1] == 'X') && DigitValue(P[2]) != NotDigit)
    P += 2;
  // Past 2^31 the value is clamped anyway: stop growing it there.
  std::uint64_t Value = 0;
  const char *Digit = P;
  for (unsigned D; (D = DigitValue(*P)) != NotDigit; ++P)
    if (Value <= 0x80000000u)
      Value = Value * 16 + D;
  if (Read)
    *Read = P == Digit ? 0 : static_cast<std::size_t>(P - Text);
  if (Negative)
    return Value >= 0x80000000u ? INT32_MIN : -static_cast<std::int32_t>(Value);
  return Value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(Value);
}

std::int32_t HexField(const char *Buf, int Start, int Width) {
  const char *Field = Buf + Start;
  std::int32_t Value = 0;
  for (int I = 0; I < Width; ++I) {
    const unsigned D = DigitValue(Field[I]);
    if (D == NotDigit) {
      char TmpStr[8] = {};
      for (int J = 0; J < Width; ++J)
        TmpStr[J] = Field[J];
      return StrToLong16(TmpStr);
    }
    Value = Value * 16 + static_cast<std::int32_t>(D);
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
  CkSum0 = static_cast<uint>(CkSum0 + DecodeData(TmpPtr, ByteCount, Data));

  const auto CkSum1 = static_cast<uint>(HexField(Buf, 8 + 2 * ByteCount, 2));
  CkSum0 = static_cast<uint>((CkSum0 + CkSum1) & 0xFF);
  if (CkSum0 != 0xFF) {
    Printf(Run, "CkSum Failure: 0x%02X  0x%02X\n", static_cast<unsigned>(CkSum0),
           static_cast<unsigned>(CkSum1));
    Printf(Run, "%s\n", Buf);
    EndRun(Run, 1);
  }
  WriteDataBytes(Run, Data, static_cast<uint>(ByteCount));
  if (Run.ReportHook)
    Run.ReportHook->RecordApplied(Run, RecordEvent{FileLoc, static_cast<uint>(ByteCount),
                                                   Run.fpio_bin.Pos - ByteCount, Data, Run.Line});
}

} // namespace tesvarn
