// The run of tesvarn-diff: the command line, the two images, the report as
// text or JSON, and the patch of --s19.
#ifndef TESVARN_DIFFRUN_H
#define TESVARN_DIFFRUN_H

#include "chip.h"
#include "diff.h"

namespace tesvarn {

struct DiffRun {
  ImageFile A;
  ImageFile B;
  diff::Buffers Work;
  NewFile Made;
  check::Buffer Out;
  // The standard streams, bit N for descriptor N, that were closed at the
  // start and now stand on the null device.
  unsigned MendedStreams = 0;
};

// The whole run over argv: 0 when the images are equal, 1 when they
// differ, 2 when the command was used wrongly, a file cannot be read, or
// the patch cannot be written.
int RunDiff(DiffRun &Run, int argc, char *argv[]);

} // namespace tesvarn

#endif
