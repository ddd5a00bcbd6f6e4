// The texts written here are what scripts read from tesvarn-sum and its
// JSON: a change of one is a change of the tool's interface.
#include "sumtext.h"
#include "checksum.h"
#include "json.h"
#include "storage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tesvarn {

namespace sumtext {

namespace {
constexpr std::size_t QuotedMax = 60; // characters of a quoted part shown
// Each shown as \xHH at most, between quotes, with "..." and a NUL.
static_assert(QuotedMax * 4 + 2 + 3 + 1 <= sizeof(Quoted{}.Bytes), "a quoted part fits");
} // namespace

// Text's bytes are grown by check::Append, as a Buffer's are: handed over
// as one for the call and taken back.
template <typename Grow> void AsBuffer(Text &Out, Grow G) {
  check::Buffer B = {Out.Bytes, Out.Len, Out.Cap};
  G(B);
  Out.Bytes = B.Data;
  Out.Len = B.Len;
  Out.Cap = B.Cap;
}

void Clear(Text &Out) {
  Out.Len = 0;
  Out.Bytes[0] = '\0';
}

void Append(Text &Out, const char *S, std::size_t Len) {
  AsBuffer(Out, [&](check::Buffer &B) { check::Append(B, S, Len); });
}

void Append(Text &Out, const char *S) { Append(Out, S, std::strlen(S)); }

void AppendShown(Text &Out, const char *S, std::size_t Len) {
  AsBuffer(Out, [&](check::Buffer &B) { check::AppendShown(B, S, Len); });
}

void SayV(Text &Out, const char *Format, std::va_list Args) {
  // The analyser takes a va_list that Say or Refuse started for one never
  // started.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  AsBuffer(Out, [&](check::Buffer &B) { check::AppendV(B, Format, Args); });
}

void Say(Text &Out, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  std::va_list Args;
  va_start(Args, Format);
  SayV(Out, Format, Args);
  va_end(Args);
}

Quoted Quote(const char *S, std::size_t Len) {
  Quoted Q = {};
  std::size_t At = 0;
  Q.Bytes[At++] = '\'';
  for (std::size_t I = 0; I < Len && I < QuotedMax; ++I) {
    const auto C = static_cast<unsigned char>(S[I]);
    if (C >= 0x20 && C < 0x7F)
      Q.Bytes[At++] = static_cast<char>(C);
    else
      At += static_cast<std::size_t>(std::snprintf(Q.Bytes + At, 5, "\\x%02X", C));
  }
  if (Len > QuotedMax) {
    std::memcpy(Q.Bytes + At, "...", 3);
    At += 3;
  }
  Q.Bytes[At++] = '\'';
  Q.Bytes[At] = '\0';
  return Q;
}

Quoted Quote(const char *S) { return Quote(S, std::strlen(S)); }

Quoted Quote(const Layout &L, const AddressRange &R) { return Quote(L.Text + R.PartAt, R.PartLen); }

} // namespace sumtext

using namespace sumtext;

Text::Text() : Bytes(static_cast<char *>(std::malloc(64))), Cap(64) {
  if (!Bytes)
    std::abort(); // a line's worth of memory: nothing sensible is left to do
  Bytes[0] = '\0';
}

Text::~Text() { std::free(Bytes); }

Text::Text(const Text &Other) : Text() { Append(*this, Other.Bytes, Other.Len); }

Text ShownName(const char *Name) {
  Text Shown;
  AppendShown(Shown, Name, std::strlen(Name));
  return Shown;
}

Text &Text::operator=(const Text &Other) {
  if (this != &Other) {
    Clear(*this);
    Append(*this, Other.Bytes, Other.Len);
  }
  return *this;
}

