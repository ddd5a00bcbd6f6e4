// What the engine's units share: the overlay of the bytes the run wrote and
// what was seen of the files, for the findings and the undo file.
#ifndef TESVARN_ENGINE_H
#define TESVARN_ENGINE_H

#include "check.h"

#include <cstddef>
#include <cstdio>

namespace tesvarn {
namespace check {

// The written positions in order, from the first after OverlayRestart: the
// byte before the run (OrigKnown false when the image could not be read)
// and the byte written last.
void OverlayRestart();
bool OverlayNext(long long &Position, unsigned char &Orig, bool &OrigKnown, unsigned char &Now);

// The image before the run, and as the run leaves it; false when its bytes
// cannot be read (a FIFO, a device).
bool OriginalAt(long long Position, unsigned char *To, std::size_t Count);
bool OriginalByte(long long Position, unsigned char &Byte);
bool ResultAt(long long Position, unsigned char *To, std::size_t Count);

// The S-record file's bytes as the run read them, up to a Ctrl-Z.
struct PatchBytes {
  long long LineFeeds;
  long long LoneCrs;    // CRs not followed by LF
  long long JoiningCrs; // of them, those with more text after them
  long long BinaryAt;   // the first control byte other than TAB CR LF FF Ctrl-Z in the first 4 KiB
  unsigned char BinaryByte;
};
PatchBytes PatchBytesSeen();

// Where the run stopped reading the S-record file before its end (an S9
// line, a Ctrl-Z), and the S1 lines after that point, read from the rest of
// a regular file.
enum class StopKind { None, S9, CtrlZ };
constexpr std::size_t AfterEndShown = 5;
struct AfterEnd {
  StopKind How;
  std::size_t StopLine;
  long long StopByte; // of the Ctrl-Z
  std::size_t Count;  // S1 lines after it
  std::size_t Lines[AfterEndShown];
};
AfterEnd AfterEndSeen();

// The size of a regular file, or -1 for anything else (a pipe, a device).
long long RegularSize(std::FILE *File);

// The bytes to take at most Max of, with Left bytes left (none below 0).
inline std::size_t Clip(long long Left, std::size_t Max) {
  return Left <= 0 ? 0 : Left < static_cast<long long>(Max) ? static_cast<std::size_t>(Left) : Max;
}

// An argument as a shell word, quoted when it holds anything but the
// characters of plain names; an inclusive range of addresses, 0xFFF0-0xFFFF,
// or one address alone.
void AppendWord(Text &T, const char *Arg);
void AppendRange(Text &T, long long First, long long Last);

// Whether tesvarn's run completes with this offset in place of the one
// given, as the files are now: an offset offered is one it can run with.
bool RunsWith(const Options &O, std::uint32_t OffSet);

// The file of --expect, opened once the run and the S-record file's
// findings are done; null, with the usage error in R, when it cannot be.
std::FILE *OpenExpect(const Options &O, Report &R);

// The ranges, the findings and the undo file, once the run has ended.
void Analyse(Report &R, const Options &O, bool ImageReadable);

} // namespace check
} // namespace tesvarn

#endif
