// The texts written here are what scripts read from tesvarn-sum and its
// JSON: a change of one is a change of the tool's interface.
#include "checksum.h"
#include "hex.h"
#include "json.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tesvarn {

namespace {

// The highest address a layout can name. ParsePart refuses it for at=, since the word takes two
// bytes.
constexpr std::uint64_t AddressLimit = 0xFFFFFFFFu;
// Counted in bytes of the source: one shown as \xHH takes four characters of output, so the quoted
// text can come out longer than 60.
constexpr std::size_t QuotedMax = 60; // characters of a quoted part shown

// Every writer here keeps Len at the terminator's index, so Bytes can be handed to %s at any time.
void Clear(Text &Out) {
  Out.Len = 0;
  Out.Bytes[0] = '\0';
}

// Text that doesn't fit is cut without notice. One byte is held back for the terminator, and as
// Len never passes that last byte, Room cannot go below zero.
void Append(Text &Out, const char *S, std::size_t Len) {
  const std::size_t Room = sizeof Out.Bytes - 1 - Out.Len;
  const std::size_t N = Len < Room ? Len : Room;
  std::memcpy(Out.Bytes + Out.Len, S, N);
  Out.Len += N;
  Out.Bytes[Out.Len] = '\0';
}

void Append(Text &Out, const char *S) { Append(Out, S, std::strlen(S)); }

// Format must hold exactly one conversion, for an unsigned long long. The longest results, 20
// decimal digits or 0x and 16 hexadecimal ones, fit Digits with room to spare.
void AppendNumber(Text &Out, const char *Format, unsigned long long Value) {
  char Digits[32];
  const int Len = std::snprintf(Digits, sizeof Digits, Format, Value);
  if (Len > 0)
    Append(Out, Digits, static_cast<std::size_t>(Len));
}

// CPU addresses and image offsets as tesvarn shows them: at least four digits.
void AppendAddress(Text &Out, std::uint64_t Value) { AppendNumber(Out, "0x%04llX", Value); }
void AppendDecimal(Text &Out, std::uint64_t Value) { AppendNumber(Out, "%llu", Value); }

// A line of tesvarn-sum, or its part, appended whole from one format: the
// formats of Say are the fixed texts of CONTRIBUTING.md, which scripts read
// and tests/contract finds here.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#else
[[gnu::format(printf, 2, 3)]]
#endif
void Say(Text &Out, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  // Here Room counts the terminator, unlike in Append, because vsnprintf wants the whole size. No
  // argument may point into Out, which is being written while the arguments are read: callers
  // build such parts in a Text of their own.
  const std::size_t Room = sizeof Out.Bytes - Out.Len;
  std::va_list Args;
  va_start(Args, Format);
  // The analyser takes the va_list started here for one never started.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int Len = std::vsnprintf(Out.Bytes + Out.Len, Room, Format, Args);
  va_end(Args);
  // vsnprintf returns the length the full text would have had. When that is Room or more the text
  // was cut, and only Room - 1 characters of it are there.
  if (Len > 0)
    Out.Len += static_cast<std::size_t>(Len) < Room ? static_cast<std::size_t>(Len) : Room - 1;
  Out.Bytes[Out.Len] = '\0';
}

// Variable arguments are not converted to what the format expects, so Address gives the exact type
// for %llX and Word the one for %X.
unsigned long long Address(std::uint64_t Value) { return Value; }
unsigned Word(uint Value) { return Value; }

// Text of the command line between quotes, every byte that is not printable
// ASCII as \xHH, so that a line shows what was typed whatever it holds; a
// long part is cut, with "...".
void AppendQuoted(Text &Out, const char *S, std::size_t Len) {
  Append(Out, "'");
  for (std::size_t I = 0; I < Len && I < QuotedMax; ++I) {
    const auto C = static_cast<unsigned char>(S[I]);
    if (C >= 0x20 && C < 0x7F)
      Append(Out, S + I, 1);
    else
      AppendNumber(Out, "\\x%02llX", C);
  }
  if (Len > QuotedMax)
    Append(Out, "...");
  Append(Out, "'");
}

void AppendQuoted(Text &Out, const char *S) { AppendQuoted(Out, S, std::strlen(S)); }

// A range remembers its part as an index into the layout's text, not as a pointer, so it is quoted
// as typed and still holds in a copy of the Layout.
void AppendPart(Text &Out, const Layout &L, const AddressRange &R) {
  AppendQuoted(Out, L.Text + R.PartAt, R.PartLen);
}

// A JSON string, as engine/json.cpp writes it for tesvarn-check too: a
// byte that is not part of a UTF-8 character (a file name in another
// encoding) is \udcHH, so that the name's bytes are kept, and never merged
// with the character of the same value.
void PutInText(void *Sink, const char *Bytes, std::size_t Len) {
  // The sink WriteJsonString calls with each piece; Sink is the Text that AppendJsonString passed
  // along.
  Append(*static_cast<Text *>(Sink), Bytes, Len);
}

void AppendJsonString(Text &Out, const char *S, std::size_t Len) {
  WriteJsonString(PutInText, &Out, S, Len);
}

void AppendJsonString(Text &Out, const char *S) { AppendJsonString(Out, S, std::strlen(S)); }

// An Error of 0 means that no system call failed but bytes were missing, for which strerror would
// have no useful text.
const char *SystemError(int Error) { return Error ? std::strerror(Error) : "the file ended early"; }

// --- Reading a layout ----------------------------------------------------

struct Part {
  // Not terminated at the part's end: the comma and the later parts follow, so each use needs Len
  // as well.
  const char *Text; // within Layout::Text
  std::size_t Len;
  // Kept in the ranges as PartAt, by which LayoutFits tells which of two parts was typed first.
  std::size_t At; // its first character's index
};

// Starts the message over and names the part at fault; the caller appends the reason. Why is left
// as it was when parsing succeeds.
void StartRefusal(Text &Why, const Part &P) {
  Clear(Why);
  Append(Why, "layout: ");
  AppendQuoted(Why, P.Text, P.Len);
  Append(Why, ": ");
}

// Hexadecimal digits with an optional 0x, nothing else, up to 0xFFFFFFFF.
bool ParseNumber(const Part &P, const char *S, std::size_t Len, ulong &Value, Text &Why) {
  const HexRead Read = ReadHex(S, Len, Value);
  if (Read == HexRead::NotHex) {
    StartRefusal(Why, P);
    AppendQuoted(Why, S, Len);
    Append(Why, " is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)");
    return false;
  }
  if (Read == HexRead::Above32Bits) {
    StartRefusal(Why, P);
    AppendQuoted(Why, S, Len);
    Append(Why, " is above 0xFFFFFFFF");
    return false;
  }
  return true;
}

// Splits at the first dash, so in 8000-80FF-1 the second number is read from "80FF-1" and refused.
// Both ends belong to the range, and A-A is one byte.
bool ParseRange(const Part &P, const char *S, std::size_t Len, AddressRange &R, Text &Why) {
  const void *Dash = std::memchr(S, '-', Len);
  if (!Dash) {
    StartRefusal(Why, P);
    Append(Why, "a range is written A-B, its first and last address");
    return false;
  }
  const auto FirstLen = static_cast<std::size_t>(static_cast<const char *>(Dash) - S);
  if (!ParseNumber(P, S, FirstLen, R.First, Why) ||
      !ParseNumber(P, S + FirstLen + 1, Len - FirstLen - 1, R.Last, Why))
    return false;
  if (R.Last < R.First) {
    StartRefusal(Why, P);
    Append(Why, "the range ends before it starts");
    return false;
  }
  // Set only once the range is accepted; later messages quote the part through these two.
  R.PartAt = P.At;
  R.PartLen = P.Len;
  return true;
}

// Both ends are included: 8000-80FF and 80FF-81FF share a byte and overlap, while 8000-80FF and
// 8100-81FF only touch.
bool Overlap(const AddressRange &A, const AddressRange &B) {
  return A.First <= B.Last && B.First <= A.Last;
}

// The lengths are compared first, so neither "su" nor "sums" passes for sum, and memcmp never
// reads past the key.
bool KeyIs(const Part &P, std::size_t KeyLen, const char *Key) {
  return KeyLen == std::strlen(Key) && std::memcmp(P.Text, Key, KeyLen) == 0;
}

// One part of the layout, key and value, into L.
bool ParsePart(const Part &P, Layout &L, bool &SeenAt, Text &Why) {
  // Without an equals sign the whole part is the key, and Value points past it. The test for a
  // missing value below must therefore stay ahead of the first read of Value.
  const void *Eq = std::memchr(P.Text, '=', P.Len);
  const std::size_t KeyLen =
      Eq ? static_cast<std::size_t>(static_cast<const char *>(Eq) - P.Text) : P.Len;
  const char *Value = P.Text + KeyLen + 1;
  const std::size_t ValueLen = Eq ? P.Len - KeyLen - 1 : 0;
  const bool IsSum = KeyIs(P, KeyLen, "sum"), IsSkip = KeyIs(P, KeyLen, "skip");
  const bool IsAt = KeyIs(P, KeyLen, "at"), IsLe = KeyIs(P, KeyLen, "le");
  const bool IsNeg = KeyIs(P, KeyLen, "neg");
  if (!IsSum && !IsSkip && !IsAt && !IsLe && !IsNeg) {
    StartRefusal(Why, P);
    Append(Why, "unknown key ");
    AppendQuoted(Why, P.Text, KeyLen);
    Append(Why, "; the keys are sum, skip, at, le and neg");
    return false;
  }
  // le and neg are their own record of having been seen. at needs SeenAt, because an address of 0
  // is a valid one and could not mark "not given".
  if ((IsAt && SeenAt) || (IsLe && L.LowFirst) || (IsNeg && L.Negate)) {
    StartRefusal(Why, P);
    Append(Why, "given twice; at, le and neg are given at most once");
    return false;
  }
  // The equals sign itself is refused, so "le=" with nothing after it fails too.
  if ((IsLe || IsNeg) && Eq) {
    StartRefusal(Why, P);
    Append(Why, IsLe ? "le" : "neg");
    Append(Why, " takes no value");
    return false;
  }
  if (!(IsLe || IsNeg) && !Eq) {
    StartRefusal(Why, P);
    Append(Why, IsAt ? "write it at=ADDR" : IsSum ? "write it sum=A-B" : "write it skip=A-B");
    return false;
  }
  if (IsLe) {
    L.LowFirst = true;
    return true;
  }
  if (IsNeg) {
    L.Negate = true;
    return true;
  }
  if (IsAt) {
    ulong At = 0;
    if (!ParseNumber(P, Value, ValueLen, At, Why))
      return false;
    if (At == AddressLimit) {
      StartRefusal(Why, P);
      Append(Why, "the word's second byte would lie past 0xFFFFFFFF");
      return false;
    }
    // The word is kept as a range of two bytes, at=FFFE as FFFE-FFFF, so that LayoutFits and
    // ComputeSum can treat it like any other range.
    L.Word = {At, At + 1, P.At, P.Len};
    SeenAt = true;
    return true;
  }
  AddressRange R;
  if (!ParseRange(P, Value, ValueLen, R, Why))
    return false;
  if (IsSkip) {
    // Tested before the store, which keeps SkipCount within Skips and within the Holes array of
    // ComputeSum. Skips may overlap each other, as SumRange copes with that.
    if (L.SkipCount == MaxSkipRanges) {
      StartRefusal(Why, P);
      Append(Why, "more than 32 skip ranges");
      return false;
    }
    L.Skips[L.SkipCount++] = R;
    return true;
  }
  if (L.SumCount == MaxSumRanges) {
    StartRefusal(Why, P);
    Append(Why, "more than 32 sum ranges");
    return false;
  }
  // A byte in two sum ranges would be counted twice, so an overlap is refused, with the earlier
  // range named. Ranges that only touch are accepted.
  for (std::size_t I = 0; I < L.SumCount; ++I)
    if (Overlap(L.Sums[I], R)) {
      StartRefusal(Why, P);
      Append(Why, "overlaps ");
      AppendPart(Why, L, L.Sums[I]);
      return false;
    }
  L.Sums[L.SumCount++] = R;
  return true;
}

constexpr const char *LayoutForm = "sum=A-B[,sum=A-B...][,skip=A-B...],at=ADDR[,le][,neg]";

// --- Summing ---------------------------------------------------------------

bool SumPositions(const ByteSource &Source, std::uint64_t From, std::uint64_t To,
                  std::uint32_t &Sum) {
  // From and To are both included. The 64-bit Pos can step past a To of 0xFFFFFFFF and end the
  // loop, where a 32-bit one would wrap to 0 and never end.
  std::uint64_t Pos = From;
  while (Pos <= To) {
    const std::uint64_t Left = To - Pos + 1;
    const unsigned char *Bytes = nullptr;
    // The source may give fewer bytes than asked for, and the loop then asks again from where it
    // stopped. The length is capped because a range of 4 GiB does not fit a 32-bit size_t.
    const std::ptrdiff_t Got = Source.View(
        Source.Context, Pos, Left < SIZE_MAX ? static_cast<std::size_t>(Left) : SIZE_MAX, &Bytes);
    // No bytes counts as a failure too: Pos would not move, and the loop would not end.
    if (Got <= 0)
      return false;
    std::uint32_t Part = 0;
    for (std::ptrdiff_t I = 0; I < Got; ++I)
      Part += Bytes[I];
    // The 32-bit total may wrap on a very large range; its low 16 bits are the same as without the
    // wrap.
    Sum += Part;
    Pos += static_cast<std::uint64_t>(Got);
  }
  return true;
}

// The bytes of R less every hole (the skips and the word), holes sorted by
// their first address.
bool SumRange(const ByteSource &Source, const AddressRange &R, const AddressRange *Holes,
              std::size_t HoleCount, ulong OffSet, std::uint32_t &Sum) {
  // With R 8000-80FF and holes 8010-801F and 8018-802F, 8000-800F is summed and Next becomes 8020;
  // the second hole starts below that, so nothing is summed and Next becomes 8030; then 8030-80FF
  // is summed after the loop. This needs the holes in order of their first address.
  std::uint64_t Next = R.First; // the first address not yet summed or passed over
  for (std::size_t I = 0; I < HoleCount && Next <= R.Last; ++I) {
    const AddressRange &H = Holes[I];
    // Passes over a hole that lies wholly within what is already done, or wholly past the range.
    // Without the first test, a short hole inside a longer one would move Next back and count
    // bytes of the longer one.
    if (H.Last < Next || H.First > R.Last)
      continue;
    if (H.First > Next && !SumPositions(Source, PositionOf(static_cast<ulong>(Next), OffSet),
                                        PositionOf(H.First - 1, OffSet), Sum))
      return false;
    // Widened before the addition: a hole that ends at 0xFFFFFFFF gives 0x100000000, which ends
    // the range, and not 0, which would start it again.
    Next = std::uint64_t{H.Last} + 1;
  }
  // A hole that reaches the range's end leaves nothing to sum, which is a success.
  return Next > R.Last || SumPositions(Source, PositionOf(static_cast<ulong>(Next), OffSet),
                                       PositionOf(R.Last, OffSet), Sum);
}

// Hands back a copy of the byte, so that no pointer from one View is kept across the next.
bool ReadByte(const ByteSource &Source, std::uint64_t Position, unsigned char &Byte) {
  const unsigned char *Bytes = nullptr;
  if (Source.View(Source.Context, Position, 1, &Bytes) <= 0)
    return false;
  Byte = Bytes[0];
  return true;
}

// --- Reports -------------------------------------------------------------

void AppendCheckLine(Text &Out, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  const unsigned long long At = Address(L.Word.First);
  const unsigned long long Position = Address(PositionOf(L.Word.First, OffSet));
  if (Facts.Agree())
    Say(Out,
        "Stored 0x%04X at 0x%04llX (image offset 0x%04llX), computed 0x%04X: the sum is right.\n",
        Word(Facts.Stored), At, Position, Word(Facts.Computed));
  else
    Say(Out,
        "Stored 0x%04X at 0x%04llX (image offset 0x%04llX), computed 0x%04X: the sum is wrong.\n",
        Word(Facts.Stored), At, Position, Word(Facts.Computed));
}

// Leaves the object open, without its closing brace, so that FormatFix can add members; the caller
// must close it. Numbers are decimal, as JSON has no hexadecimal ones.
void AppendJsonFacts(Text &Out, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  Append(Out, "{\"layout\":");
  AppendJsonString(Out, L.Text);
  Append(Out, ",\"offset\":");
  AppendDecimal(Out, OffSet);
  Append(Out, ",\"at\":");
  AppendDecimal(Out, L.Word.First);
  Append(Out, ",\"position\":");
  AppendDecimal(Out, PositionOf(L.Word.First, OffSet));
  Append(Out, ",\"sum\":");
  AppendDecimal(Out, Facts.Sum);
  Append(Out, ",\"stored\":");
  AppendDecimal(Out, Facts.Stored);
  Append(Out, ",\"computed\":");
  AppendDecimal(Out, Facts.Computed);
  Append(Out, Facts.Agree() ? ",\"agree\":true" : ",\"agree\":false");
}

// Appends without a line end, since FormatFix sets the text inside a sentence or a JSON string.
void AppendWriteError(Text &Out, const FixFacts &Fix) {
  if (Fix.Opening)
    Say(Out, "cannot open %s for writing: %s", Fix.ImageName, SystemError(Fix.Error));
  else
    Say(Out, "cannot write %s: %s", Fix.ImageName, SystemError(Fix.Error));
}

} // namespace

