// Every text printed here comes from checksum.cpp, where each face of the
// checksums takes its texts; the help alone, which no other face prints,
// is here.
#include "sumrun.h"

#include "platform.h"
#include "s1record.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {

namespace {

constexpr int Agree = 0, Disagree = 1, Misused = 2;

// A report that does not reach its reader (a full disk, a closed pipe) is
// no report: status 2, also after a fix that was written.
int Print(const Text &Out, int Status) {
  if (std::fwrite(Out.Bytes, 1, Out.Len, stdout) != Out.Len || std::fflush(stdout) != 0)
    return Misused;
  return Status;
}

// The reason must already stand in Run.Line; here it is only wrapped as text or JSON.
int Refuse(SumRun &Run, bool Json) {
  FormatError(Run.Out, Json, Run.Line);
  return Print(Run.Out, Misused);
}

// The word of one layout (in one copy) made right, if it is not: what came
// of it, as FormatFix reports it.
FixFacts FixWord(const SumRun &Run, ulong OffSet, const SumFacts &Facts) {
  const Layout &L = Run.TheLayout;
  FixFacts Done;
  Done.ImageName = Run.Image.Name;
  if (Facts.Agree()) {
    Done.Outcome = FixOutcome::AlreadyRight;
  } else if (!Run.Image.Writable) {
    Done.Outcome = FixOutcome::NotWritten;
    Done.Opening = true;
    Done.Error = Run.Image.WriteError;
  } else {
    unsigned char New[2] = {}, Old[2] = {};
    WordBytes(L, Facts.Computed, New);
    WordBytes(L, Facts.Stored, Old);
    Done.Outcome = WriteWord(Run.Image, PositionOf(L.Word.First, OffSet), New, Old, Done.Error);
  }
  return Done;
}

int Fix(SumRun &Run, bool Json, ulong OffSet, const SumFacts &Facts) {
  const Layout &L = Run.TheLayout;
  FixFacts Fix = FixWord(Run, OffSet, Facts);
  // Reported once the image is closed: a failure that only the close shows
  // is never reported as done.
  int CloseError = 0;
  if (!CloseImage(Run.Image, CloseError) && Fix.Outcome == FixOutcome::Written) {
    Fix.Outcome = FixOutcome::HalfWritten;
    Fix.Error = CloseError;
  }
  FormatFix(Run.Out, Json, L, OffSet, Facts, Fix);
  const bool Right = Fix.Outcome == FixOutcome::Written || Fix.Outcome == FixOutcome::AlreadyRight;
  return Print(Run.Out, Right ? Agree : Disagree);
}

// --all-copies: the image as copies of the window from OffSet to 0xFFFF,
// equal or not, each checked (and fixed) at the offset that puts its
// window there; one line for each.
constexpr std::uint64_t MaxCopies = 16;

int AllCopies(SumRun &Run, bool Fixing, bool Json, ulong OffSet) {
  const Layout &L = Run.TheLayout;
  const std::uint64_t Window = 0x10000u - std::uint64_t{OffSet};
  const std::uint64_t Size = Run.Image.Size;
  int Error = 0;
  const std::uint64_t Count = Size / Window;
  if (Size % Window != 0 || Count == 0 || Count > MaxCopies) {
    FormatNotCopies(Run.Line, Run.Image.Name, Size, Window);
    CloseImage(Run.Image, Error);
    return Refuse(Run, Json);
  }
  if (!LayoutFits(L, OffSet, Window, Run.Line)) {
    CloseImage(Run.Image, Error);
    return Refuse(Run, Json);
  }
  SumFacts Facts[MaxCopies];
  FixFacts Fixes[MaxCopies];
  bool Wrote = false;
  for (std::uint64_t C = 0; C < Count; ++C) {
    // Below 0 for the copies after the first, modulo 2^32 as positions are.
    const auto At = static_cast<ulong>(OffSet - C * Window);
    if (!ComputeSum(L, At, SourceOf(Run.Image), Facts[C])) {
      FormatCannotRead(Run.Line, Run.Image.Name, Run.Image.ReadError);
      CloseImage(Run.Image, Error);
      return Refuse(Run, Json);
    }
    if (Fixing)
      Fixes[C] = FixWord(Run, At, Facts[C]);
    Wrote = Wrote || Fixes[C].Outcome == FixOutcome::Written;
  }
  // Reported once the image is closed, as for one word.
  int CloseError = 0;
  const bool Closed = CloseImage(Run.Image, CloseError);
  int Status = Agree;
  bool Printed = true;
  for (std::uint64_t C = 0; C < Count; ++C) {
    const auto At = static_cast<ulong>(OffSet - C * Window);
    if (!Closed && Wrote && Fixes[C].Outcome == FixOutcome::Written) {
      Fixes[C].Outcome = FixOutcome::HalfWritten;
      Fixes[C].Error = CloseError;
    }
    if (Fixing)
      FormatFix(Run.Out, Json, L, At, Facts[C], Fixes[C]);
    else
      FormatCheck(Run.Out, Json, L, At, Facts[C]);
    Printed = Print(Run.Out, Agree) == Agree && Printed;
    const bool Right = Fixing ? Fixes[C].Outcome == FixOutcome::Written ||
                                    Fixes[C].Outcome == FixOutcome::AlreadyRight
                              : Facts[C].Agree();
    if (!Right)
      Status = Disagree;
  }
  return Printed ? Status : Misused;
}

const char HelpText[] =
    "usage: tesvarn-sum [--fix] [--json] [--] LAYOUT 0xOffSet image.bin\n"
    "\n"
    "Checks the checksum word of an ECM image; with --fix, writes the word that agrees.\n"
    "LAYOUT is sum=A-B[,sum=A-B...][,skip=A-B...],at=ADDR[,le][,neg], in CPU addresses.\n"
    "\n"
    "  --fix     write the two bytes of the word, in place, when it does not agree\n"
    "  --json    one JSON object in place of the lines\n"
    "  --all-copies  the image as copies of the bytes from the offset to 0xFFFF,\n"
    "            each checked (and fixed), one line for each\n"
    "  --help    print this help, and nothing else\n"
    "\n"
    "Exit status: 0 the word agrees (is fixed), 1 it does not, 2 usage or unreadable.\n"
    "See man tesvarn-sum.\n";

} // namespace

