// Coverage-guided fuzzing of tesvarn-check's engine against tesvarn itself
// (libFuzzer). The input is as fuzz_patch.cpp's: an offset line within 24
// bytes, then the S-record file. tesvarn's own run patches a scratch copy of
// the image; the engine, on the untouched image, must:
//  - give tesvarn's exit status and standard output, byte for byte;
//  - leave the image and the S-record file as they were;
//  - with --expect, the image tesvarn left, find no difference;
//  - write an undo file with which tesvarn gives the image's bytes back.
#include "check.h"
#include "run_ended.h"
#include "target.h"
#include "tesvarn.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Slurp(const std::string &Path) {
  std::string S;
  std::FILE *F = std::fopen(Path.c_str(), "rb");
  if (!F)
    return S;
  char B[4096];
  for (std::size_t Got; (Got = std::fread(B, 1, sizeof B, F)) > 0;)
    S.append(B, Got);
  std::fclose(F);
  return S;
}

void Spit(const std::string &Path, const std::string &Bytes) {
  std::FILE *F = std::fopen(Path.c_str(), "wb");
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fclose(F);
}

[[noreturn]] void Fail(const char *What) {
  std::fprintf(stderr, "property failed: %s\n", What);
  std::abort();
}

std::string Scratch;

struct Ran {
  int Status;
  std::string Out;
};

// tesvarn's own run, its standard output into a file.
Ran Tesvarn(const std::string &Patch, const std::string &OffSet, const std::string &Image) {
  const std::string OutPath = Scratch + "/out.txt";
  if (!std::freopen(OutPath.c_str(), "w", stdout))
    Fail("no standard output");
  char Arg0[] = "tesvarn";
  std::vector<char *> Argv = {Arg0, const_cast<char *>(Patch.c_str()),
                              const_cast<char *>(OffSet.c_str()), const_cast<char *>(Image.c_str()),
                              nullptr};
  auto Run = TestRun();
  Ran R = {0, ""};
  try {
    R.Status = tesvarn::RunPatch(*Run, 4, Argv.data());
  } catch (const RunEnded &E) {
    R.Status = E.Status;
    tesvarn::AbandonTarget(*Run);
    if (Run->fpio_bin.File)
      std::fclose(Run->fpio_bin.File);
    if (Run->fpi.File)
      std::fclose(Run->fpi.File);
  }
  std::fflush(stdout);
  R.Out = Slurp(OutPath);
  return R;
}

struct Checked {
  int Status;
  std::string Out;
  bool Differs;
  long long SizeAfter;
  std::string Usage;
};

Checked Engine(std::vector<std::string> Args) {
  std::vector<char *> Argv;
  std::string Name = "tesvarn-check";
  Argv.push_back(&Name[0]);
  for (std::string &A : Args)
    Argv.push_back(&A[0]);
  Argv.push_back(nullptr);
  tesvarn::check::Options O;
  tesvarn::check::Report R;
  if (tesvarn::check::ParseOptions(static_cast<int>(Argv.size() - 1), Argv.data(), O, R.Usage))
    tesvarn::check::Check(O, R);
  Checked C = {R.Status, std::string(R.Output.Data ? R.Output.Data : "", R.Output.Len), false,
               R.SizeAfter, std::string(R.Usage.Data ? R.Usage.Data : "", R.Usage.Len)};
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    C.Differs |= R.Findings.Items[I].Id == tesvarn::check::FindingId::ExpectDiffers;
  tesvarn::check::Release(R);
  tesvarn::check::Release(O);
  return C;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *Tmp = std::getenv("TMPDIR");
  std::string Template = std::string(Tmp ? Tmp : "/tmp") + "/tesvarn-fuzz-check.XXXXXX";
  if (!mkdtemp(Template.data()))
    Fail("no scratch folder");
  Scratch = Template;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string Input(reinterpret_cast<const char *>(Data), Size);
  std::string OffSet = "8000", S19 = Input;
  const std::size_t Lf = Input.find('\n');
  if (Lf != std::string::npos && Lf < 24) {
    OffSet = Input.substr(0, Lf).c_str(); // an argument ends at a NUL
    S19 = Input.substr(Lf + 1);
  }
  const std::string Patch = Scratch + "/in.s19", Image = Scratch + "/img.bin",
                    Patched = Scratch + "/patched.bin", Undo = Scratch + "/undo.s19";
  std::string Bytes(64, '\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I)
    Bytes[I] = static_cast<char>(0xA5 ^ I);
  Spit(Patch, S19);
  Spit(Image, Bytes);
  Spit(Patched, Bytes);
  std::remove(Undo.c_str());

  const Ran T = Tesvarn(Patch, OffSet, Patched);
  const Checked C = Engine({"--undo", Undo, "--", Patch, OffSet, Image});
  if (!C.Usage.empty())
    Fail(C.Usage.c_str());
  if (C.Status != T.Status)
    Fail("the engine's status differs from tesvarn's");
  if (C.Out != T.Out)
    Fail("the engine's output differs from tesvarn's");
  if (Slurp(Image) != Bytes || Slurp(Patch) != S19)
    Fail("the engine changed an input");
  // Records far past the end leave a sparse file of gigabytes: compared
  // where small.
  if (C.SizeAfter >= 0 && C.SizeAfter <= (1 << 20)) {
    if (Engine({"--expect", Patched, "--", Patch, OffSet, Image}).Differs)
      Fail("the image tesvarn left differs from the engine's");
    const Ran U = Tesvarn(Undo, OffSet, Patched);
    if (U.Status != 0)
      Fail("tesvarn failed on the undo file");
    if (Slurp(Patched).compare(0, Bytes.size(), Bytes) != 0)
      Fail("the undo file did not give the image's bytes back");
  }
  return 0;
}
