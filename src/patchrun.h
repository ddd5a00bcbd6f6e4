// State and helpers shared by the units of the patch run.
#ifndef TESVARN_PATCHRUN_H
#define TESVARN_PATCHRUN_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The sizes of the read block and of the write hold are build parameters, so
// that a build with buffers of a few bytes can drive every case of the tests
// across their edges.
#ifndef TESVARN_READ_BLOCK
#define TESVARN_READ_BLOCK 65536
#endif
#ifndef TESVARN_WRITE_HOLD
#define TESVARN_WRITE_HOLD 65536
#endif

namespace tesvarn {

using ulong = std::uint32_t;
using uint = std::uint16_t;
using uchar = std::uint8_t;

constexpr std::size_t ReadBlock = TESVARN_READ_BLOCK;
constexpr std::size_t WriteHold = TESVARN_WRITE_HOLD;
static_assert(ReadBlock >= 1 && WriteHold >= 1, "buffers hold at least one byte");

// Takes at most Max bytes of File into To, asking the system once, so that
// the lines of a pipe or a terminal are handled as soon as they arrive.
// Returns the count taken, 0 at the end of the file, -1 on a read error.
using ReadFunction = std::ptrdiff_t (*)(std::FILE *File, char *To, std::size_t Max);
std::ptrdiff_t ReadSystem(std::FILE *File, char *To, std::size_t Max);

// The S-record file, read in binary by blocks; ReadLine (tesvarn.cpp)
// applies the DOS text rules to the bytes itself, so that every platform
// reads the same lines.
struct TextStream {
  std::FILE *File = nullptr;
  ReadFunction Read = ReadSystem;
  std::size_t Pos = 0; // next unread byte of Block
  std::size_t End = 0; // bytes held in Block
  bool AtEnd = false;  // end of file, Ctrl-Z or a read error seen: nothing more to read
  bool Error = false;  // a read failed
  char Block[ReadBlock] = {};
};

// The image. Bytes of consecutive records are held and written as one run,
// so that the image sees one write per run of records, not per record. The
// held bytes end at Pos, where the next byte written lands.
constexpr long long NotPositioned = INT64_MIN; // below every position a record names
struct ImageStream {
  std::FILE *File = nullptr;
  const char *Name = nullptr;
  long long Pos = NotPositioned;
  std::size_t Held = 0;
  unsigned char Hold[WriteHold] = {};
};

// The kinds of line that the run passes over.
enum class LineKind { S0, S2, S3, S5, OtherS, NotS };

// Told what the run does, for a front end that shows it (the web page): the
// offset as read, with the count of characters of its text read (0 when no
// digit was); each record once its checksum passed and its bytes went to the
// image, with the image position of its first byte; each line passed over.
// The command line sets none, and prints the same either way.
struct RunReport {
  void (*OffSetRead)(ulong OffSet, std::size_t Read);
  void (*RecordApplied)(ulong FileLoc, uint ByteCount, long long Position);
  void (*LinePassedOver)(LineKind Kind);
};

struct PatchRun {
  ulong OffSet = 0;
  TextStream fpi;
  ImageStream fpio_bin;
  char Buf[1024] = {};    // the current line, NUL-terminated
  std::size_t BufLen = 0; // characters read for it; a NUL byte counts
  // The standard streams, bit N for descriptor N, that were closed at the
  // start and now stand on the null device (main.cpp).
  unsigned MendedStreams = 0;
  // Called by EndRun in place of ending the process, for a test or a fuzzer
  // that goes on after a failed run; it must not return.
  void (*EndHook)(int Status) = nullptr;
  const RunReport *ReportHook = nullptr;
};

// Ends the run with Status, after pushing out the image bytes still held:
// the records applied before a failure stay applied. Ends the process
// unless Run.EndHook is set.
[[noreturn]] void EndRun(PatchRun &Run, int Status);

} // namespace tesvarn

#endif
