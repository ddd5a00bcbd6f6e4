#include "platform.h"
#include "tesvarn.h"

namespace {

// The run's state: in static storage, as its buffers would not fit a small
// stack; at namespace scope and constant-initialised, so that no guard of a
// function's static (and with it the C++ runtime) comes into the binary.
tesvarn::PatchRun Run;

} // namespace

int main(int argc, char *argv[]) {
  if (!tesvarn::PrepareProcess(Run.MendedStreams))
    return 1;
  return tesvarn::RunPatch(Run, argc, argv);
}
