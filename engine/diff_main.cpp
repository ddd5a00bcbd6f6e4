#include "diffrun.h"
#include "platform.h"

namespace {

// The run's state: in static storage, as its blocks would not fit a small
// stack; constant-initialised, so that no guard of a function's static
// (and with it the C++ runtime) comes into the binary.
tesvarn::DiffRun Run;

} // namespace

int main(int argc, char *argv[]) {
  // Closed standard streams on the null device, so that the patch file
  // cannot take their numbers.
  if (!tesvarn::PrepareProcess(Run.MendedStreams))
    return 2;
  return tesvarn::RunDiff(Run, argc, argv);
}
