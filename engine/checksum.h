// Image checksums: the layout of a sum, the sum of a byte source over it,
// the stored word, and every text that a face (tesvarn-sum, tesvarn-check,
// the page) prints about them, so that no face words its own.
//
// A layout is one argument, its keys and their grammar the table in
// layout.cpp. The sum of the bytes (or 16-bit words) of the sum ranges,
// less the skip ranges, mod 0x10000 (0x100 with bits=8), is either stored
// at ADDR (its own bytes not summed), as it is, negated or complemented;
// or, with a target, must come to it, the correction at fix summed too.
// Addresses are CPU addresses: with the offset of the patch, ADDR - offset
// is the image position.
#ifndef TESVARN_CHECKSUM_H
#define TESVARN_CHECKSUM_H

#include "filekind.h"
#include "patchrun.h"

#include <cstddef>
#include <cstdint>

namespace tesvarn {

// Fixed bounds, so that a layout needs no memory beyond its own struct.
constexpr std::size_t MaxLayoutText = 1023;
constexpr std::size_t MaxSumRanges = 32;
constexpr std::size_t MaxSkipRanges = 32;

// An inclusive range of CPU addresses, and the part of the layout's text
// that gave it (for messages that quote it as written).
struct AddressRange {
  ulong First = 0;
  ulong Last = 0;
  std::size_t PartAt = 0;  // first character of the part in Layout::Text
  std::size_t PartLen = 0; // its length
};

struct Layout {
  char Text[MaxLayoutText + 1] = {};
  AddressRange Sums[MaxSumRanges] = {};
  std::size_t SumCount = 0;
  AddressRange Skips[MaxSkipRanges] = {};
  std::size_t SkipCount = 0;
  // at=ADDR: where the sum is stored, never summed; fix=ADDR: the byte or
  // word that --fix changes, summed with the rest. One byte with bits=8.
  AddressRange Word = {};
  bool Fix = false;      // fix=ADDR and target, in place of at=ADDR
  bool Bytes8 = false;   // bits=8: the sum mod 0x100
  bool Words = false;    // words: a sum of 16-bit words
  bool LowFirst = false; // le
  bool Negate = false;   // neg
  bool Invert = false;   // not
  // target=X, or with TargetAt, target=@ADDR: the value at TargetWord.
  uint Target = 0;
  bool TargetAt = false;
  AddressRange TargetWord = {};
};

// The bytes of a stored value, a correction or a target at an address: 1
// with bits=8, else 2.
std::size_t WordSize(const Layout &L);

// One line or one JSON object, NUL-terminated, whole whatever it holds (a
// file name has no bound). It grows as check::Buffer does, by the same
// code; it stays a type of its own because it is a value: copied, and held
// on the stack of every face, where a Buffer is released by hand.
struct Text {
  char *Bytes;
  std::size_t Len = 0;
  std::size_t Cap = 0;
  Text();
  ~Text();
  Text(const Text &Other);
  Text &operator=(const Text &Other);
};

// The grammar of a layout, as the refusals that lack a part write it.
void AppendLayoutGrammar(Text &Out);

// Reads Text as a layout into Out. On a wrong layout returns false and sets
// Why to the one line that names the wrong part.
bool ParseLayout(const char *LayoutText, Layout &Out, Text &Why);

// Whether every byte of every range and of the word lies in an image of
// ImageSize bytes whose first byte stands at address OffSet. Sets Why to the
// line that names the first part outside.
bool LayoutFits(const Layout &L, ulong OffSet, std::uint64_t ImageSize, Text &Why);

// The image position of a CPU address of a layout that fits.
std::uint64_t PositionOf(ulong Address, ulong OffSet);

// Where a sum reads its bytes: View points Bytes at those from Position on
// and returns how many (at most Max, at least 1), 0 when the source ends
// there, -1 when it cannot be read. A source of memory points into it; a
// file reads into a block of its own.
struct ByteSource {
  void *Context = nullptr;
  std::ptrdiff_t (*View)(void *Context, std::uint64_t Position, std::size_t Max,
                         const unsigned char **Bytes) = nullptr;
};

// What a layout says about an image, in the sum's width.
struct SumFacts {
  uint Sum = 0; // the bytes' (or words') sum
  // With at: the value that agrees with it (Sum, its negation or its
  // complement) and the value stored. With fix: Sum, and the target.
  uint Computed = 0;
  uint Stored = 0;
  uint Held = 0; // the value at Word, as the image holds it
  bool Agree() const { return Computed == Stored; }
};

// Reads the stored word and sums the bytes of a layout that fits. Returns
// false when the source could not be read (or ended) at some position.
bool ComputeSum(const Layout &L, ulong OffSet, const ByteSource &Source, SumFacts &Facts);

// The value as its bytes in the image (WordSize of them), in the layout's
// order, and back.
void WordBytes(const Layout &L, uint Word, unsigned char Bytes[2]);
uint WordOf(const Layout &L, const unsigned char Bytes[2]);

// The value at Word that makes the sum agree: with at, Computed; with fix,
// the one solved for. False when none does: a 16-bit sum of bytes moves by
// at most 0x1FE through the two bytes of a correction word.
bool Correction(const Layout &L, const SumFacts &Facts, uint &Value);

// A file name as a line of text shows it (check::AppendShown): whole, a
// byte that is not printable ASCII as \xHH. For a format's %s:
// ShownName(Name).Bytes. The lines below keep a name's bytes, for JSON;
// FormatError and FormatFix show them in a line of text.
Text ShownName(const char *Name);

// The texts of tesvarn-sum. Each writes one line, or with Json one JSON
// object on one line, into Out (replacing what it held).
//
// The report of a check: the stored word, the computed one, and whether
// they agree.
void FormatCheck(Text &Out, bool Json, const Layout &L, ulong OffSet, const SumFacts &Facts);

// The report of --fix: the check, then the word before and after. Error is
// the system's error number of a write that failed (0: none was needed).
enum class FixOutcome {
  Written,      // the word is right now; it was written
  AlreadyRight, // nothing to fix; nothing written
  NotWritten,   // the write failed; the image is as it was
  HalfWritten,  // the write failed and the bytes written could not be put back
  Unsolvable,   // no value at fix makes the sum come right; nothing written
};
struct FixFacts {
  FixOutcome Outcome = FixOutcome::AlreadyRight;
  const char *ImageName = "";
  int Error = 0;
  bool Opening = false; // the image could not be opened for writing at all
};
void FormatFix(Text &Out, bool Json, const Layout &L, ulong OffSet, const SumFacts &Facts,
               const FixFacts &Fix);

// A failure of the command itself, as one line or {"error": ...}.
void FormatError(Text &Out, bool Json, const Text &Line);

// The lines of those failures.
enum class UsageFault { UnknownOption, NoLayout, NoOffSet, NoImage, TooMany };
// Argument: the option not known, or the first argument too many.
void FormatUsage(Text &Out, UsageFault Fault, const char *Argument);
void FormatCannotOpen(Text &Out, const char *Name, int Error);
void FormatClosedStream(Text &Out, const char *Name);
void FormatNotAnImage(Text &Out, const char *Name, FileKind Kind);
void FormatCannotRead(Text &Out, const char *Name, int Error);
// --all-copies: the image is no whole number of windows (1 to 16) of the
// bytes from the offset to 0xFFFF.
void FormatNotCopies(Text &Out, const char *Name, std::uint64_t Size, std::uint64_t Window);

} // namespace tesvarn

#endif
