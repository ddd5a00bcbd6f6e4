#include "tesvarn.h"

#include "s1record.h"
#include "target.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {

namespace {

constexpr std::int16_t ver = 2;
constexpr std::int16_t rev = 0;

constexpr char CtrlZ = 0x1A;
constexpr std::size_t MaxLine = sizeof PatchRun::Buf - 1;

const char *Arg(int argc, char *argv[], int N) { return N < argc ? argv[N] : nullptr; }

[[noreturn]] void CannotOpen(const char *Name) {
  std::printf("Can't open file: %s\r\n", Name ? Name : "(null)");
  std::printf("Enter as:\n\n\t tesvarn patch.s19 0xOffSet file2bepatched.bin\n\n");
  EndRun(1);
}

} // namespace

ReadStatus ReadLine(PatchRun &Run) {
  TextStream &In = Run.fpi;
  std::size_t Len = 0;
  while (Len < MaxLine) {
    if (In.Pos == In.End) {
      if (In.AtEnd)
        break;
      In.Pos = 0;
      In.End = std::fread(In.Block, 1, sizeof In.Block, In.File);
      if (In.End == 0) {
        if (std::ferror(In.File))
          return ReadStatus::Error;
        In.AtEnd = true;
        break;
      }
    }
    const char C = In.Block[In.Pos++];
    if (C == '\r')
      continue;
    if (C == CtrlZ) {
      In.AtEnd = true;
      In.Pos = In.End;
      break;
    }
    Run.Buf[Len++] = C;
    if (C == '\n')
      break;
  }
  Run.Buf[Len] = '\0';
  Run.BufLen = Len;
  return Len ? ReadStatus::Line : ReadStatus::End;
}

void StripLineEnd(char *Buf, std::size_t &Len) {
  if (Len > 0 && Buf[Len - 1] == '\n')
    Buf[--Len] = '\0';
}

int RunPatch(PatchRun &Run, int argc, char *argv[]) {
  std::printf("Tesvarn, v%d.%02d\n", ver, rev);
  std::printf("\nPatches an ECM bin from an assembler .S19 file\n\n");

  const char *OffSetArg = Arg(argc, argv, 2);
  Run.OffSet = static_cast<ulong>(StrToLong16(OffSetArg ? OffSetArg : ""));

  const char *PatchName = Arg(argc, argv, 1);
  Run.fpi.File = PatchName ? std::fopen(PatchName, "rb") : nullptr;
  if (!Run.fpi.File)
    CannotOpen(PatchName);
  // ReadLine reads in blocks of its own; the stream's buffer would only copy.
  std::setvbuf(Run.fpi.File, nullptr, _IONBF, 0);

  const char *ImageName = Arg(argc, argv, 3);
  // "r+b" never creates or truncates: the image must already be there.
  Run.fpio_bin.File = ImageName ? std::fopen(ImageName, "r+b") : nullptr;
  if (!Run.fpio_bin.File)
    CannotOpen(ImageName);
  Run.fpio_bin.Name = ImageName;
  std::setvbuf(Run.fpio_bin.File, nullptr, _IOFBF, 1 << 16);

  for (;;) {
    const ReadStatus Status = ReadLine(Run);
    if (Status == ReadStatus::End)
      break;
    if (Status == ReadStatus::Error) {
      std::printf("Error on File Read: %s\n", PatchName);
      EndRun(1);
    }
    if (std::strncmp(Run.Buf, "S9", 2) == 0)
      break;
    if (std::strncmp(Run.Buf, "S1", 2) != 0)
      continue;
    StripLineEnd(Run.Buf, Run.BufLen);
    ApplyS1Record(Run);
  }

  std::fclose(Run.fpi.File);
  Run.fpi.File = nullptr;
  CloseTarget(Run);
  std::printf("\nDone. . .\n");
  return 0;
}

} // namespace tesvarn
