// Positioning and writing the image file.
#ifndef TESVARN_TARGET_H
#define TESVARN_TARGET_H

#include "patchrun.h"

namespace tesvarn {

// Checks FileLoc against the offset and moves the image to FileLoc - OffSet.
void PositionTarget(PatchRun &Run, ulong FileLoc);

// Writes a record's data bytes from the current position on.
void WriteDataBytes(PatchRun &Run, const uchar *Data, uint Count);

// Pushes out the bytes still held and closes the image.
void CloseTarget(PatchRun &Run);

// Pushes out the bytes still held when a run fails; errors go unreported,
// as the run has failed already.
void AbandonTarget(PatchRun &Run);

} // namespace tesvarn

#endif