namespace {

// A JSON string, as engine/json.cpp writes it for tesvarn-check too: a
// byte that is not part of a UTF-8 character (a file name in another
// encoding) is \udcHH, so that the name's bytes are kept, and never merged
// with the character of the same value.
void PutInText(void *Sink, const char *Bytes, std::size_t Len) {
  Append(*static_cast<Text *>(Sink), Bytes, Len);
}

void AppendJsonString(Text &Out, const char *S, std::size_t Len) {
  WriteJsonString(PutInText, &Out, S, Len);
}

void AppendJsonString(Text &Out, const char *S) { AppendJsonString(Out, S, std::strlen(S)); }

const char *SystemError(int Error) { return Error ? std::strerror(Error) : "the file ended early"; }

// --- Reports -------------------------------------------------------------

void AppendCheckLine(Text &Out, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  const int W = Digits(L);
  const unsigned Sum = Word(Facts.Computed), Stored = Word(Facts.Stored);
  const bool Right = Facts.Agree();
  const AddressRange &Place = L.Fix ? L.TargetWord : L.Word;
  const unsigned long long At = Address(Place.First);
  const unsigned long long Position = Address(PositionOf(Place.First, OffSet));
  if (!L.Fix)
    Say(Out,
        Right ? "Stored 0x%0*X at 0x%04llX (image offset 0x%04llX), computed 0x%0*X: the sum is "
                "right.\n"
              : "Stored 0x%0*X at 0x%04llX (image offset 0x%04llX), computed 0x%0*X: the sum is "
                "wrong.\n",
        W, Stored, At, Position, W, Sum);
  else if (L.TargetAt)
    Say(Out,
        Right
            ? "Sum 0x%0*X, target 0x%0*X at 0x%04llX (image offset 0x%04llX): the sum is right.\n"
            : "Sum 0x%0*X, target 0x%0*X at 0x%04llX (image offset 0x%04llX): the sum is wrong.\n",
        W, Sum, W, Stored, At, Position);
  else
    Say(Out,
        Right ? "Sum 0x%0*X, target 0x%0*X: the sum is right.\n"
              : "Sum 0x%0*X, target 0x%0*X: the sum is wrong.\n",
        W, Sum, W, Stored);
}

// A JSON field of a number; the layout's values, its addresses, a decimal.
void AppendField(Text &Out, const char *Name, std::uint64_t Number) {
  char Field[48];
  const int Len = std::snprintf(Field, sizeof Field, ",\"%s\":%llu", Name, Address(Number));
  if (Len > 0)
    Append(Out, Field, static_cast<std::size_t>(Len));
}

void AppendJsonFacts(Text &Out, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  Append(Out, "{\"layout\":");
  AppendJsonString(Out, L.Text);
  AppendField(Out, "offset", OffSet);
  AppendField(Out, L.Fix ? "fix" : "at", L.Word.First);
  AppendField(Out, "position", PositionOf(L.Word.First, OffSet));
  AppendField(Out, "sum", Facts.Sum);
  if (L.Fix) {
    AppendField(Out, "target", Facts.Stored);
    if (L.TargetAt) {
      AppendField(Out, "target_at", L.TargetWord.First);
      AppendField(Out, "target_position", PositionOf(L.TargetWord.First, OffSet));
    }
  } else {
    AppendField(Out, "stored", Facts.Stored);
    AppendField(Out, "computed", Facts.Computed);
  }
  Append(Out, Facts.Agree() ? ",\"agree\":true" : ",\"agree\":false");
}

// Why no correction word brings a 16-bit sum of bytes to its target: only
// such a sum has no solution, so its values are words.
void AppendUnsolvable(Text &Out, const Layout &L, const SumFacts &Facts) {
  Say(Out,
      "no value of the word at 0x%04llX brings the sum to 0x%04X (its two bytes add at most "
      "0x01FE)",
      Address(L.Word.First), Word(Facts.Stored));
}

void AppendWriteError(Text &Out, const FixFacts &Fix) {
  if (Fix.Opening)
    Say(Out, "cannot open %s for writing: %s", Fix.ImageName, SystemError(Fix.Error));
  else
    Say(Out, "cannot write %s: %s", Fix.ImageName, SystemError(Fix.Error));
}

// The line after the check's in a fix; Value the one written.
void AppendFixLine(Text &Out, const Layout &L, const SumFacts &Facts, const FixFacts &Fix,
                   unsigned Now) {
  const unsigned long long At = Address(L.Word.First);
  const unsigned Was = Word(Facts.Held);
  const bool Byte = L.Bytes8;
  Text Error;
  switch (Fix.Outcome) {
  case FixOutcome::Written:
    Say(Out,
        Byte ? "Fixed: the byte at 0x%04llX was 0x%02X, is now 0x%02X.\n"
             : "Fixed: the word at 0x%04llX was 0x%04X, is now 0x%04X.\n",
        At, Was, Now);
    break;
  case FixOutcome::AlreadyRight:
    Say(Out,
        Byte ? "Nothing to fix: the byte at 0x%04llX is 0x%02X already; nothing written.\n"
             : "Nothing to fix: the word at 0x%04llX is 0x%04X already; nothing written.\n",
        At, Was);
    break;
  case FixOutcome::NotWritten:
    AppendWriteError(Error, Fix);
    Say(Out,
        Byte ? "Not fixed: %s; the byte is still 0x%02X.\n"
             : "Not fixed: %s; the word is still 0x%04X.\n",
        ShownName(Error.Bytes).Bytes, Was);
    break;
  case FixOutcome::HalfWritten:
    AppendWriteError(Error, Fix);
    Say(Out,
        Byte ? "Not fixed: %s; the byte may not be as written: check the image.\n"
             : "Not fixed: %s; the word may be half written: check the image.\n",
        ShownName(Error.Bytes).Bytes);
    break;
  case FixOutcome::Unsolvable:
    AppendUnsolvable(Error, L, Facts);
    Say(Out, "Not fixed: %s; nothing written.\n", ShownName(Error.Bytes).Bytes);
    break;
  }
}

} // namespace

