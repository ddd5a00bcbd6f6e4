// The page's entry point, given tesvarn-check's arguments (options such as
// --accept ID and --sum LAYOUT, then `--` and tesvarn's three): first the
// check's engine on the two files, read only, whose report it writes into
// /report as the one JSON object of `tesvarn-check --json`, which page.js
// shows (its sums too); then tesvarn's own run on the
// same three arguments, as src/main.cpp starts it, which prints on standard
// output and patches the in-memory copy of the image that the page saves.
// When that run leaves a sum wrong, /fixed is a copy of the patched image
// on which tesvarn-sum's own run has fixed it (`tesvarn-sum --fix LAYOUT
// OFFSET IMAGE` for each such layout), the page's other Save. Built into the
// page's module only.
#include "check.h"
#include "sumcheck.h"
#include "sumrun.h"
#include "tesvarn.h"

#include <cstdio>
#include <new>

namespace {

// The runs' states: in static storage, as src/main.cpp and
// engine/sum_main.cpp keep them, but zeroed, their constructors run when
// they are needed. A PatchRun initialised at compile time, its few fields
// that are not zero among 130 KB of buffers, is the module's data, which the
// page carries as text unless the optimiser packs the zeros away; zeroed
// storage it never carries.
alignas(tesvarn::PatchRun) unsigned char RunStorage[sizeof(tesvarn::PatchRun)];
alignas(tesvarn::SumRun) unsigned char SumStorage[sizeof(tesvarn::SumRun)];

void WriteFile(const char *Name, const char *Data, std::size_t Len) {
  if (std::FILE *File = std::fopen(Name, "wb")) {
    std::fwrite(Data, 1, Len, File);
    std::fclose(File);
  }
}

bool Copy(const char *From, const char *To) {
  std::FILE *In = std::fopen(From, "rb");
  if (!In)
    return false;
  std::FILE *Out = std::fopen(To, "wb");
  bool Done = Out != nullptr;
  unsigned char Block[4096];
  while (Done) {
    const std::size_t Got = std::fread(Block, 1, sizeof Block, In);
    if (Got == 0)
      break;
    Done = std::fwrite(Block, 1, Got, Out) == Got;
  }
  Done = Done && !std::ferror(In);
  std::fclose(In);
  if (Out)
    Done = std::fclose(Out) == 0 && Done;
  return Done;
}

// tesvarn-sum's --fix on /fixed, for each layout that the patch leaves
// wrong; what it prints goes to /fixlog, apart from tesvarn's output. A sum
// already wrong before the patch (sum-wrong-before) is not fixed: the
// layout may not be this ECM's, and its word would go over code or data,
// such as the reset vector. Then no /fixed at all, so no Save says "sum
// fixed" of an image whose other sums were left as they were.
bool LeftWrong(const tesvarn::check::SumState &After) {
  return After.Known && After.Stored != After.Computed;
}
bool WrongBefore(const tesvarn::check::SumState &Before) {
  return !Before.Known || Before.Stored != Before.Computed;
}

void FixSums(const tesvarn::check::Report &R, char *OffSetText, const char *ImageName) {
  bool Wrong = false;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    if (WrongBefore(R.Sums.Items[I].Before))
      return;
    Wrong = Wrong || LeftWrong(R.Sums.Items[I].After);
  }
  // No /fixed without a sum to fix: the page offers its Save by it.
  if (!Wrong || !Copy(ImageName, "/fixed") || !std::freopen("/fixlog", "wb", stdout))
    return;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    if (!LeftWrong(R.Sums.Items[I].After))
      continue;
    char Name[] = "tesvarn-sum", Fix[] = "--fix", Fixed[] = "/fixed";
    char *SumArgs[5] = {Name, Fix, const_cast<char *>(R.Sums.Items[I].Layout), OffSetText, Fixed};
    tesvarn::SumRun &Run = *new (SumStorage) tesvarn::SumRun;
    tesvarn::RunSum(Run, 5, SumArgs);
    Run.~SumRun();
  }
  std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
  using namespace tesvarn::check;
  Options O;
  Report R;
  if (ParseOptions(argc, argv, O, R.Usage))
    Check(O, R);
  Buffer Out;
  WriteJson(O, R, Out);
  WriteFile("/report", Out.Data, Out.Len);
  Release(Out);
  Buffer Said;
  WriteVerdict(R, Said);
  WriteFile("/verdict", Said.Data, Said.Len);
  Release(Said);
  // A usage error (a wrong layout) is the run's one result.
  if (R.Usage.Len > 0) {
    Release(R);
    Release(O);
    return 2;
  }
  // tesvarn's argv: its name, then the arguments as given.
  char *Args[4] = {argv[0], nullptr, nullptr, nullptr};
  const int Count = O.ArgCount < 3 ? O.ArgCount : 3;
  for (int I = 0; I < Count; ++I)
    Args[I + 1] = O.Args[I];
  tesvarn::PatchRun &Run = *new (RunStorage) tesvarn::PatchRun;
  const int Status = tesvarn::RunPatch(Run, Count + 1, Args);
  if (Status == 0 && Count == 3)
    FixSums(R, Args[2], Args[3]);
  Release(R);
  Release(O);
  return Status;
}
