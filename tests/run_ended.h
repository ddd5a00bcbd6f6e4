// The test side of ending a run: the library's EndHook throws RunEnded, so a
// failed run returns to the test with its exit status.
#ifndef TESVARN_TESTS_RUN_ENDED_H
#define TESVARN_TESTS_RUN_ENDED_H

#include "patchrun.h"

#include <memory>

struct RunEnded {
  int Status;
};

[[noreturn]] inline void ThrowRunEnded(tesvarn::PatchRun & /*Run*/, int Status) {
  throw RunEnded{Status};
}

// A fresh run that ends by throwing. Heap-allocated: its buffers are large.
inline std::unique_ptr<tesvarn::PatchRun> TestRun() {
  auto Run = std::make_unique<tesvarn::PatchRun>();
  Run->EndHook = ThrowRunEnded;
  return Run;
}

#endif
