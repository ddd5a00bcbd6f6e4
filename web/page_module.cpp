// The page's entry point, given tesvarn-check's arguments (options such as
// --accept=ID and --sum=LAYOUT, -o with the name the page saves the image
// under, then `--` and tesvarn's three): first the check's engine on the
// two files, read only, whose report it writes into /report as the one
// JSON object of `tesvarn-check --json`, which page.js shows, its verdict
// line into /verdict and the lines of its sums into /sums (tesvarn-sum's,
// whatever the layout); then the Saves, each the file that `tesvarn-check
// -o` writes with the findings that stand accepted; then tesvarn's own run
// on the same three arguments, as src/main.cpp starts it, which prints on
// standard output. Given "tesvarn-chip" or "tesvarn-diff" first, that
// command's run instead. Built into the page's module only.
#include "check.h"
#include "chip.h"
#include "diffrun.h"
#include "sumcheck.h"
#include "tesvarn.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The runs' states: in static storage, as src/main.cpp and
// engine/sum_main.cpp keep them, but zeroed, their constructors run when
// they are needed. A PatchRun initialised at compile time, its few fields
// that are not zero among 130 KB of buffers, is the module's data, which the
// page carries as text unless the optimiser packs the zeros away; zeroed
// storage it never carries.
alignas(tesvarn::PatchRun) unsigned char RunStorage[sizeof(tesvarn::PatchRun)];
alignas(tesvarn::ChipRun) unsigned char ChipStorage[sizeof(tesvarn::ChipRun)];
alignas(tesvarn::DiffRun) unsigned char DiffStorage[sizeof(tesvarn::DiffRun)];

void WriteFile(const char *Name, const char *Data, std::size_t Len) {
  if (std::FILE *File = std::fopen(Name, "wb")) {
    std::fwrite(Data, 1, Len, File);
    std::fclose(File);
  }
}

// The Saves, each the file `tesvarn-check -o` writes for these inputs and
// options with the findings that stand accepted: /patched without the
// layouts (every copy with --all-copies), with the undo file /undo.s19
// beside it; /fixed with them, kept only when a sum was fixed in it and
// every layout is right there (a sum wrong before the patch is not fixed,
// and no Save says "sum fixed" of such an image). The words given are the
// check's options as the page passes them, each as --name=value.
bool Starts(const char *Word, const char *Prefix) {
  return std::strncmp(Word, Prefix, std::strlen(Prefix)) == 0;
}

struct Save {
  bool Written = false;
  bool SumsRight = true;
  bool SumFixed = false;
};

// What the check's -o file holds of the sums.
Save SavedBy(const tesvarn::check::Report &R) {
  Save S;
  S.Written = R.OutputWritten;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const tesvarn::check::SumResult &Sum = R.Sums.Items[I];
    S.SumFixed = S.SumFixed || Sum.Fixed;
    S.SumsRight =
        S.SumsRight && (Sum.Fixed || (Sum.After.Known && Sum.After.Stored == Sum.After.Computed));
  }
  return S;
}

// One run of the check that writes To: the options as given, without the
// layouts unless WithSums, then --accept for each id in Accept, -o To and,
// with Undo, --undo=Undo.
Save SaveRun(const tesvarn::check::Options &Given, bool WithSums, std::uint32_t Accept,
             const char *To, const char *Undo) {
  using namespace tesvarn::check;
  // Every word given, and the ones added: --accept for each id, -o,
  // --undo, "--", tesvarn's three and the end.
  const std::size_t Room = static_cast<std::size_t>(Given.OptionWords) + FindingCount + 8;
  char **Words = static_cast<char **>(std::malloc(Room * sizeof(char *)));
  if (!Words)
    return Save();
  int Count = 0;
  Words[Count++] = Given.Argv[0];
  Buffer Owned[FindingCount + 2];
  for (int I = 1; I <= Given.OptionWords; ++I) {
    const char *W = Given.Argv[I];
    // The options end at "--", which OptionWords counts.
    if (std::strcmp(W, "--") == 0 || Starts(W, "--output=") || Starts(W, "--undo=") ||
        (!WithSums && Starts(W, "--sum=")))
      continue;
    Words[Count++] = Given.Argv[I];
  }
  std::size_t Made = 0;
  for (unsigned Id = 0; Id < FindingCount; ++Id)
    if (Accept & (1u << Id)) {
      Appendf(Owned[Made], "--accept=%s", IdOf(static_cast<FindingId>(Id)));
      Words[Count++] = Owned[Made++].Data;
    }
  Appendf(Owned[Made], "--output=%s", To);
  Words[Count++] = Owned[Made++].Data;
  if (Undo) {
    Appendf(Owned[Made], "--undo=%s", Undo);
    Words[Count++] = Owned[Made++].Data;
  }
  Words[Count++] = const_cast<char *>("--");
  for (int I = 0; I < Given.ArgCount && I < 3; ++I)
    Words[Count++] = Given.Args[I];
  Words[Count] = nullptr;
  Options O;
  Report R;
  if (ParseOptions(Count, Words, O, R.Usage))
    Check(O, R);
  const Save S = SavedBy(R);
  Release(R);
  Release(O);
  for (Buffer &B : Owned)
    Release(B);
  std::free(Words);
  return S;
}

