#include "target.h"
#include "tesvarn.h"

#include <cstdlib>

[[noreturn]] void tesvarn::EndRun(PatchRun &Run, int Status) {
  AbandonTarget(Run);
  std::exit(Status);
}

int main(int argc, char *argv[]) {
  tesvarn::PatchRun Run;
  return tesvarn::RunPatch(Run, argc, argv);
}
