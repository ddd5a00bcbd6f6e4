// The texts written here are what scripts read from tesvarn-sum and its
// JSON: a change of one is a change of the tool's interface.
#include "sumtext.h"
#include "checksum.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {

namespace sumtext {

namespace {
constexpr std::size_t QuotedMax = 60; // characters of a quoted part shown
} // namespace

void Clear(Text &Out) {
  Out.Len = 0;
  Out.Bytes[0] = '\0';
}

void Append(Text &Out, const char *S, std::size_t Len) {
  const std::size_t Room = sizeof Out.Bytes - 1 - Out.Len;
  const std::size_t N = Len < Room ? Len : Room;
  std::memcpy(Out.Bytes + Out.Len, S, N);
  Out.Len += N;
  Out.Bytes[Out.Len] = '\0';
}

void Append(Text &Out, const char *S) { Append(Out, S, std::strlen(S)); }

void AppendNumber(Text &Out, const char *Format, unsigned long long Value) {
  char Digits[32];
  const int Len = std::snprintf(Digits, sizeof Digits, Format, Value);
  if (Len > 0)
    Append(Out, Digits, static_cast<std::size_t>(Len));
}

void AppendAddress(Text &Out, std::uint64_t Value) { AppendNumber(Out, "0x%04llX", Value); }
void AppendDecimal(Text &Out, std::uint64_t Value) { AppendNumber(Out, "%llu", Value); }

// So that a line shows what was typed whatever it holds.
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

void AppendPart(Text &Out, const Layout &L, const AddressRange &R) {
  AppendQuoted(Out, L.Text + R.PartAt, R.PartLen);
}

} // namespace sumtext

using namespace sumtext;

