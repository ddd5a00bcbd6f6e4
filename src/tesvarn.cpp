// The texts printed here are fixed, byte for byte, misspellings included:
// scripts read them (CONTRIBUTING.md, "What never changes").
#include "tesvarn.h"

#include "s1record.h"
#include "target.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tesvarn {

namespace {

constexpr std::int16_t ver = 2;
constexpr std::int16_t rev = 0;

constexpr char CtrlZ = 0x1A;
constexpr std::size_t MaxLine = sizeof PatchRun::Buf - 1;

const char *Arg(int argc, char *argv[], int N) { return N < argc ? argv[N] : nullptr; }

void PrintHeld(PatchRun &Run) {
  const std::size_t Len = Run.HeldLen;
  Run.Holding = false;
  Run.HeldLen = 0;
  if (Len > 0)
    Printf(Run, "%.*s", static_cast<int>(Len), Run.Held);
}

// False when the text does not fit what is held: Printf then prints it at
// once, after what is held, so that the output stays in order.
bool Hold(PatchRun &Run, const char *Format, std::va_list Args) {
  const std::size_t Room = sizeof Run.Held - Run.HeldLen;
  // The analyser loses track of a va_list handed to a function.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int Len = std::vsnprintf(Run.Held + Run.HeldLen, Room, Format, Args);
  if (Len < 0 || static_cast<std::size_t>(Len) >= Room)
    return false;
  Run.HeldLen += static_cast<std::size_t>(Len);
  return true;
}

[[noreturn]] void CannotOpen(PatchRun &Run, const char *Name) {
  PrintHeld(Run);
  Printf(Run, "Can't open file: %s\r\n", Name ? Name : "(null)");
  Printf(Run, "Enter as:\n\n\t tesvarn patch.s19 0xOffSet file2bepatched.bin\n\n");
  EndRun(Run, 1);
}

// Standard output on one of the files: anything printed, the banner
// included, would land in it. The run ends with nothing printed.
[[noreturn]] void OutputOnAFile(PatchRun &Run) {
  Run.HeldLen = 0;
  Run.Holding = false;
  EndRun(Run, 1);
}

// Reads the next block. A Ctrl-Z ends the file, so the block is cut short
// there and nothing after it is read; so does a read error, and the bytes of
// the line it cut are not used.
bool Refill(PatchRun &Run) {
  TextStream &In = Run.fpi;
  In.Pos = In.End = 0;
  const std::ptrdiff_t Got = Run.IO->Read(Run, In.File, In.Block, sizeof In.Block);
  if (Got <= 0) {
    In.Error = Got < 0;
    In.AtEnd = true;
    return false;
  }
  In.End = static_cast<std::size_t>(Got);
  if (const void *Z = std::memchr(In.Block, CtrlZ, In.End)) {
    In.End = static_cast<std::size_t>(static_cast<const char *>(Z) - In.Block);
    In.AtEnd = true;
  }
  return In.End > 0;
}

LineKind KindOf(const char *Buf) {
  if (Buf[0] != 'S')
    return LineKind::NotS;
  switch (Buf[1]) {
  case '0':
    return LineKind::S0;
  case '2':
    return LineKind::S2;
  case '3':
    return LineKind::S3;
  case '5':
    return LineKind::S5;
  default:
    return LineKind::OtherS;
  }
}

} // namespace

// A printf of the run's own, so that every message reads as the printf
// call it is, and the compiler checks its arguments against the format.
void Printf(PatchRun &Run, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  std::va_list Args;
  va_start(Args, Format);
  const bool Held = Run.Holding && Hold(Run, Format, Args);
  va_end(Args);
  if (Held)
    return;
  // Only the banner is printed while the output is held: should more come,
  // it goes out in order, after what is held.
  PrintHeld(Run);
  va_start(Args, Format);
  Run.IO->Print(Run, Format, Args);
  va_end(Args);
}

[[noreturn]] void EndRun(PatchRun &Run, int Status) {
  PrintHeld(Run);
  AbandonTarget(Run);
  if (Run.EndHook)
    Run.EndHook(Run, Status);
  std::exit(Status);
}