int RunSum(SumRun &Run, int argc, char *argv[]) {
  bool Fixing = false, Json = false, Help = false, Copies = false;
  const char *UnknownOption = nullptr;
  // Options come first, so that an offset such as -8000 is read as tesvarn
  // reads it.
  int First = 1;
  for (; First < argc; ++First) {
    const char *A = argv[First];
    if (std::strcmp(A, "--") == 0) {
      ++First;
      break;
    }
    if (A[0] != '-' || A[1] == '\0')
      break;
    if (std::strcmp(A, "--fix") == 0)
      Fixing = true;
    else if (std::strcmp(A, "--json") == 0)
      Json = true;
    else if (std::strcmp(A, "--help") == 0)
      Help = true;
    else if (std::strcmp(A, "--all-copies") == 0)
      Copies = true;
    else if (!UnknownOption)
      UnknownOption = A;
  }
  const int Given = argc - First;
  char **Args = argv + First;
  const char *ImageName = Given >= 3 ? Args[2] : nullptr;

  // Standard output on the image: nothing could be printed, a refusal
  // included, without writing into the image.
  if (ImageName && OutputOnName(ImageName))
    return Misused;
  if (Help) {
    std::fputs(HelpText, stdout);
    return Agree;
  }

  if (UnknownOption || Given != 3) {
    // Which argument is the image is not known: standard output on a file
    // that any of them names would take the refusal into it.
    for (int I = 0; I < Given; ++I)
      if (OutputOnName(Args[I]))
        return Misused;
    const UsageFault Missing[] = {UsageFault::NoLayout, UsageFault::NoOffSet, UsageFault::NoImage};
    if (UnknownOption)
      FormatUsage(Run.Line, UsageFault::UnknownOption, UnknownOption);
    else if (Given < 3)
      FormatUsage(Run.Line, Missing[Given], nullptr);
    else
      FormatUsage(Run.Line, UsageFault::TooMany, Args[3]);
    return Refuse(Run, Json);
  }

  Layout &L = Run.TheLayout;
  if (!ParseLayout(Args[0], L, Run.Line))
    return Refuse(Run, Json);
  const auto OffSet = static_cast<ulong>(StrToLong16(Args[1]));

  if (NamesMendedStream(Run.MendedStreams, ImageName)) {
    FormatClosedStream(Run.Line, ImageName);
    return Refuse(Run, Json);
  }
  int Error = 0;
  FileKind Kind = FileKind::Other;
  switch (OpenImage(Run.Image, ImageName, Fixing, Error, Kind)) {
  case OpenOutcome::Opened:
    break;
  case OpenOutcome::CannotOpen:
    FormatCannotOpen(Run.Line, ImageName, Error);
    return Refuse(Run, Json);
  case OpenOutcome::NotAnImage:
    FormatNotAnImage(Run.Line, ImageName, Kind);
    return Refuse(Run, Json);
  }

  if (Copies)
    return AllCopies(Run, Fixing, Json, OffSet);
  SumFacts Facts;
  bool Summed = LayoutFits(L, OffSet, Run.Image.Size, Run.Line);
  if (Summed && !ComputeSum(L, OffSet, SourceOf(Run.Image), Facts)) {
    FormatCannotRead(Run.Line, ImageName, Run.Image.ReadError);
    Summed = false;
  }
  if (!Summed) {
    CloseImage(Run.Image, Error);
    return Refuse(Run, Json);
  }
  if (Fixing)
    return Fix(Run, Json, OffSet, Facts);
  CloseImage(Run.Image, Error);
  FormatCheck(Run.Out, Json, L, OffSet, Facts);
  return Print(Run.Out, Facts.Agree() ? Agree : Disagree);
}

} // namespace tesvarn
