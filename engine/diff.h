// Two images compared by CPU address: the ranges of bytes that differ, and
// the words that name them. tesvarn-diff is its command line
// (diffrun.cpp); a result and a file it is expected to equal are compared
// the same way, in the same words.
#ifndef TESVARN_DIFF_H
#define TESVARN_DIFF_H

#include "patchrun.h"
#include "storage.h"

#include <cstddef>
#include <cstdint>

namespace tesvarn {
namespace diff {

// Where a comparison reads one side: Count bytes at Position into To;
// false when they cannot be read (the side ends, or a read fails).
struct Reader {
  void *Context = nullptr;
  bool (*Read)(void *Context, std::uint64_t Position, unsigned char *To,
               std::size_t Count) = nullptr;
};

// The bytes of a range that a report shows of each side, unless all.
constexpr std::size_t Shown = 16;

// A range of differing bytes, by offset in the stretch compared, and the
// first bytes of each side.
struct Range {
  std::uint64_t First = 0;
  std::uint64_t Last = 0;
  unsigned char A[Shown] = {};
  unsigned char B[Shown] = {};
};

// What a comparison tells, in order of offset; either may be unset.
struct Sink {
  void *Context = nullptr;
  // Each range, once its last byte is known.
  void (*OnRange)(void *Context, const Range &R) = nullptr;
  // Both sides' bytes where they differ, run by run, before their range:
  // for a patch that writes B's, and for a side read once (a FIFO), whose
  // bytes cannot be read again for a report that shows them all.
  void (*OnBytes)(void *Context, std::uint64_t Offset, const unsigned char *A,
                  const unsigned char *B, std::size_t Count) = nullptr;
};

// The blocks a comparison reads into: fixed, whatever the sizes, and small,
// since every page of them is touched at every start.
constexpr std::size_t CompareBlock = ReadBlock < 16384 ? ReadBlock : 16384;
struct Buffers {
  unsigned char A[CompareBlock] = {};
  unsigned char B[CompareBlock] = {};
};

struct Totals {
  std::uint64_t Ranges = 0;
  std::uint64_t Bytes = 0;
};

// A comparison fed block by block, for a side that is read as it comes:
// the blocks follow one another from offset 0, and End closes the range
// that the last one left open.
struct Stream {
  std::uint64_t At = 0; // the offset of the next block's first byte
  bool Any = false;     // a range is open
  Range R;
  std::uint64_t Count = 0; // its bytes so far
};
void Feed(Stream &S, const unsigned char *A, const unsigned char *B, std::size_t N, const Sink &To,
          Totals &Found);
void End(Stream &S, const Sink &To, Totals &Found);

// Compares Count bytes, A's from APosition and B's from BPosition. False
// when a side could not be read; what was found up to there is told.
bool Compare(const Reader &A, std::uint64_t APosition, const Reader &B, std::uint64_t BPosition,
             std::uint64_t Count, Buffers &Work, const Sink &To, Totals &Found);

// The first offset at which the two stretches differ; Count when they are
// equal, -1 when a side could not be read.
std::int64_t FirstDifference(const Reader &A, std::uint64_t APosition, const Reader &B,
                             std::uint64_t BPosition, std::uint64_t Count, Buffers &Work);

// A chip read against its image: how many times the smaller size the larger
// is, when that is 2, 4 or 8 and the larger at most 128 KiB; else 0. The
// ECM reads the block at the chip's end.
unsigned BlockFactor(std::uint64_t ASize, std::uint64_t BSize);

// The words. A range: its CPU addresses, its offsets, how many bytes.
void AppendRange(check::Buffer &Out, const Range &R, std::uint64_t OffSet);
// One side's bytes of a range, two hex digits each: "    a: 86 01 B7";
// More: there are more than those shown. AppendHex: bytes alone, each after
// a blank, for a line written piece by piece.
void AppendBytes(check::Buffer &Out, const char *Side, const unsigned char *Bytes,
                 std::size_t Count, bool More);
void AppendHex(check::Buffer &Out, const unsigned char *Bytes, std::size_t Count);
// What only the longer side holds, Length bytes from offset Start, named by
// the side's Label: "Only b holds 0x8100-0x81FF, image offsets ...".
void AppendOnly(check::Buffer &Out, const char *Label, std::uint64_t Start, std::uint64_t Length,
                std::uint64_t OffSet);
// As JSON: the members that place a range, from its offsets, and bytes as
// hex digits without blanks.
void AppendPlace(check::Buffer &Out, std::uint64_t First, std::uint64_t Last, std::uint64_t OffSet);
void AppendDigits(check::Buffer &Out, const unsigned char *Bytes, std::size_t Count);
// The last line: equal, or how many ranges and bytes differ.
void AppendTotals(check::Buffer &Out, const Totals &Found, bool SizesDiffer);

} // namespace diff
} // namespace tesvarn

#endif
