// The sum of a layout over a byte source, and the stored word's bytes.
#include "checksum.h"

#include <cstdint>

namespace tesvarn {

namespace {

// --- Summing ---------------------------------------------------------------

bool SumPositions(const ByteSource &Source, std::uint64_t From, std::uint64_t To,
                  std::uint32_t &Sum) {
  std::uint64_t Pos = From;
  while (Pos <= To) {
    const std::uint64_t Left = To - Pos + 1;
    const unsigned char *Bytes = nullptr;
    const std::ptrdiff_t Got = Source.View(
        Source.Context, Pos, Left < SIZE_MAX ? static_cast<std::size_t>(Left) : SIZE_MAX, &Bytes);
    if (Got <= 0)
      return false;
    std::uint32_t Part = 0;
    for (std::ptrdiff_t I = 0; I < Got; ++I)
      Part += Bytes[I];
    Sum += Part;
    Pos += static_cast<std::uint64_t>(Got);
  }
  return true;
}

// The bytes of R less every hole (the skips and the word), holes sorted by
// their first address.
bool SumRange(const ByteSource &Source, const AddressRange &R, const AddressRange *Holes,
              std::size_t HoleCount, ulong OffSet, std::uint32_t &Sum) {
  std::uint64_t Next = R.First; // the first address not yet summed or passed over
  for (std::size_t I = 0; I < HoleCount && Next <= R.Last; ++I) {
    const AddressRange &H = Holes[I];
    if (H.Last < Next || H.First > R.Last)
      continue;
    if (H.First > Next && !SumPositions(Source, PositionOf(static_cast<ulong>(Next), OffSet),
                                        PositionOf(H.First - 1, OffSet), Sum))
      return false;
    Next = std::uint64_t{H.Last} + 1;
  }
  return Next > R.Last || SumPositions(Source, PositionOf(static_cast<ulong>(Next), OffSet),
                                       PositionOf(R.Last, OffSet), Sum);
}

bool ReadByte(const ByteSource &Source, std::uint64_t Position, unsigned char &Byte) {
  const unsigned char *Bytes = nullptr;
  if (Source.View(Source.Context, Position, 1, &Bytes) <= 0)
    return false;
  Byte = Bytes[0];
  return true;
}

} // namespace

std::uint64_t PositionOf(ulong Address, ulong OffSet) { return Address - OffSet; }

bool ComputeSum(const Layout &L, ulong OffSet, const ByteSource &Source, SumFacts &Facts) {
  unsigned char Word[2] = {};
  if (!ReadByte(Source, PositionOf(L.Word.First, OffSet), Word[0]) ||
      !ReadByte(Source, PositionOf(L.Word.Last, OffSet), Word[1]))
    return false;
  Facts.Stored = WordOf(L, Word);

  AddressRange Holes[MaxSkipRanges + 1];
  std::size_t HoleCount = 0;
  for (std::size_t I = 0; I <= L.SkipCount; ++I) {
    const AddressRange H = I < L.SkipCount ? L.Skips[I] : L.Word;
    std::size_t J = HoleCount++;
    for (; J > 0 && Holes[J - 1].First > H.First; --J)
      Holes[J] = Holes[J - 1];
    Holes[J] = H;
  }
  std::uint32_t Sum = 0;
  for (std::size_t I = 0; I < L.SumCount; ++I)
    if (!SumRange(Source, L.Sums[I], Holes, HoleCount, OffSet, Sum))
      return false;
  Facts.Sum = static_cast<uint>(Sum);
  Facts.Computed = L.Negate ? static_cast<uint>(0x10000u - (Sum & 0xFFFFu)) : Facts.Sum;
  return true;
}

void WordBytes(const Layout &L, uint Word, unsigned char Bytes[2]) {
  const auto High = static_cast<unsigned char>(Word >> 8);
  const auto Low = static_cast<unsigned char>(Word);
  Bytes[0] = L.LowFirst ? Low : High;
  Bytes[1] = L.LowFirst ? High : Low;
}

uint WordOf(const Layout &L, const unsigned char Bytes[2]) {
  const unsigned High = L.LowFirst ? Bytes[1] : Bytes[0];
  const unsigned Low = L.LowFirst ? Bytes[0] : Bytes[1];
  return static_cast<uint>(High << 8 | Low);
}

} // namespace tesvarn
