// The check: the undo file's name judged first, then tesvarn's own run
// (RunPatch) on read-only files through the engine's RunIO (runio.cpp),
// which keeps the bytes the run writes in the overlay and learns from the
// run's report hook what it applied and passed over; then the findings
// (findings.cpp) read those facts and the files' bytes, the expected image
// opened once they have read the S-record file. No rule of the tool is
// applied here.
#include "check.h"
#include "engine.h"
#include "filekind.h"

#include "platform.h"
#include "tesvarn.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <csignal>
#endif

namespace tesvarn {
namespace check {

namespace {

// The engine's state, the one mutable object of the engine's library: the
// overlay and the buffers of the run and of the trial run (trialrun.cpp)
// are some 630 KB, more than the page module's stack holds. Zeroed
// storage, the Engine made in it for each check, so that the module
// carries no image of it.
alignas(Engine) unsigned char EngineStorage[sizeof(Engine)];

} // namespace

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
namespace {
// Writes the note the wait was given; nothing else is safe in a handler.
extern "C" void SayWaiting(int /*Signal*/) {
  const auto &En = *reinterpret_cast<const Engine *>(EngineStorage);
  const ssize_t Put = write(2, En.WaitingNote, En.WaitingLen);
  static_cast<void>(Put);
}

// A FIFO's open, which waits for its writer; a wait of more than a second
// is said, for a check that would seem to hang.
std::FILE *OpenFifoSaid(Engine &En, const char *Name) {
  const int Len =
      std::snprintf(En.WaitingNote, sizeof En.WaitingNote,
                    "tesvarn-check: --expect %s: a FIFO, waiting for its writer\n", Name);
  En.WaitingLen = Len < 0 ? 0 : Clip(Len, sizeof En.WaitingNote - 1);
  struct sigaction Say = {}, Before = {};
  Say.sa_handler = SayWaiting;
  Say.sa_flags = SA_RESTART;
  sigemptyset(&Say.sa_mask);
  sigaction(SIGALRM, &Say, &Before);
  alarm(1);
  std::FILE *File = std::fopen(Name, "rb");
  const int Error = errno;
  alarm(0);
  sigaction(SIGALRM, &Before, nullptr);
  errno = Error;
  return File;
}
} // namespace
#endif

bool OpenExpect(Engine &En) {
  const Options &O = *En.O;
  Report &R = *En.R;
  // The S-record file has been read for the findings by now: its
  // descriptor is given back, so that the check holds no more of them
  // than tesvarn did while the run's opens were foreseen.
  if (En.Patch)
    std::fclose(En.Patch);
  En.Patch = nullptr;
  const FileKind Kind = KindOfName(O.Expect);
  std::FILE *Expect = nullptr;
  if (Kind == FileKind::CharacterDevice) {
    // Opened as the image is, never as a controlling terminal.
    Expect = OpenWithoutWaiting(O.Expect);
  } else if (Kind == FileKind::Fifo) {
    // A FIFO is read as a pipe is, once its writer comes: opened without
    // waiting, it would read as empty until then.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    Expect = OpenFifoSaid(En, O.Expect);
#else
    Expect = std::fopen(O.Expect, "rb");
#endif
  } else {
    Expect = std::fopen(O.Expect, "rb");
  }
  if (!Expect || Kind == FileKind::Folder) {
    Appendf(R.Usage, "tesvarn-check: --expect %s: %s", O.Expect,
            Kind == FileKind::Folder ? "a folder, not a file" : std::strerror(errno));
    if (Expect)
      std::fclose(Expect);
    return false;
  }
#if !defined(_WIN32)
  // A device opened without waiting is read as it comes.
  fcntl(fileno(Expect), F_SETFL, fcntl(fileno(Expect), F_GETFL) & ~O_NONBLOCK);
#endif
  En.Expect = Expect;
  return true;
}

const char *IdOf(FindingId Id) {
#define TESVARN_FINDING_ID(Name, Id) Id,
  static const char *const Ids[FindingCount] = {TESVARN_FINDINGS(TESVARN_FINDING_ID)};
#undef TESVARN_FINDING_ID
  return Ids[static_cast<unsigned>(Id)];
}

void Check(const Options &O, Report &R) {
  R.Free = O.Free;
  const char *PatchName = O.ArgCount > 0 ? O.Args[0] : nullptr;
  const char *ImageName = O.ArgCount > 2 ? O.Args[2] : nullptr;
  // tesvarn refuses a FIFO input that is its standard output only once it
  // has opened it, which the check never does.
  if (OutputOnFifo(PatchName) || OutputOnFifo(ImageName)) {
    R.Silent = true;
    return;
  }
  // The undo file: standard output on it, a file that is there, an input.
  if (O.Undo) {
    if (OutputOnName(O.Undo)) {
      R.Silent = true;
      return;
    }
    if ((PatchName && SameName(O.Undo, PatchName)) || (ImageName && SameName(O.Undo, ImageName))) {
      Appendf(R.Usage, "tesvarn-check: --undo %s names an input", O.Undo);
      return;
    }
    if (Exists(O.Undo)) {
      Appendf(R.Usage, "tesvarn-check: --undo %s: the file exists, and is never replaced", O.Undo);
      return;
    }
  }
  if (O.Output && !CheckOutputName(O, R))
    return;

  Engine &En = *new (EngineStorage) Engine;
  En.O = &O;
  En.R = &R;
  En.EndStatus = 0;
  En.Patch = En.Image = nullptr;
  En.PatchRegular = false;
  En.Expect = nullptr;
  En.ImageKind = FileKind::Missing;
  En.ImageReadable = false;
  OverlayClear(En.Written);
  StartFacts(En);

  // tesvarn's argv: its name, then the arguments as given.
  char Name[] = "tesvarn";
  char *Argv[4] = {Name, nullptr, nullptr, nullptr};
  const int Argc = 1 + (O.ArgCount < 3 ? O.ArgCount : 3);
  for (int I = 1; I < Argc; ++I)
    Argv[I] = O.Args[I - 1];
  R.OffSetGiven = O.ArgCount > 1;

  PatchRun &Run = En.Run;
  Run.IO = &CheckIO;
  Run.ReportHook = &CheckHooks;
  Run.EndHook = OnEnd;
  Run.Context = &En;
  Run.MendedStreams = O.MendedStreams;
  // The run's frames hold nothing to destroy: leaving them by longjmp from
  // EndHook is as ending the process.
  if (setjmp(En.End) == 0) // NOLINT(cert-err52-cpp): see Unknown
    En.EndStatus = RunPatch(Run, Argc, Argv);
  EndFacts(En);
  R.Status = En.EndStatus;
  if (R.Status < 0) {
    // The banner was held for a file that was not read: tesvarn's output is
    // not known either.
    R.Output.Len = 0;
    if (R.Output.Data)
      R.Output.Data[0] = '\0';
  }
  if (En.Written.PoolFull) {
    Buffer T;
    Append(T, "records reach farther apart than the check keeps: some written bytes are not "
              "in the report");
    R.Notes.Push(T);
  }
  if (R.OutputOnInput) {
    R.Silent = true;
  } else {
    Analyse(En);
    if (O.Output && R.Usage.Len == 0)
      WriteOutput(En);
  }
  if (En.Patch)
    std::fclose(En.Patch);
  En.Patch = nullptr;
  if (En.Image)
    std::fclose(En.Image);
  En.Image = nullptr;
  if (En.Expect)
    std::fclose(En.Expect);
  En.Expect = nullptr;
  En.Facts.Watches.Release();
}

int ExitStatus(const Report &R) {
  if (R.Silent || R.Usage.Len > 0)
    return 2;
  if (R.OutputAsked)
    return R.OutputWritten ? 0 : 1;
  if (R.Status != 0)
    return 1;
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    if (!R.Findings.Items[I].Accepted && !R.Findings.Items[I].Resolved)
      return 1;
  return 0;
}

void Release(Report &R) {
  Release(R.Usage);
  Release(R.Output);
  for (std::size_t I = 0; I < R.Findings.Count; ++I) {
    Release(R.Findings.Items[I].Message);
    Release(R.Findings.Items[I].Command);
    Release(R.Findings.Items[I].Whole);
    Release(R.Findings.Items[I].WholeJob);
    Release(R.Findings.Items[I].Fields);
  }
  for (std::size_t I = 0; I < R.Notes.Count; ++I)
    Release(R.Notes.Items[I]);
  R.Records.Release();
  R.Passed.Release();
  R.Ranges.Release();
  R.Findings.Release();
  R.Notes.Release();
  R.Sums.Release();
  Release(R.OutputWhy);
}

} // namespace check
} // namespace tesvarn
