// Whether a layout fits an image, its sum over a byte source, the bytes of
// the value it stores or corrects, and the correction solved for.
#include "checksum.h"
#include "sumtext.h"

#include <cstdint>

namespace tesvarn {

using namespace sumtext;

namespace {

// --- Summing ---------------------------------------------------------------

// The bytes summed so far, those at even addresses apart from those at odd
// ones: their sum is the sum of bytes, and either weighted by 0x100 the sum
// of words (high byte first: the even one).
struct Halves {
  std::uint32_t Even = 0;
  std::uint32_t Odd = 0;
};

bool SumPositions(const ByteSource &Source, std::uint64_t From, std::uint64_t To, ulong OffSet,
                  Halves &Sum) {
  std::uint64_t Pos = From;
  while (Pos <= To) {
    const std::uint64_t Left = To - Pos + 1;
    const unsigned char *Bytes = nullptr;
    const std::ptrdiff_t Got = Source.View(
        Source.Context, Pos, Left < SIZE_MAX ? static_cast<std::size_t>(Left) : SIZE_MAX, &Bytes);
    if (Got <= 0)
      return false;
    std::uint32_t First = 0, Second = 0; // of each pair from Bytes[0]
    std::ptrdiff_t I = 0;
    for (; I + 1 < Got; I += 2) {
      First += Bytes[I];
      Second += Bytes[I + 1];
    }
    if (I < Got)
      First += Bytes[I];
    const bool Even = ((Pos + OffSet) & 1u) == 0;
    Sum.Even += Even ? First : Second;
    Sum.Odd += Even ? Second : First;
    Pos += static_cast<std::uint64_t>(Got);
  }
  return true;
}

// The bytes of R less every hole (the skips, and the word at), holes sorted
// by their first address.
bool SumRange(const ByteSource &Source, const AddressRange &R, const AddressRange *Holes,
              std::size_t HoleCount, ulong OffSet, Halves &Sum) {
  std::uint64_t Next = R.First; // the first address not yet summed or passed over
  for (std::size_t I = 0; I < HoleCount && Next <= R.Last; ++I) {
    const AddressRange &H = Holes[I];
    if (H.Last < Next || H.First > R.Last)
      continue;
    if (H.First > Next && !SumPositions(Source, PositionOf(static_cast<ulong>(Next), OffSet),
                                        PositionOf(H.First - 1, OffSet), OffSet, Sum))
      return false;
    Next = std::uint64_t{H.Last} + 1;
  }
  return Next > R.Last || SumPositions(Source, PositionOf(static_cast<ulong>(Next), OffSet),
                                       PositionOf(R.Last, OffSet), OffSet, Sum);
}

bool ReadByte(const ByteSource &Source, std::uint64_t Position, unsigned char &Byte) {
  const unsigned char *Bytes = nullptr;
  if (Source.View(Source.Context, Position, 1, &Bytes) <= 0)
    return false;
  Byte = Bytes[0];
  return true;
}

// The byte or word at R, in the layout's order.
bool ReadValue(const Layout &L, const ByteSource &Source, const AddressRange &R, ulong OffSet,
               uint &Value) {
  unsigned char Bytes[2] = {};
  if (!ReadByte(Source, PositionOf(R.First, OffSet), Bytes[0]) ||
      (R.Last != R.First && !ReadByte(Source, PositionOf(R.Last, OffSet), Bytes[1])))
    return false;
  Value = WordOf(L, Bytes);
  return true;
}

unsigned Mask(const Layout &L) { return L.Bytes8 ? 0xFFu : 0xFFFFu; }

// What the value at Word adds to the sum.
unsigned Share(const Layout &L, uint Value) {
  if (L.Bytes8 || L.Words)
    return Value;
  return (Value >> 8) + (Value & 0xFFu);
}

} // namespace

std::uint64_t PositionOf(ulong Address, ulong OffSet) { return Address - OffSet; }

bool LayoutFits(const Layout &L, ulong OffSet, std::uint64_t ImageSize, Text &Why) {
  // The image holds the addresses from OffSet to OffSet + ImageSize - 1.
  const std::uint64_t Low = OffSet;
  const std::uint64_t High = Low + ImageSize - 1; // below Low when the image is empty
  const AddressRange *Outside = nullptr;
  std::uint64_t From = 0, To = 0;
  auto Judge = [&](const AddressRange &R) {
    if (Outside && Outside->PartAt < R.PartAt)
      return;
    if (ImageSize == 0 || R.First < Low) {
      From = R.First;
      To = ImageSize == 0 ? R.Last : R.Last < Low ? R.Last : Low - 1;
    } else if (R.Last > High) {
      From = R.First > High ? R.First : High + 1;
      To = R.Last;
    } else {
      return;
    }
    Outside = &R;
  };
  for (std::size_t I = 0; I < L.SumCount; ++I)
    Judge(L.Sums[I]);
  for (std::size_t I = 0; I < L.SkipCount; ++I)
    Judge(L.Skips[I]);
  Judge(L.Word);
  if (L.TargetAt)
    Judge(L.TargetWord);
  if (!Outside)
    return true;
  Clear(Why);
  const Quoted Part = Quote(L, *Outside);
  const unsigned long long A = Address(From), B = Address(To);
  if (ImageSize == 0 && To == From)
    Say(Why, "layout: %s: 0x%04llX lies outside the image, which is empty", Part.Bytes, A);
  else if (ImageSize == 0)
    Say(Why, "layout: %s: 0x%04llX-0x%04llX lie outside the image, which is empty", Part.Bytes, A,
        B);
  else if (To == From)
    Say(Why,
        "layout: %s: 0x%04llX lies outside the image, which holds 0x%04llX-0x%04llX at offset "
        "0x%04llX",
        Part.Bytes, A, Address(Low), Address(High), Address(OffSet));
  else
    Say(Why,
        "layout: %s: 0x%04llX-0x%04llX lie outside the image, which holds 0x%04llX-0x%04llX at "
        "offset 0x%04llX",
        Part.Bytes, A, B, Address(Low), Address(High), Address(OffSet));
  return false;
}

std::size_t WordSize(const Layout &L) { return L.Bytes8 ? 1 : 2; }

bool ComputeSum(const Layout &L, ulong OffSet, const ByteSource &Source, SumFacts &Facts) {
  if (!ReadValue(L, Source, L.Word, OffSet, Facts.Held))
    return false;
  uint Target = L.Target;
  if (L.TargetAt && !ReadValue(L, Source, L.TargetWord, OffSet, Target))
    return false;

  // The correction at fix is summed; the value at at is not.
  AddressRange Holes[MaxSkipRanges + 1];
  std::size_t HoleCount = 0;
  for (std::size_t I = 0; I < L.SkipCount + (L.Fix ? 0 : 1); ++I) {
    const AddressRange H = I < L.SkipCount ? L.Skips[I] : L.Word;
    std::size_t J = HoleCount++;
    for (; J > 0 && Holes[J - 1].First > H.First; --J)
      Holes[J] = Holes[J - 1];
    Holes[J] = H;
  }
  Halves Sum;
  for (std::size_t I = 0; I < L.SumCount; ++I)
    if (!SumRange(Source, L.Sums[I], Holes, HoleCount, OffSet, Sum))
      return false;
  const std::uint32_t Total = !L.Words     ? Sum.Even + Sum.Odd
                              : L.LowFirst ? (Sum.Odd << 8) + Sum.Even
                                           : (Sum.Even << 8) + Sum.Odd;
  const unsigned M = Mask(L);
  Facts.Sum = static_cast<uint>(Total & M);
  if (L.Fix) {
    Facts.Computed = Facts.Sum;
    Facts.Stored = Target;
  } else {
    Facts.Computed = static_cast<uint>(L.Negate   ? (M + 1 - Facts.Sum) & M
                                       : L.Invert ? M - Facts.Sum
                                                  : Facts.Sum);
    Facts.Stored = Facts.Held;
  }
  return true;
}

void WordBytes(const Layout &L, uint Word, unsigned char Bytes[2]) {
  const auto High = static_cast<unsigned char>(Word >> 8);
  const auto Low = static_cast<unsigned char>(Word);
  if (L.Bytes8) {
    Bytes[0] = Low;
    return;
  }
  Bytes[0] = L.LowFirst ? Low : High;
  Bytes[1] = L.LowFirst ? High : Low;
}

uint WordOf(const Layout &L, const unsigned char Bytes[2]) {
  if (L.Bytes8)
    return Bytes[0];
  const unsigned High = L.LowFirst ? Bytes[1] : Bytes[0];
  const unsigned Low = L.LowFirst ? Bytes[0] : Bytes[1];
  return static_cast<uint>(High << 8 | Low);
}

bool Correction(const Layout &L, const SumFacts &Facts, uint &Value) {
  if (!L.Fix || Facts.Agree()) {
    Value = L.Fix ? Facts.Held : Facts.Computed;
    return true;
  }
  const unsigned M = Mask(L);
  const unsigned Rest = (Facts.Sum - Share(L, Facts.Held)) & M;
  const unsigned Need = (Facts.Stored - Rest) & M;
  if (L.Bytes8 || L.Words) {
    Value = static_cast<uint>(Need);
    return true;
  }
  if (Need > 0x1FE)
    return false;
  // The byte at fix + 1 takes what it can, the byte at fix the rest.
  const unsigned Second = Need < 0xFF ? Need : 0xFF;
  const unsigned char Bytes[2] = {static_cast<unsigned char>(Need - Second),
                                  static_cast<unsigned char>(Second)};
  Value = WordOf(L, Bytes);
  return true;
}

} // namespace tesvarn
