// Every text printed here comes from checksum.cpp, where each face of the
// checksums takes its texts.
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

int Refuse(SumRun &Run, bool Json) {
  FormatError(Run.Out, Json, Run.Line);
  return Print(Run.Out, Misused);
}

int Fix(SumRun &Run, bool Json, ulong OffSet, const SumFacts &Facts) {
  const Layout &L = Run.TheLayout;
  FixFacts Fix;
  Fix.ImageName = Run.Image.Name;
  uint Value = 0;
  if (Facts.Agree()) {
    Fix.Outcome = FixOutcome::AlreadyRight;
  } else if (!Correction(L, Facts, Value)) {
    Fix.Outcome = FixOutcome::Unsolvable;
  } else if (!Run.Image.Writable) {
    Fix.Outcome = FixOutcome::NotWritten;
    Fix.Opening = true;
    Fix.Error = Run.Image.WriteError;
  } else {
    unsigned char New[2] = {}, Old[2] = {};
    WordBytes(L, Value, New);
    WordBytes(L, Facts.Held, Old);
    Fix.Outcome =
        WriteWord(Run.Image, PositionOf(L.Word.First, OffSet), New, Old, WordSize(L), Fix.Error);
  }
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

} // namespace

int RunSum(SumRun &Run, int argc, char *argv[]) {
  bool Fixing = false, Json = false;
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

  if (!ParseLayout(Args[0], Run.TheLayout, Run.Line))
    return Refuse(Run, Json);
  return RunLayout(Run, Fixing, Json, static_cast<ulong>(StrToLong16(Args[1])), ImageName);
}

int RunLayout(SumRun &Run, bool Fixing, bool Json, ulong OffSet, const char *ImageName) {
  const Layout &L = Run.TheLayout;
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
