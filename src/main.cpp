#include "tesvarn.h"

#include <cstdlib>

// exit() closes the streams, which pushes out image bytes still buffered.
[[noreturn]] void tesvarn::EndRun(int Status) { std::exit(Status); }

int main(int argc, char *argv[]) {
  tesvarn::PatchRun Run;
  return tesvarn::RunPatch(Run, argc, argv);
}
