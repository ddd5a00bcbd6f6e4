// A trial run of tesvarn's at an offset a finding would offer: the same
// S-record file, opened again, and the image as the check opened it;
// nothing written and nothing printed, only its status counts. Its own
// PatchRun (the Engine's Trial) leaves the check's run as it ended, for the
// findings that read it.
#include "engine.h"

#include "platform.h"
#include "tesvarn.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace tesvarn {
namespace check {

namespace {

std::FILE *TrialOpenPatch(PatchRun &Run, const char *Name) {
  Engine &En = Of(Run);
  if (NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  En.Trial.Patch = std::fopen(Name, "rb");
  if (En.Trial.Patch)
    std::setvbuf(En.Trial.Patch, nullptr, _IONBF, 0);
  return En.Trial.Patch;
}

std::FILE *TrialOpenImage(PatchRun &Run, const char * /*Name*/) { return Of(Run).Image; }

// The check's run got past these: the trial's would too.
bool TrialSameFile(PatchRun & /*Run*/, std::FILE * /*A*/, std::FILE * /*B*/) { return false; }
bool TrialOutputOnName(PatchRun & /*Run*/, const char * /*Name*/) { return false; }
bool TrialOutputOnFile(PatchRun & /*Run*/, std::FILE * /*File*/) { return false; }

std::ptrdiff_t TrialRead(PatchRun & /*Run*/, std::FILE *File, char *To, std::size_t Max) {
  return ReadSystem(File, To, Max);
}

bool TrialWriteAt(PatchRun &Run, std::FILE * /*File*/, const unsigned char * /*Data*/,
                  std::size_t Count, long long At) {
  const Engine &En = Of(Run);
  return En.ImageKind != FileKind::BlockDevice || En.R->SizeBefore < 0 ||
         At + static_cast<long long>(Count) <= En.R->SizeBefore;
}

bool TrialClose(PatchRun &Run, std::FILE *File) {
  Engine &En = Of(Run);
  if (File != En.Trial.Patch)
    return true;
  En.Trial.Patch = nullptr;
  return std::fclose(File) == 0;
}

void TrialPrint(PatchRun & /*Run*/, const char * /*Format*/, std::va_list /*Args*/) {}

const RunIO TrialIO = {TrialOpenPatch,    TrialOpenImage, TrialSameFile, TrialOutputOnName,
                       TrialOutputOnFile, TrialRead,      CheckSeek,     TrialWriteAt,
                       TrialClose,        TrialPrint};

[[noreturn]] void OnTrialEnd(PatchRun &Run, int Status) {
  Engine &En = Of(Run);
  En.Trial.Status = Status;
  std::longjmp(En.Trial.End, 1); // NOLINT(cert-err52-cpp): as in runio.cpp
}

} // namespace

bool RunsWith(Engine &En, std::uint32_t OffSet) {
  const Options &O = *En.O;
  // Only a file can be read a second time, and only a run that was foreseen
  // is tried again.
  if (O.ArgCount < 3 || !En.PatchRegular || !En.Image || En.R->Status < 0)
    return false;
  TrialRun &T = En.Trial;
  PatchRun &Run = *new (&T.Run) PatchRun;
  Run.IO = &TrialIO;
  Run.EndHook = OnTrialEnd;
  Run.Context = &En;
  Run.MendedStreams = O.MendedStreams;
  T.Patch = nullptr;
  T.Status = 0;
  if (setjmp(T.End) == 0) { // NOLINT(cert-err52-cpp): see runio.cpp
    char Arg[16];
    std::snprintf(Arg, sizeof Arg, "0x%04lX", static_cast<unsigned long>(OffSet));
    char Name[] = "tesvarn";
    char *Argv[4] = {Name, O.Args[0], Arg, O.Args[2]};
    T.Status = RunPatch(Run, 4, Argv);
  }
  if (T.Patch)
    std::fclose(T.Patch);
  T.Patch = nullptr;
  return T.Status == 0;
}

} // namespace check
} // namespace tesvarn
