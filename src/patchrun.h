// State and helpers shared by the units of the patch run.
#ifndef TESVARN_PATCHRUN_H
#define TESVARN_PATCHRUN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tesvarn {

using ulong = std::uint32_t;
using uint = std::uint16_t;
using uchar = std::uint8_t;

// The S-record file, read in binary in large blocks; ReadLine (tesvarn.cpp)
// applies the DOS text rules to the bytes itself, so that every platform
// reads the same lines.
struct TextStream {
  std::FILE *File = nullptr;
  std::size_t Pos = 0; // next unread byte of Block
  std::size_t End = 0; // bytes held in Block
  bool AtEnd = false;  // end of file or Ctrl-Z seen: nothing more to read
  bool Error = false;  // the last read failed
  char Block[1 << 16];
};

// The image. Bytes of consecutive records are held and written as one run,
// so that the image sees one seek and one write per run of records, not per
// record. The held bytes end at Pos, where the next byte written lands.
struct ImageStream {
  std::FILE *File = nullptr;
  const char *Name = nullptr;
  long long Pos = 0;
  std::size_t Held = 0;
  unsigned char Hold[1 << 16];
};

struct PatchRun {
  ulong OffSet = 0;
  TextStream fpi;
  ImageStream fpio_bin;
  char Buf[1024] = {};    // the current line, NUL-terminated
  std::size_t BufLen = 0; // characters read for it; a NUL byte counts
};

// Ends the process with Status, after pushing out the image bytes still held:
// the records applied before a failure stay applied.
[[noreturn]] void EndRun(PatchRun &Run, int Status);

} // namespace tesvarn

#endif