// Why is written only on a refusal. Out is filled part by part, so after a refusal it holds the
// parts read up to then and must not be used.
bool ParseLayout(const char *LayoutText, Layout &Out, Text &Why) {
  Out = Layout();
  const std::size_t Len = std::strlen(LayoutText);
  if (Len == 0 || Len > MaxLayoutText) {
    Clear(Why);
    Append(Why, Len ? "layout: longer than 1023 characters" : "layout: empty; write it ");
    if (!Len)
      Append(Why, LayoutForm);
    return false;
  }
  std::memcpy(Out.Text, LayoutText, Len + 1);
  bool SeenAt = false;
  std::size_t Start = 0;
  // Number counts the parts from 1 for the message. In sum=8000-FFFD,,at=FFFE part 2 is empty;
  // after a comma at the very end, Start equals Len, no further comma is found, and the last part
  // comes out empty as well.
  for (std::size_t Number = 1;; ++Number) {
    const void *Comma = std::memchr(Out.Text + Start, ',', Len - Start);
    const std::size_t End =
        Comma ? static_cast<std::size_t>(static_cast<const char *>(Comma) - Out.Text) : Len;
    const Part P = {Out.Text + Start, End - Start, Start};
    if (P.Len == 0) {
      Clear(Why);
      Append(Why, "layout: part ");
      AppendDecimal(Why, Number);
      Append(Why, " is empty (two commas, or a comma at an end)");
      return false;
    }
    if (!ParsePart(P, Out, SeenAt, Why))
      return false;
    if (!Comma)
      break;
    Start = End + 1;
  }
  // Judged only after the last part, so the parts can come in any order.
  if (Out.SumCount == 0 || !SeenAt) {
    Clear(Why);
    Append(Why, Out.SumCount == 0 ? "layout: no sum=A-B range; write it "
                                  : "layout: no at=ADDR for the word; write it ");
    Append(Why, LayoutForm);
    return false;
  }
  return true;
}

