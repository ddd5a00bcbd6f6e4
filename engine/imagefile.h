// The image file of tesvarn-sum at the system's edges: opening it without
// waiting on a FIFO or touching a device, reading it by blocks at a
// position, and writing the two bytes of the word in place, whole or not at
// all. The rest of the system's side (the standard streams, names and
// identities) is the tool's own, src/platform.h; these are apart because
// the run's files are streams that read in order and write all or nothing,
// where a sum reads at a position and a fix must know how far a write came.
#ifndef TESVARN_IMAGEFILE_H
#define TESVARN_IMAGEFILE_H

#include "checksum.h"
#include "patchrun.h"

#include <cstddef>
#include <cstdint>

namespace tesvarn {

struct ImageFile {
  int Fd = -1;
  const char *Name = nullptr;
  std::uint64_t Size = 0;
  bool Writable = false;
  int WriteError = 0; // why it could not be opened for writing, when asked
  int ReadError = 0;  // of the last read that failed; 0 when the file ended
  // The image is read a block at a time, whatever its size.
  unsigned char Block[ReadBlock] = {};
};

enum class OpenOutcome { Opened, CannotOpen, NotAnImage };

// Opens the regular file Name, for reading and writing when ForWriting
// (never creating or truncating it); when it cannot be written, for reading
// only, with the reason in WriteError. Anything but a regular file is
// refused before it is opened, so that a FIFO is not waited on and a device
// is not touched. On a failure, Error is the system's error number, or Kind
// what the file is.
OpenOutcome OpenImage(ImageFile &Image, const char *Name, bool ForWriting, int &Error,
                      FileKind &Kind);

// The image as the source of a sum.
ByteSource SourceOf(ImageFile &Image);

// Writes the Count bytes (1 or 2) of New at Position, over Old, and makes
// sure they reached the file. A write that stops after one byte puts Old
// back. Returns Written, or
// NotWritten with the image as it was, or HalfWritten when that is not
// certain; Error is then the system's error number.
FixOutcome WriteWord(const ImageFile &Image, std::uint64_t Position, const unsigned char New[2],
                     const unsigned char Old[2], std::size_t Count, int &Error);

// Closes the image; false (with Error) when the system reports that data
// written could not be kept.
bool CloseImage(ImageFile &Image, int &Error);

} // namespace tesvarn

#endif
