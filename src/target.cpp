#include "target.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {

namespace {

[[noreturn]] void WriteFailed(PatchRun &Run) {
  std::printf("Error on File Write: %s\n", Run.fpio_bin.Name);
  EndRun(Run, 1);
}

bool PushOut(ImageStream &Image) {
  const std::size_t Held = Image.Held;
  Image.Held = 0;
  return Held == 0 || std::fwrite(Image.Hold, 1, Held, Image.File) == Held;
}

} // namespace

void PositionTarget(PatchRun &Run, ulong FileLoc) {
  if (Run.OffSet > FileLoc) {
    std::printf("Error: s19 address less then offset value:\n\n");
    std::printf("\tOffset:       0x%04lX\n", static_cast<unsigned long>(Run.OffSet));
    std::printf("\ts19 address:  0x%04lX\n", static_cast<unsigned long>(FileLoc));
    EndRun(Run, 1);
  }
  ImageStream &Image = Run.fpio_bin;
  const auto Position = static_cast<std::int32_t>(FileLoc - Run.OffSet);
  if (Position == Image.Pos)
    return;
  // The held bytes go out before the image moves, and a failure to write
  // them shows here, as the seek's.
  if (!PushOut(Image) || Position < 0 ||
      std::fseek(Image.File, static_cast<long>(Position), SEEK_SET) != 0) {
    std::printf("Error on File Seek: %ld\n", static_cast<long>(Position));
    EndRun(Run, 1);
  }
  Image.Pos = Position;
}

void WriteDataBytes(PatchRun &Run, const uchar *Data, uint Count) {
  if (Count == 0)
    return;
  ImageStream &Image = Run.fpio_bin;
  if (Image.Held + Count > sizeof Image.Hold && !PushOut(Image))
    WriteFailed(Run);
  std::memcpy(Image.Hold + Image.Held, Data, Count);
  Image.Held += Count;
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
