// The run of tesvarn-sum: the command line, the image, the check or the fix.
#ifndef TESVARN_SUMRUN_H
#define TESVARN_SUMRUN_H

#include "checksum.h"
#include "imagefile.h"

namespace tesvarn {

struct SumRun {
  Layout TheLayout;
  ImageFile Image;
  Text Out;
  Text Line;
  // The standard streams, bit N for descriptor N, that were closed at the
  // start and now stand on the null device.
  unsigned MendedStreams = 0;
};

// The whole run over argv: 0 when the stored word agrees (after --fix: is
// right), 1 when it does not (could not be written), 2 when the command was
// used wrongly or the image cannot be read.
int RunSum(SumRun &Run, int argc, char *argv[]);

// The options of a run: --fix, --json, --all-copies.
struct SumMode {
  bool Fixing = false;
  bool Json = false;
  bool AllCopies = false;
};

// The same once the command line is read: Run.TheLayout checked (or with
// Fixing, fixed) on the image Name at OffSet, its lines printed, the same
// status. For a face that holds the layout read already (the page).
int RunLayout(SumRun &Run, const SumMode &Mode, ulong OffSet, const char *Name);

} // namespace tesvarn

#endif
