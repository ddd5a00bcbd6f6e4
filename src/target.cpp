// The texts printed here are fixed, byte for byte, misspellings included:
// scripts read them (CONTRIBUTING.md, "What never changes").
#include "target.h"

#include <cstring>

namespace tesvarn {

namespace {

[[noreturn]] void WriteFailed(PatchRun &Run) {
  Printf(Run, "Error on File Write: %s\n", Run.fpio_bin.Name);
  EndRun(Run, 1);
}

// Every write of the image goes through the run's I/O, so that a front end
// (the check) can keep the bytes aside in place of writing them.
bool WriteAt(PatchRun &Run, const unsigned char *Data, std::size_t Count, long long At) {
  return Run.IO->WriteAt(Run, Run.fpio_bin.File, Data, Count, At);
}

bool PushOut(PatchRun &Run) {
  ImageStream &Image = Run.fpio_bin;
  const std::size_t Held = Image.Held;
  Image.Held = 0;
  return Held == 0 || WriteAt(Run, Image.Hold, Held, Image.Pos - static_cast<long long>(Held));
}

// Pushes out the held run and moves the image to Position: the run's bytes
// go out before the image moves, and a failure to write them shows here, as
// the seek's. The first record moves the image itself: an image that cannot
// be positioned (a pipe, a terminal) fails before a byte reaches it.
void MoveTarget(PatchRun &Run, std::int32_t Position) {
  ImageStream &Image = Run.fpio_bin;
  if (!PushOut(Run) || Position < 0 ||
      (Image.Pos == NotPositioned && !Run.IO->Seek(Run, Image.File, Position))) {
    Printf(Run, "Error on File Seek: %ld\n", static_cast<long>(Position));
    EndRun(Run, 1);
  }
  Image.Pos = Position;
}

} // namespace

void PositionTarget(PatchRun &Run, ulong FileLoc) {
  if (Run.OffSet > FileLoc) {
    Printf(Run, "Error: s19 address less then offset value:\n\n");
    Printf(Run, "\tOffset:       0x%04lX\n", static_cast<unsigned long>(Run.OffSet));
    Printf(Run, "\ts19 address:  0x%04lX\n", static_cast<unsigned long>(FileLoc));
    EndRun(Run, 1);
  }
  const auto Position = static_cast<std::int32_t>(FileLoc - Run.OffSet);
  if (Position != Run.fpio_bin.Pos)
    MoveTarget(Run, Position);
}

void WriteDataBytes(PatchRun &Run, const uchar *Data, uint Count) {
  if (Count == 0)
    return;
  ImageStream &Image = Run.fpio_bin;
  const std::size_t N = Count; // the hold may be smaller than a record
  if (Image.Held + N > sizeof Image.Hold) {
    if (!PushOut(Run))
      WriteFailed(Run);
    if (N > sizeof Image.Hold) {
      if (!WriteAt(Run, Data, N, Image.Pos))
        WriteFailed(Run);
      Image.Pos += Count;
      return;
    }
  }
  std::memcpy(Image.Hold + Image.Held, Data, N);
  Image.Held += N;
  Image.Pos += Count;
}

void CloseTarget(PatchRun &Run) {
  ImageStream &Image = Run.fpio_bin;
  const bool Written = PushOut(Run);
  const bool Closed = Run.IO->Close(Run, Image.File);
  Image.File = nullptr;
  if (!Written || !Closed)
    WriteFailed(Run);
}

void AbandonTarget(PatchRun &Run) {
  if (Run.fpio_bin.File)
    PushOut(Run);
}

} // namespace tesvarn
