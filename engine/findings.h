// What the findings' units share, and the findings, each function named
// for the id it raises: findings.cpp (the arguments and the S-record file)
// and written.cpp (the bytes the run writes), expect.cpp (--expect).
#ifndef TESVARN_FINDINGS_H
#define TESVARN_FINDINGS_H

#include "engine.h"

#include <cstddef>
#include <cstdint>

namespace tesvarn {
namespace check {

// The image is read by blocks of this size, whatever its size.
constexpr std::size_t Block = 4096;
// Lines, ranges and records named in a message before "and N more".
constexpr std::size_t Shown = 5;

Finding &Add(Report &R, const Options &O, FindingId Id);

// Addresses taken in rising order, gathered into ranges; the first Shown of
// them named in Names (" 0xC004-0xC006, 0xC010"), the others counted.
struct RangeList {
  long long First = -1, Last = -2;
  long long Bytes = 0;
  std::size_t Count = 0;
  Buffer Names;
};
void Take(RangeList &L, long long Address);
// Names the range taken last; once, after the last Take.
void Close(RangeList &L);
// The ranges not named: " and N more ranges", or nothing.
void AppendMore(Buffer &T, const RangeList &L);
// The tesvarn command with these arguments, the offset as given or another.
void Command(Buffer &T, const Options &O, const char *OffSet, const char *Patch = nullptr,
             const char *Image = nullptr);
// The offset that would be right, and the command with it, when tesvarn's
// run completes with it.
void Suggest(Engine &En, Finding &F, std::uint32_t OffSet);

void OffsetNoDigit(Engine &En, Report &R, const Options &O);
void OffsetNotAllRead(Report &R, const Options &O);
void OffsetUnlikely(Engine &En, Report &R, const Options &O);
void ImageGrows(const Engine &En, Report &R, const Options &O);
void NothingApplied(Report &R, const Options &O);
void RecordsNotS1(Report &R, const Options &O);
void RecordPassedOver(const Engine &En, Report &R, const Options &O);
void RecordsAfterEnd(Engine &En, Report &R, const Options &O);
void CrLineEnds(const Engine &En, Report &R, const Options &O);
void PatchIsBinary(const Engine &En, Report &R, const Options &O);
void ImageIsText(Engine &En, Report &R, const Options &O);

void ChangedRanges(Engine &En, Report &R);

// The image as equal copies (R.CopyCount), and the one the patch reaches.
void FindCopies(Engine &En, Report &R);
// --all-copies: the run's bytes written into each other copy as well;
// false when the overlay has no room for them.
bool PatchAllCopies(Engine &En, Report &R);
// The tesvarn-check command with the options as given (but --json, and
// with --all-copies but --undo), Flag (--all-copies, --undo-only-intact),
// and tesvarn's arguments (commands.cpp).
void CheckCommand(Buffer &T, const Options &O, const char *Flag);
// With --output: each finding's Whole (the tesvarn-check command of its
// tesvarn run) and WholeJob (the one command that does the whole job into
// the -o file, where there is one).
void WholeCommands(Report &R, const Options &O);

// Given an undo file of tesvarn-check as the S-record file: undo-stale and
// undo-not-applied, and with --undo-only-intact the bytes that a later
// patch changed left as they are (undo.cpp).
void UndoFindings(Engine &En, Report &R, const Options &O);
void AlreadyApplied(Engine &En, Report &R, const Options &O);
void StackedCopy(Report &R, const Options &O);
void Protected(const Engine &En, Report &R, const Options &O);
void OverwritesUsed(Engine &En, Report &R, const Options &O);
void ExpectDiffers(Engine &En, Report &R, const Options &O);

} // namespace check
} // namespace tesvarn

#endif
