// What the engine's units share: the engine's state for one check (the
// files, the overlay of the bytes the run wrote, what was seen of the
// S-record file, the run itself), handed to each unit that works on it.
#ifndef TESVARN_ENGINE_H
#define TESVARN_ENGINE_H

#include "check.h"
#include "filekind.h"
#include "patchrun.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tesvarn {
namespace check {

// --- The overlay (overlay.cpp): the bytes the run writes, by pages ----------

constexpr std::size_t PageBytes = 256;
// Records reach positions within 64 KiB and 252 bytes of one another (a
// 16-bit address, or one of the 4-character fields' negative values, less
// one offset): a few hundred pages at most.
constexpr std::size_t PagePool = 640;
constexpr std::size_t Slots = 2048;

struct Page {
  long long Index;
  bool OrigKnown;
  unsigned char Orig[PageBytes]; // the image's bytes before the run; 0 past its end
  unsigned char Now[PageBytes];
  unsigned char Written[PageBytes / 8];
};

struct Overlay {
  Page Pages[PagePool];
  std::size_t PagesUsed;
  std::uint16_t Slot[Slots]; // a page's index in Pages, plus one; 0 for none
  bool PoolFull;
  // The pages in the order of their positions, for OverlayNext; a page made
  // during the walk (the undo file reads bytes that were not written) is
  // not in it.
  std::size_t Order[PagePool];
  std::size_t WalkCount;
  std::size_t WalkAt; // in Order
  std::size_t WalkByte;
};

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
// Why bit 3: a record that follows the one applied on its line.
constexpr unsigned char AfterRecord = 8;

// The records applied that write into a range: counted, the first
// LinesShown with their addresses (CPU addresses or image positions, as the
// range is given).
struct Writers {
  std::size_t Count;
  std::size_t Lines[LinesShown];
  long long First[LinesShown];
  long long Last[LinesShown];
};
struct Watch {
  bool ByPosition;
  long long First, Last;
  Writers Hits;
  Writers Standing; // of a --protect range: those --accept protected@A-B leaves
};

// The lines where a CR alone joins an S1 record to the line before it, as
// the scan of the bytes finds them: ahead of the run's hooks by up to a
// read block, so that OnRecord leaves those lines to cr-line-ends.
constexpr std::size_t CrPendingSlots = 64;

// The S-record file's bytes as the run read them, up to a Ctrl-Z.
struct PatchScan {
  bool CtrlZSeen;
  bool AfterCr;
  long long LineFeeds;
  long long LoneCrs;
  long long JoiningCrs; // lone CRs with more text after them
  long long Scanned;
  long long BinaryAt; // the first control byte in the first 4 KiB, or -1
  unsigned char BinaryByte;
  bool LineHasText; // other than blanks and CRs
  // After a CR alone, the start of the text it joins to its line.
  bool Joining;
  std::size_t JoinedLen;
  char Joined[16];
  std::size_t CrPending[CrPendingSlots];
  std::size_t CrPendingFirst, CrPendingCount;
  LineSet CrJoined;
};

// What the run's hooks gather of the records and lines, whatever their
// number: the S1 records that lines hold and tesvarn does not apply, the
// first record that grows the image, and the writers of each range given
// with --protect (by CPU address), then of each --sum word (by position).
struct RunFacts {
  LineSet Missed;
  std::size_t GrowsLine;
  List<Watch> Watches;
};

// A run of tesvarn's at another offset, for RunsWith: its own PatchRun, so
// that the check's run stays as it ended for the findings that read it.
struct TrialRun {
  PatchRun Run;
  std::jmp_buf End;
  int Status;
  std::FILE *Patch;
};

struct Engine {
  const Options *O;
  Report *R;
  std::jmp_buf End;
  int EndStatus;
  std::FILE *Patch;
  bool PatchRegular; // its bytes after the point where the run stopped may be read
  std::FILE *Image;
  std::FILE *Expect;
  FileKind ImageKind;
  bool ImageReadable; // its bytes can be read back: a regular file or a block device
  Overlay Written;
  PatchScan Seen;
  RunFacts Facts;
  PatchRun Run;
  TrialRun Trial;
  // What a wait for the FIFO of --expect says, made before the wait: the
  // signal handler only writes it.
  char WaitingNote[512];
  std::size_t WaitingLen;
};

// Sets the overlay empty, before the run.
void OverlayClear(Overlay &Ov);
// Records that the run wrote Byte at Position.
void OverlayWrite(Engine &En, long long Position, unsigned char Byte);

// A byte laid over the image after the run (a fixed checksum word), as the
// run's own are; false when the overlay has no room.
bool OverlayPut(Engine &En, long long Position, unsigned char Byte);

// The written positions in order, from the first after OverlayRestart: the
// byte before the run (OrigKnown false when the image could not be read)
// and the byte written last.
void OverlayRestart(Engine &En);
bool OverlayNext(Engine &En, long long &Position, unsigned char &Orig, bool &OrigKnown,
                 unsigned char &Now);

// The image before the run, and as the run leaves it; false when its bytes
// cannot be read (a FIFO, a device).
bool OriginalAt(Engine &En, long long Position, unsigned char *To, std::size_t Count);
bool OriginalByte(Engine &En, long long Position, unsigned char &Byte);
bool ResultAt(Engine &En, long long Position, unsigned char *To, std::size_t Count);

// --- The run's I/O and hooks (runio.cpp) -------------------------------------

extern const RunIO CheckIO;
extern const RunReport CheckHooks;
[[noreturn]] void OnEnd(PatchRun &Run, int Status);

// What the run read of the S-record file, for the findings.
struct PatchBytes {
  long long LineFeeds;
  long long LoneCrs;    // CRs not followed by LF
  long long JoiningCrs; // of them, those with more text after them
  long long BinaryAt;   // the first control byte other than TAB CR LF FF Ctrl-Z in the first 4 KiB
  unsigned char BinaryByte;
};
PatchBytes PatchBytesSeen(const Engine &En);
// Sets the scan and the facts empty, and the ranges watched, before the run.
void StartFacts(Engine &En);
// Once the run has ended: the text after a last CR is read.
void EndFacts(Engine &En);

// The engine a run of the check's works for (Run.Context).
inline Engine &Of(PatchRun &Run) { return *static_cast<Engine *>(Run.Context); }
// The image's seek, as tesvarn's: the trial run's too.
bool CheckSeek(PatchRun &Run, std::FILE *File, long long Position);

// --- The trial run (trialrun.cpp) -----------------------------------------------

// Whether tesvarn's run completes with this offset in place of the one
// given, as the files are now: an offset offered is one it can run with.
bool RunsWith(Engine &En, std::uint32_t OffSet);

// --- The run's orchestration (check.cpp) ---------------------------------------

// Opens the file of --expect into En.Expect, once the run and the S-record
// file's findings are done; false, with the usage error in R, when it
// cannot be.
bool OpenExpect(Engine &En);

// --- After the end (afterend.cpp) --------------------------------------------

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
AfterEnd AfterEndSeen(Engine &En);

// --- The findings (findings.cpp), and the undo file (undo.cpp) ----------------

// The ranges, the findings and the undo file, once the run has ended.
void Analyse(Engine &En);

// Writes the undo file of O.Undo, or puts the reason it was not in R.Usage.
void WriteUndo(Engine &En);

// --output (output.cpp): the name refused before the run (false, with the
// usage line or Silent set), and the file written once the findings are in.
bool CheckOutputName(const Options &O, Report &R);
void WriteOutput(Engine &En);

// With the image as equal copies (written.cpp): the offset that puts the
// records into copy Copy as the run puts them into its own (modulo 2^32:
// below 0 as tesvarn reads -8000), and the list of them, one per copy.
std::uint32_t CopyOffSet(const Report &R, long long Copy);
void AppendOffSets(Buffer &T, const Report &R);

// Whether --accept ID@A-B accepts Id at this CPU address (findings.cpp).
bool AcceptedAt(const Options &O, FindingId Id, long long Address);

// --- Shared by the units -------------------------------------------------------

// The bytes to take at most Max of, with Left bytes left (none below 0).
inline std::size_t Clip(long long Left, std::size_t Max) {
  return Left <= 0 ? 0 : Left < static_cast<long long>(Max) ? static_cast<std::size_t>(Left) : Max;
}

// An argument as a shell word, quoted when it holds anything but the
// characters of plain names; an inclusive range of addresses, 0xFFF0-0xFFFF,
// or one address alone.
void AppendWord(Buffer &T, const char *Arg);
void AppendRange(Buffer &T, long long First, long long Last);

} // namespace check
} // namespace tesvarn

#endif