void FormatCheck(Text &Out, bool Json, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  Clear(Out);
  if (!Json) {
    AppendCheckLine(Out, L, OffSet, Facts);
    return;
  }
  AppendJsonFacts(Out, L, OffSet, Facts);
  Append(Out, "}\n");
}

void FormatFix(Text &Out, bool Json, const Layout &L, ulong OffSet, const SumFacts &Facts,
               const FixFacts &Fix) {
  Clear(Out);
  const bool Written = Fix.Outcome == FixOutcome::Written;
  const bool Failed = !Written && Fix.Outcome != FixOutcome::AlreadyRight;
  uint Now = Facts.Held;
  Correction(L, Facts, Now);
  if (!Json) {
    AppendCheckLine(Out, L, OffSet, Facts);
    AppendFixLine(Out, L, Facts, Fix, Word(Now));
    return;
  }
  AppendJsonFacts(Out, L, OffSet, Facts);
  AppendField(Out, "before", Facts.Held);
  if (Fix.Outcome == FixOutcome::HalfWritten)
    Append(Out, ",\"after\":null");
  else
    AppendField(Out, "after", Written ? Now : Facts.Held);
  Append(Out, Written ? ",\"written\":true" : ",\"written\":false");
  if (Failed) {
    Text Error;
    if (Fix.Outcome == FixOutcome::Unsolvable)
      AppendUnsolvable(Error, L, Facts);
    else
      AppendWriteError(Error, Fix);
    Append(Out, ",\"error\":");
    AppendJsonString(Out, Error.Bytes, Error.Len);
  }
  Append(Out, "}\n");
}

void FormatError(Text &Out, bool Json, const Text &Line) {
  Text Copy = Line;
  Clear(Out);
  if (!Json) {
    AppendShown(Out, Copy.Bytes, Copy.Len);
    Append(Out, "\n");
    return;
  }
  Append(Out, "{\"error\":");
  AppendJsonString(Out, Copy.Bytes, Copy.Len);
  Append(Out, "}\n");
}

void FormatUsage(Text &Out, UsageFault Fault, const char *Argument) {
  Clear(Out);
  const Quoted Q = Quote(Argument ? Argument : "");
  switch (Fault) {
  case UsageFault::UnknownOption:
    Say(Out, "unknown option %s; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin",
        Q.Bytes);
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
        Q.Bytes);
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

void FormatNotCopies(Text &Out, const char *Name, std::uint64_t Size, std::uint64_t Window) {
  Clear(Out);
  Say(Out,
      "refused: %s is %llu bytes, not 1 to 16 copies of the %llu bytes from the offset to 0xFFFF",
      Name, static_cast<unsigned long long>(Size), static_cast<unsigned long long>(Window));
}

} // namespace tesvarn
