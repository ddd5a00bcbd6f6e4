// State and helpers shared by the units of the patch run.
#ifndef TESVARN_PATCHRUN_H
#define TESVARN_PATCHRUN_H

#include "runio.h"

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

// The S-record file, read in binary by blocks; ReadLine (tesvarn.cpp)
// applies the DOS text rules to the bytes itself, so that every platform
// reads the same lines.
struct TextStream {
  std::FILE *File = nullptr;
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

// What the run tells a front end that shows it (the web page, the
// pre-flight check), one struct an event, so that a new fact changes no
// listener. Lines are counted from 1 by their LFs: the pieces of a line too
// long for the buffer share its number.
struct OffSetEvent {
  ulong OffSet;
  std::size_t Read; // characters of the offset's text read; 0 when no digit was
};
struct RecordEvent {
  ulong FileLoc;
  uint ByteCount;
  long long Position; // of the first data byte in the image
  const uchar *Data;  // the ByteCount bytes written
  std::size_t Line;
};
struct LineEvent {
  LineKind Kind;
  std::size_t Line;
  const char *Text; // the line as read, CRs dropped, its LF kept if it had one
  std::size_t Length;
};

// Each called, when set, once the run did what it names: a record once its
// checksum passed and its bytes went to the image. The command line sets
// none, and prints the same either way.
struct RunReport {
  void (*OffSetRead)(PatchRun &Run, const OffSetEvent &Event);
  void (*RecordApplied)(PatchRun &Run, const RecordEvent &Event);
  void (*LinePassedOver)(PatchRun &Run, const LineEvent &Event);
};

struct PatchRun {
  ulong OffSet = 0;
  TextStream fpi;
  ImageStream fpio_bin;
  char Buf[1024] = {};    // the current line, NUL-terminated
  std::size_t BufLen = 0; // characters read for it; a NUL byte counts
  std::size_t Line = 0;   // the number of the line in Buf
  bool LineEnded = true;  // the last piece read ended its line
  // The standard streams, bit N for descriptor N, that were closed at the
  // start and now stand on the null device (platform.cpp).
  unsigned MendedStreams = 0;
  // Until both files are open and known not to be standard output, what
  // the run prints is held here: printed into one of them, it would damage
  // it, and the run then ends with nothing printed.
  bool Holding = false;
  std::size_t HeldLen = 0;
  char Held[128] = {};
  const RunIO *IO = &SystemIO;
  // Called by EndRun in place of ending the process, for a test or a front
  // end that goes on after a failed run; it must not return. It is given the
  // run, so that a front end finds its state through Context.
  void (*EndHook)(PatchRun &Run, int Status) = nullptr;
  const RunReport *ReportHook = nullptr;
  // Whatever a front end that sets IO, EndHook or ReportHook needs.
  void *Context = nullptr;
};

// Prints on standard output through Run.IO, or holds it while Run.Holding.
[[gnu::format(printf, 2, 3)]] void Printf(PatchRun &Run, const char *Format, ...);

// Ends the run with Status, after pushing out the image bytes still held:
// the records applied before a failure stay applied. Ends the process
// unless Run.EndHook is set.
[[noreturn]] void EndRun(PatchRun &Run, int Status);

} // namespace tesvarn

#endif
