// What the findings' units share, and the findings, each function named
// for the id it raises: findings.cpp (the arguments and the S-record file)
// and written.cpp (the bytes the run writes).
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
void AlreadyApplied(Engine &En, Report &R, const Options &O);
void StackedCopy(Engine &En, Report &R, const Options &O);
void Protected(const Engine &En, Report &R, const Options &O);
void OverwritesUsed(Report &R, const Options &O);
void ExpectDiffers(Engine &En, Report &R, const Options &O);

} // namespace check
} // namespace tesvarn

#endif
