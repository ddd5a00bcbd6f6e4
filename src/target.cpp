#include "target.h"

#include <cstdio>

namespace tesvarn {

namespace {

[[noreturn]] void WriteFailed(const ImageStream &Image) {
  std::printf("Error on File Write: %s\n", Image.Name);
  EndRun(1);
}

} // namespace

void PositionTarget(PatchRun &Run, ulong FileLoc) {
  if (Run.OffSet > FileLoc) {
    std::printf("Error: s19 address less then offset value:\n\n");
    std::printf("\tOffset:       0x%04lX\n", static_cast<unsigned long>(Run.OffSet));
    std::printf("\ts19 address:  0x%04lX\n", static_cast<unsigned long>(FileLoc));
    EndRun(1);
  }
  ImageStream &Image = Run.fpio_bin;
  const auto Position = static_cast<std::int32_t>(FileLoc - Run.OffSet);
  // Seeking pushes out the buffer; a record that goes on where the last one
  // ended is written without it.
  if (Position == Image.Pos)
    return;
  if (Position < 0 || std::fseek(Image.File, static_cast<long>(Position), SEEK_SET) != 0) {
    std::printf("Error on File Seek: %ld\n", static_cast<long>(Position));
    EndRun(1);
  }
  Image.Pos = Position;
}

void WriteDataBytes(PatchRun &Run, const uchar *Data, uint Count) {
  ImageStream &Image = Run.fpio_bin;
  if (std::fwrite(Data, 1, Count, Image.File) != Count)
    WriteFailed(Image);
  Image.Pos += Count;
}

void CloseTarget(PatchRun &Run) {
  ImageStream &Image = Run.fpio_bin;
  const int Status = std::fclose(Image.File);
  Image.File = nullptr;
  if (Status != 0)
    WriteFailed(Image);
}

} // namespace tesvarn
