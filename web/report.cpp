// The page's entry point, given tesvarn-check's arguments (options such as
// --accept ID, then `--` and tesvarn's three): first the check's engine on
// the two files, read only, whose report it writes into /report as the one
// JSON object of `tesvarn-check --json`, which page.js shows; then tesvarn's
// own run on the same three arguments, as src/main.cpp starts it, which
// prints on standard output and patches the in-memory copy of the image that
// the page saves. Built into the page's module only.
#include "check.h"
#include "tesvarn.h"

#include <cstdio>
#include <new>

namespace {

// The run's state: in static storage, as src/main.cpp keeps it, but zeroed,
// its constructor run at the start. A PatchRun initialised at compile time,
// its few fields that are not zero among 130 KB of buffers, is the module's
// data, which the page carries as text unless the optimiser packs the zeros
// away; zeroed storage it never carries.
alignas(tesvarn::PatchRun) unsigned char RunStorage[sizeof(tesvarn::PatchRun)];

} // namespace

int main(int argc, char *argv[]) {
  using namespace tesvarn::check;
  Options O;
  Report R;
  if (ParseOptions(argc, argv, O, R.Usage))
    Check(O, R);
  Text Out;
  WriteJson(O, R, Out);
  if (std::FILE *File = std::fopen("/report", "wb")) {
    std::fwrite(Out.Data, 1, Out.Len, File);
    std::fclose(File);
  }
  Release(Out);
  Release(R);
  // tesvarn's argv: its name, then the arguments as given.
  char *Args[4] = {argv[0], nullptr, nullptr, nullptr};
  const int Count = O.ArgCount < 3 ? O.ArgCount : 3;
  for (int I = 0; I < Count; ++I)
    Args[I + 1] = O.Args[I];
  Release(O);
  tesvarn::PatchRun &Run = *new (RunStorage) tesvarn::PatchRun;
  return tesvarn::RunPatch(Run, Count + 1, Args);
}