namespace {

// The length of the UTF-8 sequence at S (at most Len bytes), 0 when the
// bytes there are not one.
std::size_t Utf8Length(const unsigned char *S, std::size_t Len) {
  const unsigned C = S[0];
  std::size_t N = 0;
  unsigned Low = 0x80, High = 0xBF; // the second byte's bounds
  if (C >= 0xC2 && C <= 0xDF)
    N = 2;
  else if (C >= 0xE0 && C <= 0xEF) {
    N = 3;
    Low = C == 0xE0 ? 0xA0 : 0x80;
    High = C == 0xED ? 0x9F : 0xBF;
  } else if (C >= 0xF0 && C <= 0xF4) {
    N = 4;
    Low = C == 0xF0 ? 0x90 : 0x80;
    High = C == 0xF4 ? 0x8F : 0xBF;
  }
  if (N == 0 || N > Len || S[1] < Low || S[1] > High)
    return 0;
  for (std::size_t I = 2; I < N; ++I)
    if (S[I] < 0x80 || S[I] > 0xBF)
      return 0;
  return N;
}

// A JSON string. Text that is UTF-8 stays as it is; a byte that is not part
// of a UTF-8 character (a file name in another encoding) is written as the
// escape of U+DC00 plus its value, \udcHH, as tesvarn-check writes it and
// Python's surrogateescape reads it back: the name's bytes are kept, and
// never merged with the character of the same value.
void AppendJsonString(Text &Out, const char *S, std::size_t Len) {
  const auto *U = reinterpret_cast<const unsigned char *>(S);
  Append(Out, "\"");
  for (std::size_t I = 0; I < Len;) {
    const unsigned C = U[I];
    if (C == '"' || C == '\\') {
      Append(Out, "\\");
      Append(Out, S + I, 1);
      ++I;
    } else if (C >= 0x20 && C < 0x7F) {
      Append(Out, S + I, 1);
      ++I;
    } else if (const std::size_t N = C >= 0x80 ? Utf8Length(U + I, Len - I) : 0) {
      Append(Out, S + I, N);
      I += N;
    } else {
      AppendNumber(Out, C >= 0x80 ? "\\udc%02llx" : "\\u%04llX", C);
      ++I;
    }
  }
  Append(Out, "\"");
}

void AppendJsonString(Text &Out, const char *S) { AppendJsonString(Out, S, std::strlen(S)); }

void AppendSystemError(Text &Out, int Error) {
  Append(Out, Error ? std::strerror(Error) : "the file ended early");
}

// --- Reports -------------------------------------------------------------

// A value of the layout's width: a byte with bits=8, else a word.
void AppendValue(Text &Out, const Layout &L, uint Value) {
  AppendNumber(Out, L.Bytes8 ? "0x%02llX" : "0x%04llX", Value);
}

const char *Noun(const Layout &L) { return L.Bytes8 ? "byte" : "word"; }

void AppendPlace(Text &Out, const AddressRange &R, ulong OffSet) {
  Append(Out, " at ");
  AppendAddress(Out, R.First);
  Append(Out, " (image offset ");
  AppendAddress(Out, PositionOf(R.First, OffSet));
  Append(Out, ")");
}

void AppendCheckLine(Text &Out, const Layout &L, ulong OffSet, const SumFacts &Facts) {
  if (L.Fix) {
    Append(Out, "Sum ");
    AppendValue(Out, L, Facts.Computed);
    Append(Out, ", target ");
    AppendValue(Out, L, Facts.Stored);
    if (L.TargetAt)
      AppendPlace(Out, L.TargetWord, OffSet);
  } else {
    Append(Out, "Stored ");
    AppendValue(Out, L, Facts.Stored);
    AppendPlace(Out, L.Word, OffSet);
    Append(Out, ", computed ");
    AppendValue(Out, L, Facts.Computed);
  }
  Append(Out, Facts.Agree() ? ": the sum is right.\n" : ": the sum is wrong.\n");
}

void AppendField(Text &Out, const char *Name, std::uint64_t Value) {
  Append(Out, ",\"");
  Append(Out, Name);
  Append(Out, "\":");
  AppendDecimal(Out, Value);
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

// Why no correction word brings a 16-bit sum of bytes to its target.
void AppendUnsolvable(Text &Out, const Layout &L, const SumFacts &Facts) {
  Append(Out, "no value of the word at ");
  AppendAddress(Out, L.Word.First);
  Append(Out, " brings the sum to ");
  AppendValue(Out, L, Facts.Stored);
  Append(Out, " (its two bytes add at most 0x01FE)");
}

void AppendWriteError(Text &Out, const FixFacts &Fix) {
  Append(Out, Fix.Opening ? "cannot open " : "cannot write ");
  Append(Out, Fix.ImageName);
  Append(Out, Fix.Opening ? " for writing: " : ": ");
  AppendSystemError(Out, Fix.Error);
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
  uint Value = Facts.Held;
  Correction(L, Facts, Value);
  if (Json) {
    AppendJsonFacts(Out, L, OffSet, Facts);
    AppendField(Out, "before", Facts.Held);
    if (Fix.Outcome == FixOutcome::HalfWritten)
      Append(Out, ",\"after\":null");
    else
      AppendField(Out, "after", Written ? Value : Facts.Held);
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
    return;
  }
  AppendCheckLine(Out, L, OffSet, Facts);
  switch (Fix.Outcome) {
  case FixOutcome::Written:
  case FixOutcome::AlreadyRight:
    Append(Out, Written ? "Fixed: the " : "Nothing to fix: the ");
    Append(Out, Noun(L));
    Append(Out, " at ");
    AppendAddress(Out, L.Word.First);
    Append(Out, Written ? " was " : " is ");
    AppendValue(Out, L, Facts.Held);
    if (Written) {
      Append(Out, ", is now ");
      AppendValue(Out, L, Value);
    }
    Append(Out, Written ? ".\n" : " already; nothing written.\n");
    break;
  case FixOutcome::NotWritten:
  case FixOutcome::HalfWritten:
    Append(Out, "Not fixed: ");
    AppendWriteError(Out, Fix);
    if (Fix.Outcome == FixOutcome::NotWritten) {
      Append(Out, "; the ");
      Append(Out, Noun(L));
      Append(Out, " is still ");
      AppendValue(Out, L, Facts.Held);
      Append(Out, ".\n");
    } else {
      Append(Out, L.Bytes8 ? "; the byte may not be as written: check the image.\n"
                           : "; the word may be half written: check the image.\n");
    }
    break;
  case FixOutcome::Unsolvable:
    Append(Out, "Not fixed: ");
    AppendUnsolvable(Out, L, Facts);
    Append(Out, "; nothing written.\n");
    break;
  }
}

void FormatError(Text &Out, bool Json, const Text &Line) {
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

void FormatUsage(Text &Out, UsageFault Fault, const char *Argument) {
  Clear(Out);
  switch (Fault) {
  case UsageFault::UnknownOption:
    Append(Out, "unknown option ");
    AppendQuoted(Out, Argument);
    break;
  case UsageFault::NoLayout:
    Append(Out, "missing LAYOUT");
    break;
  case UsageFault::NoOffSet:
    Append(Out, "missing 0xOffSet");
    break;
  case UsageFault::NoImage:
    Append(Out, "missing image.bin");
    break;
  case UsageFault::TooMany:
    Append(Out, "too many arguments, from ");
    AppendQuoted(Out, Argument);
    break;
  }
  Append(Out, "; usage: tesvarn-sum [--fix] [--json] LAYOUT 0xOffSet image.bin");
}

void FormatCannotOpen(Text &Out, const char *Name, int Error) {
  Clear(Out);
  Append(Out, "cannot open ");
  Append(Out, Name);
  Append(Out, ": ");
  AppendSystemError(Out, Error);
}

void FormatClosedStream(Text &Out, const char *Name) {
  Clear(Out);
  Append(Out, "cannot open ");
  Append(Out, Name);
  Append(Out, ": it names a standard stream that was closed");
}

void FormatNotAnImage(Text &Out, const char *Name, FileKind Kind) {
  Clear(Out);
  Append(Out, "refused: ");
  Append(Out, Name);
  switch (Kind) {
  case FileKind::Folder:
    Append(Out, " is a folder");
    break;
  case FileKind::Fifo:
    Append(Out, " is a FIFO or pipe");
    break;
  case FileKind::CharacterDevice:
    Append(Out, " is a character device");
    break;
  case FileKind::BlockDevice:
    Append(Out, " is a block device");
    break;
  case FileKind::Socket:
    Append(Out, " is a socket");
    break;
  case FileKind::Other:
    Append(Out, " is not a regular file");
    break;
  }
  Append(Out, "; the image must be a regular file");
}

void FormatCannotRead(Text &Out, const char *Name, int Error) {
  Clear(Out);
  Append(Out, "cannot read ");
  Append(Out, Name);
  Append(Out, ": ");
  AppendSystemError(Out, Error);
}

} // namespace tesvarn
