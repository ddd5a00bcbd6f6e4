#include "sumrun.h"

#include <csignal>

namespace {

// The run's state: in static storage, as its block would not fit a small
// stack; at namespace scope and constant-initialised, so that no guard of a
// function's static (and with it the C++ runtime) comes into the binary.
tesvarn::SumRun Run;

} // namespace

int main(int argc, char *argv[]) {
  if (!tesvarn::MendStandardStreams(Run.MendedStreams))
    return 2;
#ifdef SIGXFSZ
  // An image larger than a file-size limit cannot take the word: the write
  // fails and is reported, in place of a silent death.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return tesvarn::RunSum(Run, argc, argv);
}