ReadStatus ReadLine(PatchRun &Run) {
  TextStream &In = Run.fpi;
  std::size_t Len = 0;
  bool LineEnded = false;
  while (!LineEnded && Len < MaxLine) {
    if (In.Pos == In.End) {
      if (In.AtEnd || !Refill(Run))
        break;
    }
    // Take the bytes up to the LF, or as many as could still fit; dropped
    // CRs leave room for more on the next turn.
    const char *From = In.Block + In.Pos;
    std::size_t Take = std::min(In.End - In.Pos, MaxLine - Len);
    if (const void *Lf = std::memchr(From, '\n', Take)) {
      Take = static_cast<std::size_t>(static_cast<const char *>(Lf) - From) + 1;
      LineEnded = true;
    }
    In.Pos += Take;
    // Lines hold a CR only at their end, if at all: copy up to the first,
    // then go byte by byte.
    const void *Cr = std::memchr(From, '\r', Take);
    const std::size_t Plain =
        Cr ? static_cast<std::size_t>(static_cast<const char *>(Cr) - From) : Take;
    std::memcpy(Run.Buf + Len, From, Plain);
    Len += Plain;
    for (std::size_t I = Plain; I < Take; ++I)
      if (From[I] != '\r')
        Run.Buf[Len++] = From[I];
  }
  if (In.Error)
    return ReadStatus::Error;
  Run.Buf[Len] = '\0';
  Run.BufLen = Len;
  if (Len == 0)
    return ReadStatus::End;
  // A piece that goes on from a line too long for Buf keeps its number.
  if (Run.LineEnded)
    ++Run.Line;
  Run.LineEnded = LineEnded;
  return ReadStatus::Line;
}

void StripLineEnd(char *Buf, std::size_t &Len) {
  if (Len > 0 && Buf[Len - 1] == '\n')
    Buf[--Len] = '\0';
}

int RunPatch(PatchRun &Run, int argc, char *argv[]) {
  const RunIO &IO = *Run.IO;
  const char *PatchName = Arg(argc, argv, 1);
  const char *ImageName = Arg(argc, argv, 3);
  // Standard output on the image by its name: even when the S-record file
  // cannot be opened, what would be printed would land in the image.
  if (IO.OutputOnName(Run, ImageName))
    EndRun(Run, 1);
  Run.Holding = true;
  Printf(Run, "Tesvarn, v%d.%02d\n", ver, rev);
  Printf(Run, "\nPatches an ECM bin from an assembler .S19 file\n\n");

  const char *OffSetArg = Arg(argc, argv, 2);
  std::size_t OffSetRead = 0;
  Run.OffSet = static_cast<ulong>(StrToLong16(OffSetArg ? OffSetArg : "", &OffSetRead));
  if (Run.ReportHook)
    Run.ReportHook->OffSetRead(Run, OffSetEvent{Run.OffSet, OffSetRead});

  Run.fpi.File = PatchName ? IO.OpenPatch(Run, PatchName) : nullptr;
  if (!Run.fpi.File)
    CannotOpen(Run, PatchName);
  // The names are judged before the files are opened, and may point
  // elsewhere by then: what is open decides.
  if (IO.OutputOnFile(Run, Run.fpi.File))
    OutputOnAFile(Run);

  Run.fpio_bin.File = ImageName ? IO.OpenImage(Run, ImageName) : nullptr;
  if (Run.fpio_bin.File && IO.SameFile(Run, Run.fpi.File, Run.fpio_bin.File)) {
    // Patched from itself, the S-record file would be damaged, or never end
    // (a FIFO that the image's open keeps a writer of).
    IO.Close(Run, Run.fpio_bin.File);
    Run.fpio_bin.File = nullptr;
  }
  if (!Run.fpio_bin.File)
    CannotOpen(Run, ImageName);
  Run.fpio_bin.Name = ImageName;
  if (IO.OutputOnFile(Run, Run.fpio_bin.File))
    OutputOnAFile(Run);
  PrintHeld(Run);

  for (;;) {
    const ReadStatus Status = ReadLine(Run);
    if (Status == ReadStatus::End)
      break;
    if (Status == ReadStatus::Error) {
      Printf(Run, "Error on File Read: %s\n", PatchName);
      EndRun(Run, 1);
    }
    if (std::strncmp(Run.Buf, "S9", 2) == 0)
      break;
    if (std::strncmp(Run.Buf, "S1", 2) != 0) {
      if (Run.ReportHook)
        Run.ReportHook->LinePassedOver(Run,
                                       LineEvent{KindOf(Run.Buf), Run.Line, Run.Buf, Run.BufLen});
      continue;
    }
    StripLineEnd(Run.Buf, Run.BufLen);
    ApplyS1Record(Run);
  }

  IO.Close(Run, Run.fpi.File);
  Run.fpi.File = nullptr;
  CloseTarget(Run);
  Printf(Run, "\nDone. . .\n");
  return 0;
}

} // namespace tesvarn
