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

// Lines named in a message before "and N more".
constexpr std::size_t LinesShown = 5;

// Lines counted whatever their number, the first LinesShown kept, each with
// its reason (Why) where there is one.
struct LineSet {
  std::size_t Count;
  std::size_t Lines[LinesShown];
  unsigned char Why[LinesShown];
};
void AddLine(LineSet &Set, std::size_t Line, unsigned char Why);

// Whether text that tesvarn passes over begins with an S1 record once what
// shows as nothing or as blanks before it is set aside: byte-order marks
// (Why bit 0), blanks, form feeds, no-break and other Unicode spaces (bit
// 1), and the case of its s (bit 2). CRs count as nothing: tesvarn drops
// them.
bool ReadsAsS1(const char *Text, std::size_t Length, unsigned char &Why);

// The S1 records that lines hold and tesvarn does not apply, as the run
// went: lines passed over that read as S1 records, and records that follow
// another on its line (Why bit 3); and the lines where a CR alone joins an
// S1 record to the line before it.
constexpr unsigned char AfterRecord = 8;
const LineSet &MissedRecords();
const LineSet &CrJoinedLines();

// The records applied that write into each range given with --protect
// (by CPU address) and into each --sum layout's stored word (by image
// position): counted, the first LinesShown with their addresses.
struct Writers {
  std::size_t Count;
  std::size_t Lines[LinesShown];
  long long First[LinesShown];
  long long Last[LinesShown];
};
const Writers &ProtectWriters(std::size_t Range);
const Writers &SumWordWriters(std::size_t Layout);

// The first record with data that lands past the image's end, or 0.
std::size_t FirstLineGrowing();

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

// The ranges, the findings and the undo file, once the run has ended.
void Analyse(Report &R, const Options &O, bool ImageReadable, std::FILE *Expect);

} // namespace check
} // namespace tesvarn

#endif
