// The texts printed here are fixed, byte for byte, misspellings included:
// scripts read them (CONTRIBUTING.md, "What never changes").
#include "target.h"

#include <cstdio>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <unistd.h>
#endif

namespace tesvarn {

namespace {

[[noreturn]] void WriteFailed(PatchRun &Run) {
  std::printf("Error on File Write: %s\n", Run.fpio_bin.Name);
  EndRun(Run, 1);
}

// Writes Count bytes at position At of the image. Where the system writes at
// a position in one call, a run costs one call and the image is never moved.
bool WriteAt(ImageStream &Image, const unsigned char *Data, std::size_t Count, long long At) {
#if defined(__unix__) || defined(__APPLE__)
  const int Fd = fileno(Image.File);
  while (Count > 0) {
    const ssize_t Written = pwrite(Fd, Data, Count, static_cast<off_t>(At));
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written <= 0)
      return false;
    Data += Written;
    Count -= static_cast<std::size_t>(Written);
    At += Written;
  }
  return true;
#else
  // Records lie below 2^31 (PositionTarget), so At fits a long everywhere.
  return std::fseek(Image.File, static_cast<long>(At), SEEK_SET) == 0 &&
         std::fwrite(Data, 1, Count, Image.File) == Count;
#endif
}

bool PushOut(ImageStream &Image) {
  const std::size_t Held = Image.Held;
  Image.Held = 0;
  return Held == 0 || WriteAt(Image, Image.Hold, Held, Image.Pos - static_cast<long long>(Held));
}

// Pushes out the held run and moves the image to Position: the run's bytes
// go out before the image moves, and a failure to write them shows here, as
// the seek's. The first record moves the image itself: an image that cannot
// be positioned (a pipe, a terminal) fails before a byte reaches it.
void MoveTarget(PatchRun &Run, std::int32_t Position) {
  ImageStream &Image = Run.fpio_bin;
  if (!PushOut(Image) || Position < 0 ||
      (Image.Pos == NotPositioned &&
       std::fseek(Image.File, static_cast<long>(Position), SEEK_SET) != 0)) {
    std::printf("Error on File Seek: %ld\n", static_cast<long>(Position));
    EndRun(Run, 1);
  }
  Image.Pos = Position;
}

} // namespace

void PositionTarget(PatchRun &Run, ulong FileLoc) {
  if (Run.OffSet > FileLoc) {
    std::printf("Error: s19 address less then offset value:\n\n");
    std::printf("\tOffset:       0x%04lX\n", static_cast<unsigned long>(Run.OffSet));
    std::printf("\ts19 address:  0x%04lX\n", static_cast<unsigned long>(FileLoc));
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
    if (!PushOut(Image))
      WriteFailed(Run);
    if (N > sizeof Image.Hold) {
      if (!WriteAt(Image, Data, N, Image.Pos))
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
  const bool Written = PushOut(Image);
  const bool Closed = std::fclose(Image.File) == 0;
  Image.File = nullptr;
  if (!Written || !Closed)
    WriteFailed(Run);
}

void AbandonTarget(PatchRun &Run) {
  if (Run.fpio_bin.File)
    PushOut(Run.fpio_bin);
}

} // namespace tesvarn
