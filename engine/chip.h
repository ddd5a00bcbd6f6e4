// EPROMs and their images: sizes written as a chip's name (27C256) or as
// KiB or kilobits, an image fitted to a chip's end, an image taken out of a
// chip read. tesvarn-chip is its command line (chip_main.cpp); tesvarn-diff
// shares the sizes' words and the opening of its inputs.
#ifndef TESVARN_CHIP_H
#define TESVARN_CHIP_H

#include "check.h"
#include "checksum.h"
#include "diff.h"
#include "imagefile.h"
#include "newfile.h"

#include <cstdint>

namespace tesvarn {

enum class SizeGiven { Chip, KiB, Kbit };
struct ChipSize {
  std::uint64_t Bytes = 0;
  SizeGiven How = SizeGiven::Chip;
};

// A chip's name (2716 to 27512 and 27010, with letters before and after
// the family's digits: 27C256, 27SF512, W27C512, AT29C256), or a size as
// 32K, 32KiB, 256Kbit or 256kbit. False for anything else.
bool ParseChipSize(const char *Text, ChipSize &Size);

// A size as every message names one: "32768 bytes, 32 KiB"; a chip's name
// or a size in kilobits also in kilobits first: "256 Kbit, 32768 bytes, 32
// KiB".
struct SizeWords {
  char Text[96];
};
SizeWords WordsOf(std::uint64_t Bytes);
SizeWords WordsOf(const ChipSize &Size);

// The chips by the names a face offers, one of each size, smallest first,
// a line each with its size in bytes: "27C16 2048".
void WriteChipNames(check::Buffer &Out);

// Opens a file to read as an image: a regular file only (a FIFO is not
// waited on, a device not touched). False with the one line that refuses
// it in Line, which names the file's Role ("the chip read") when it is no
// regular file. In chipfile.cpp, with ReadAt and Flush.
bool OpenInput(ImageFile &File, const char *Name, const char *Role, unsigned MendedStreams,
               Text &Line);

// Reads exactly Count bytes at Position. False when the file ends or a
// read fails (File.ReadError).
bool ReadAt(ImageFile &File, std::uint64_t Position, unsigned char *To, std::size_t Count);

// Writes what Out holds to standard output and empties it.
void Flush(check::Buffer &Out);

struct ChipRun {
  ImageFile In;
  diff::Buffers Work;
  NewFile Made;
  check::Buffer Out;
  // The standard streams, bit N for descriptor N, that were closed at the
  // start and now stand on the null device.
  unsigned MendedStreams = 0;
};

// The whole run over argv: 0 when the file was written (and, extracting,
// every block of the chip is equal to the one taken), 1 when it was
// written but blocks differ, 2 when refused.
int RunChip(ChipRun &Run, int argc, char *argv[]);

} // namespace tesvarn

#endif