bool LayoutFits(const Layout &L, ulong OffSet, std::uint64_t ImageSize, Text &Why) {
  // The image holds the addresses from OffSet to OffSet + ImageSize - 1.
  const std::uint64_t Low = OffSet;
  // Worked out in 64 bits, so an image may reach past 0xFFFFFFFF. Offset 0x8000 and a size of
  // 0x8000 give 8000-FFFF. For an empty image the value has no meaning, and each use of it is
  // behind a test of ImageSize.
  const std::uint64_t High = Low + ImageSize - 1; // below Low when the image is empty
  const AddressRange *Outside = nullptr;
  std::uint64_t From = 0, To = 0;
  auto Judge = [&](const AddressRange &R) {
    // Of several parts that lie outside, the one typed first is reported, though the sums, the
    // skips and the word are judged in that order whatever their place in the text.
    if (Outside && Outside->PartAt < R.PartAt)
      return;
    if (ImageSize == 0 || R.First < Low) {
      // Only the piece outside is reported: 7F00-80FF against 8000-FFFF gives 7F00-7FFF. A range
      // that sticks out at both ends is reported for its lower piece alone.
      From = R.First;
      To = ImageSize == 0 ? R.Last : R.Last < Low ? R.Last : Low - 1;
    } else if (R.Last > High) {
      // A range that starts inside is reported from the first address past the image, and one
      // wholly above from its own start.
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
  if (!Outside)
    return true;
  Clear(Why);
  Append(Why, "layout: ");
  AppendPart(Why, L, *Outside);
  Append(Why, ": ");
  AppendAddress(Why, From);
  if (To != From) {
    Append(Why, "-");
    AppendAddress(Why, To);
  }
  Append(Why, To != From ? " lie outside the image, which " : " lies outside the image, which ");
  if (ImageSize == 0) {
    Append(Why, "is empty");
  } else {
    Append(Why, "holds ");
    AppendAddress(Why, Low);
    Append(Why, "-");
    AppendAddress(Why, High);
    Append(Why, " at offset ");
    AppendAddress(Why, OffSet);
  }
  return false;
}

// Address must not be below OffSet; LayoutFits makes sure of it for the layouts it accepts.
// Address 0xFFFE at offset 0x8000 is position 0x7FFE.
std::uint64_t PositionOf(ulong Address, ulong OffSet) { return Address - OffSet; }

// Expects a layout that LayoutFits has accepted for this offset. On false a read failed, and Facts
// may be filled in part.
bool ComputeSum(const Layout &L, ulong OffSet, const ByteSource &Source, SumFacts &Facts) {
  unsigned char Word[2] = {};
  if (!ReadByte(Source, PositionOf(L.Word.First, OffSet), Word[0]) ||
      !ReadByte(Source, PositionOf(L.Word.Last, OffSet), Word[1]))
    return false;
  Facts.Stored = WordOf(L, Word);

  // One place more than the skips, for the word itself. The word is left out of its own sum even
  // where a sum range covers it; otherwise writing the right value would change the sum it has to
  // match.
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
  // With neg the word is the two's complement of the sum's low 16 bits: 0x1234 gives 0xEDCC, and
  // the two add up to 0x10000.
  Facts.Computed = L.Negate ? static_cast<uint>(0x10000u - (Sum & 0xFFFFu)) : Facts.Sum;
  return true;
}

// The inverse of WordOf, and the two must agree on the order: 0x1234 is 12 34, or 34 12 with le.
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

void FormatCheck(Text &Out, bool Json, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  Clear(Out);
  if (!Json) {
    AppendCheckLine(Out, L, OffSet, Facts);
    return;
  }
  AppendJsonFacts(Out, L, OffSet, Facts);
  Append(Out, "}\n");
}

// Facts are those computed before the write: Stored is the old word and Computed the new one.
// Computed still holds afterwards, since the word is not part of its own sum.
void FormatFix(Text &Out, bool Json, const Layout &L, ulong OffSet, const SumFacts &Facts,
               const FixFacts &Fix) {
  Clear(Out);
  const bool Written = Fix.Outcome == FixOutcome::Written;
  // True for NotWritten and HalfWritten, the two outcomes that carry an error to report.
  const bool Failed = !Written && Fix.Outcome != FixOutcome::AlreadyRight;
  if (Json) {
    AppendJsonFacts(Out, L, OffSet, Facts);
    Append(Out, ",\"before\":");
    AppendDecimal(Out, Facts.Stored);
    Append(Out, ",\"after\":");
    // After half a write the word is neither the old nor the new one, so null says that it is not
    // known. If nothing was written, it is still Stored.
    if (Fix.Outcome == FixOutcome::HalfWritten)
      Append(Out, "null");
    else
      AppendDecimal(Out, Written ? Facts.Computed : Facts.Stored);
    Append(Out, Written ? ",\"written\":true" : ",\"written\":false");
    if (Failed) {
      Text Error;
      AppendWriteError(Error, Fix);
      Append(Out, ",\"error\":");
      AppendJsonString(Out, Error.Bytes, Error.Len);
    }
    Append(Out, "}\n");
    return;
  }
  AppendCheckLine(Out, L, OffSet, Facts);
  const unsigned long long At = Address(L.Word.First);
  // Built apart from Out, because Say reads it while it writes to Out.
  Text Error;
  switch (Fix.Outcome) {
  case FixOutcome::Written:
    Say(Out, "Fixed: the word at 0x%04llX was 0x%04X, is now 0x%04X.\n", At, Word(Facts.Stored),
        Word(Facts.Computed));
    break;
  case FixOutcome::AlreadyRight:
    Say(Out, "Nothing to fix: the word at 0x%04llX is 0x%04X already; nothing written.\n", At,
        Word(Facts.Stored));
    break;
  case FixOutcome::NotWritten:
    AppendWriteError(Error, Fix);
    Say(Out, "Not fixed: %s; the word is still 0x%04X.\n", Error.Bytes, Word(Facts.Stored));
    break;
  case FixOutcome::HalfWritten:
    AppendWriteError(Error, Fix);
    Say(Out, "Not fixed: %s; the word may be half written: check the image.\n", Error.Bytes);
    break;
  }
}

void FormatError(Text &Out, bool Json, const Text &Line) {
  // Line may be the same Text as Out, and Clear would then wipe it before it is used.
  Text Copy = Line;
  Clear(Out);
  if (!Json) {
    Append(Out, Copy.Bytes, Copy.Len);
    Append(Out, "\n");
    return;
  }
  Append(Out, "{\"error\":");
  AppendJsonString(Out, Copy.Bytes, Copy.Len);
  Append(Out, "}\n");
}

// Gives the line without its line end, which FormatError adds, as it does the JSON form. Argument
// may be null; only UnknownOption and TooMany show it.
void FormatUsage(Text &Out, UsageFault Fault, const char *Argument) {
  Clear(Out);
  Text Quoted;
  if (Argument)
    AppendQuoted(Quoted, Argument);
  switch (Fault) {
  case UsageFault::UnknownOption:
    Say(Out, "unknown option %s; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin",
        Quoted.Bytes);
    break;
  case UsageFault::NoLayout:
    Say(Out, "missing LAYOUT; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin");
    break;
  case UsageFault::NoOffSet:
    Say(Out, "missing 0xOffSet; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin");
    break;
  case UsageFault::NoImage:
    Say(Out, "missing image.bin; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin");
    break;
  case UsageFault::TooMany:
    Say(Out,
        "too many arguments, from %s; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet "
        "image.bin",
        Quoted.Bytes);
    break;
  }
}

void FormatCannotOpen(Text &Out, const char *Name, int Error) {
  Clear(Out);
  Say(Out, "cannot open %s: %s", Name, SystemError(Error));
}

void FormatClosedStream(Text &Out, const char *Name) {
  Clear(Out);
  Say(Out, "cannot open %s: it names a standard stream that was closed", Name);
}

void FormatNotAnImage(Text &Out, const char *Name, FileKind Kind) {
  Clear(Out);
  // There is no default: a kind without a case here would leave Out empty, so a new FileKind needs
  // its own line or a place in the last group.
  switch (Kind) {
  case FileKind::Folder:
    Say(Out, "refused: %s is a folder; the image must be a regular file", Name);
    break;
  case FileKind::Fifo:
    Say(Out, "refused: %s is a FIFO or pipe; the image must be a regular file", Name);
    break;
  case FileKind::CharacterDevice:
    Say(Out, "refused: %s is a character device; the image must be a regular file", Name);
    break;
  case FileKind::BlockDevice:
    Say(Out, "refused: %s is a block device; the image must be a regular file", Name);
    break;
  case FileKind::Socket:
    Say(Out, "refused: %s is a socket; the image must be a regular file", Name);
    break;
  case FileKind::Missing:
  case FileKind::Regular:
  case FileKind::Other:
    Say(Out, "refused: %s is not a regular file; the image must be a regular file", Name);
    break;
  }
}

void FormatCannotRead(Text &Out, const char *Name, int Error) {
  Clear(Out);
  Say(Out, "cannot read %s: %s", Name, SystemError(Error));
}

// Only words the refusal; the caller judges the size. Window is the length from the offset to
// 0xFFFF, 32,768 bytes for offset 0x8000.
void FormatNotCopies(Text &Out, const char *Name, std::uint64_t Size, std::uint64_t Window) {
  Clear(Out);
  Say(Out,
      "refused: %s is %llu bytes, not 1 to 16 copies of the %llu bytes from the offset to 0xFFFF",
      Name, static_cast<unsigned long long>(Size), static_cast<unsigned long long>(Window));
}

} // namespace tesvarn