// The count of findings that stand on the Save of Kind, for its words.
void Standing(const char *Kind, unsigned Count) {
  char Name[32];
  std::snprintf(Name, sizeof Name, "/standing-%s", Kind);
  char Said[16];
  const int Len = std::snprintf(Said, sizeof Said, "%u", Count);
  WriteFile(Name, Said, static_cast<std::size_t>(Len));
}

// What stands on each Save, from the report's run, which had -o: there,
// on the sum-fixed Save; on the plain one, which is tesvarn's own result,
// sum-wrong too, which only the fixed word mends. Ids: bit N for
// FindingId N, those that stand on either.
std::uint32_t CountStanding(const tesvarn::check::Report &R) {
  using tesvarn::check::FindingId;
  std::uint32_t Stood = 0;
  unsigned OnFixed = 0, OnPlain = 0;
  for (std::size_t I = 0; I < R.Findings.Count; ++I) {
    const tesvarn::check::Finding &F = R.Findings.Items[I];
    if (F.Accepted)
      continue;
    OnFixed += F.Resolved ? 0 : 1;
    const bool OnPlainToo = !F.Resolved || F.Id == FindingId::SumWrong;
    OnPlain += OnPlainToo ? 1 : 0;
    Stood |= OnPlainToo ? 1u << static_cast<unsigned>(F.Id) : 0;
  }
  Standing("patched", OnPlain);
  Standing("fixed", OnFixed);
  return Stood;
}

// The verdict on tesvarn's own run, as tesvarn-check gives it without -o:
// a sum that -o would fix is still wrong there.
void WriteRunVerdict(tesvarn::check::Report &R, tesvarn::check::Buffer &Out) {
  using tesvarn::check::FindingId;
  bool Fixed[64] = {};
  for (std::size_t I = 0; I < R.Findings.Count && I < 64; ++I) {
    tesvarn::check::Finding &F = R.Findings.Items[I];
    Fixed[I] = F.Id == FindingId::SumWrong && F.Resolved;
    F.Resolved = F.Resolved && !Fixed[I];
  }
  WriteVerdict(R, Out);
  for (std::size_t I = 0; I < R.Findings.Count && I < 64; ++I)
    R.Findings.Items[I].Resolved = R.Findings.Items[I].Resolved || Fixed[I];
}

// The Saves. Every Save accepts what stands (Stood). The report's own -o
// file, written when nothing stood, is one of the Saves as it is.
void MakeSaves(const tesvarn::check::Options &O, const tesvarn::check::Report &R,
               std::uint32_t Stood) {
  const Save Given = SavedBy(R);
  if (Given.Written && !Given.SumFixed) {
    std::rename(O.Output, "/patched");
    if (O.Undo && R.UndoWritten)
      std::rename(O.Undo, "/undo.s19");
    return;
  }
  SaveRun(O, false, Stood, "/patched", O.AllCopies ? nullptr : "/undo.s19");
  if (O.Sums.Count == 0)
    return;
  if (Given.Written) {
    if (Given.SumsRight)
      std::rename(O.Output, "/fixed");
    return;
  }
  const Save Fixed = SaveRun(O, true, Stood, "/fixed", nullptr);
  if (Fixed.Written && (!Fixed.SumFixed || !Fixed.SumsRight))
    std::remove("/fixed");
}

} // namespace

int main(int argc, char *argv[]) {
  using namespace tesvarn::check;
  // tesvarn-chip's and tesvarn-diff's runs, for the Save for a chip, a
  // block taken out of a chip read and the compare.
  if (argc > 1 && std::strcmp(argv[1], "tesvarn-chip") == 0)
    return tesvarn::RunChip(*new (ChipStorage) tesvarn::ChipRun, argc - 1, argv + 1);
  if (argc > 1 && std::strcmp(argv[1], "tesvarn-diff") == 0)
    return tesvarn::RunDiff(*new (DiffStorage) tesvarn::DiffRun, argc - 1, argv + 1);
  Options O;
  Report R;
  if (ParseOptions(argc, argv, O, R.Usage))
    Check(O, R);
  Buffer Out;
  WriteJson(O, R, Out);
  WriteFile("/report", Out.Data, Out.Len);
  Release(Out);
  const std::uint32_t Stood = CountStanding(R);
  Buffer Said;
  WriteRunVerdict(R, Said);
  WriteFile("/verdict", Said.Data, Said.Len);
  Release(Said);
  // The sums' lines in the engine's words, whatever the layout's kind.
  Buffer Sums;
  WriteSumLines(R, O.Sums.Items, Sums);
  WriteFile("/sums", Sums.Data, Sums.Len);
  Release(Sums);
  Buffer Chips;
  tesvarn::WriteChipNames(Chips);
  WriteFile("/chips", Chips.Data, Chips.Len);
  Release(Chips);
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
  const bool Applied = R.Status == 0 && R.Written > 0;
  if (Applied)
    MakeSaves(O, R, Stood);
  // What the report's run wrote and no Save took.
  if (O.Output)
    std::remove(O.Output);
  if (O.Undo)
    std::remove(O.Undo);
  tesvarn::PatchRun &Run = *new (RunStorage) tesvarn::PatchRun;
  const int Status = tesvarn::RunPatch(Run, Count + 1, Args);
  Release(R);
  Release(O);
  return Status;
}
