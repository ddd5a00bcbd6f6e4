#include "platform.h"
#include "sumrun.h"

namespace {

// The run's state: in static storage, as its block would not fit a small
// stack; at namespace scope and constant-initialised, so that no guard of a
// function's static (and with it the C++ runtime) comes into the binary.
tesvarn::SumRun Run;

} // namespace

int main(int argc, char *argv[]) {
  // Closed standard streams on the null device, so that the image cannot
  // take their numbers; a write past a file-size limit (an image larger
  // than the limit) fails and is reported.
  if (!tesvarn::PrepareProcess(Run.MendedStreams))
    return 2;
  return tesvarn::RunSum(Run, argc, argv);
}
