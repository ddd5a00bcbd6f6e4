// The engine's side of the run's I/O seam and its report hook: the files
// opened for reading only, judged by their kind first; the bytes written
// kept in the overlay; what is printed captured; the S-record file's bytes
// looked at as the run reads them; the records and lines the run reports
// kept for the findings. Beside it, the seam of a trial run at an offset a
// finding would offer, which reads the S-record file again and keeps and
// prints nothing.
#include "engine.h"

#include "platform.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

const char *KindName(FileKind Kind) {
  switch (Kind) {
  case FileKind::Fifo:
    return "a FIFO or pipe";
  case FileKind::CharacterDevice:
    return "a character device (a terminal, the null device)";
  case FileKind::BlockDevice:
    return "a block device";
  case FileKind::Socket:
    return "a socket";
  default:
    return "a file";
  }
}

Engine &Of(PatchRun &Run) { return *static_cast<Engine *>(Run.Context); }

void Note(const Engine &En, const char *Format, const char *Name, const char *Kind) {
  Buffer T;
  Appendf(T, Format, Name, Kind);
  En.R->Notes.Push(T);
}

// The run cannot go on without taking bytes that tesvarn would take: what it
// would do is not known.
[[noreturn]] void Unknown(Engine &En) {
  En.EndStatus = -1;
  // The run's frames hold nothing to destroy, and exceptions would cost the
  // page's module its size.
  std::longjmp(En.End, 1); // NOLINT(cert-err52-cpp)
}

std::FILE *CheckOpenPatch(PatchRun &Run, const char *Name) {
  Engine &En = Of(Run);
  if (NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  const FileKind Kind = KindOfName(Name);
  if (Kind == FileKind::Fifo || Kind == FileKind::CharacterDevice) {
    Note(En,
         "the S-record file %s is %s: reading it here would take the bytes that tesvarn would "
         "read, or wait for them, so what tesvarn would do is not known",
         Name, KindName(Kind));
    Unknown(En);
  }
  std::FILE *File = std::fopen(Name, "rb");
  if (File)
    std::setvbuf(File, nullptr, _IONBF, 0);
  En.Patch = File;
  En.PatchRegular = Kind == FileKind::Regular;
  return File;
}

std::FILE *CheckOpenImage(PatchRun &Run, const char *Name) {
  Engine &En = Of(Run);
  if (NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  const FileKind Kind = KindOfName(Name);
  // tesvarn opens the image for reading and writing: a folder, a socket, a
  // file it may not write (its permissions, a read-only file system, an
  // append-only file, a running program) fail.
  const bool Probe = Kind == FileKind::Regular || Kind == FileKind::BlockDevice;
  if (Kind == FileKind::Missing || Kind == FileKind::Folder || Kind == FileKind::Socket ||
      !MayReadAndWrite(Name, Probe))
    return nullptr;
  std::FILE *File = nullptr;
  if (Probe) {
    File = std::fopen(Name, "rb");
  } else if (Kind == FileKind::Fifo) {
    File = StandInForFifo();
  } else {
    File = OpenWithoutWaiting(Name);
  }
  if (!File)
    return nullptr;
  std::setvbuf(File, nullptr, _IONBF, 0);
  En.Image = File;
  En.ImageKind = Kind;
  En.ImageReadable = Kind == FileKind::Regular || Kind == FileKind::BlockDevice;
  if (En.ImageReadable) {
    En.R->SizeBefore = SizeOf(File);
    std::rewind(File);
    if (En.R->SizeBefore < 0)
      En.ImageReadable = false;
  }
  if (Kind == FileKind::CharacterDevice && !IsNullDevice(Name)) {
    // A terminal takes the bytes, /dev/full refuses them, another device
    // refuses the seek: nothing in its name or bytes tells which.
    Note(En,
         "the image %s is a character device other than the null device: whether it takes the "
         "position and the bytes written cannot be foreseen, so what tesvarn would do is not known",
         Name, "");
    std::fclose(File);
    En.Image = nullptr;
    Unknown(En);
  }
  if (Kind == FileKind::CharacterDevice)
    Note(En, "the image %s is %s: whether it takes the bytes written cannot be foreseen", Name,
         KindName(Kind));
  if (Kind == FileKind::BlockDevice)
    Note(En,
         "the image %s is %s: a record past its end would fail, and a failing device "
         "cannot be foreseen",
         Name, KindName(Kind));
  return File;
}

bool CheckSameFile(PatchRun & /*Run*/, std::FILE *A, std::FILE *B) { return SameFile(A, B); }

bool CheckOutputOnName(PatchRun &Run, const char *Name) {
  const bool On = OutputOnName(Name);
  if (On)
    Of(Run).R->OutputOnInput = true;
  return On;
}

bool CheckOutputOnFile(PatchRun &Run, std::FILE *File) {
  const bool On = OutputOnFile(File);
  if (On)
    Of(Run).R->OutputOnInput = true;
  return On;
}

// Looks at the bytes the run reads: the line ends, and control bytes.
void Scan(Engine &En, const char *Bytes, std::size_t Count) {
  for (std::size_t I = 0; I < Count && !En.Seen.CtrlZSeen; ++I, ++En.Seen.Scanned) {
    const auto C = static_cast<unsigned char>(Bytes[I]);
    if (En.Seen.AfterCr && C != '\n') {
      ++En.Seen.LoneCrs;
      ++En.Seen.JoiningCrs;
    }
    En.Seen.AfterCr = C == '\r';
    if (C == '\n')
      ++En.Seen.LineFeeds;
    if (C == 0x1A) {
      En.Seen.CtrlZSeen = true;
      break;
    }
    const bool Control =
        (C < 0x20 && C != '\t' && C != '\r' && C != '\n' && C != '\f') || C == 0x7F;
    if (Control && En.Seen.BinaryAt < 0 && En.Seen.Scanned < 4096) {
      En.Seen.BinaryAt = En.Seen.Scanned;
      En.Seen.BinaryByte = C;
    }
  }
}

std::ptrdiff_t CheckRead(PatchRun &Run, std::FILE *File, char *To, std::size_t Max) {
  const std::ptrdiff_t Got = ReadSystem(File, To, Max);
  if (Got > 0)
    Scan(Of(Run), To, static_cast<std::size_t>(Got));
  return Got;
}

bool CheckSeek(PatchRun & /*Run*/, std::FILE *File, long long Position) {
  // As tesvarn positions its image: the same call, on the same kind of file.
  return std::fseek(File, static_cast<long>(Position), SEEK_SET) == 0;
}

bool CheckWriteAt(PatchRun &Run, std::FILE * /*File*/, const unsigned char *Data, std::size_t Count,
                  long long At) {
  Engine &En = Of(Run);
  // A device ends at its size: the bytes before the end go in, and the
  // write fails there, as the system's write does.
  const bool Ends = En.ImageKind == FileKind::BlockDevice && En.R->SizeBefore >= 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const long long Pos = At + static_cast<long long>(I);
    if (Ends && Pos >= En.R->SizeBefore)
      return false;
    OverlayWrite(En, Pos, Data[I]);
  }
  return true;
}

bool CheckClose(PatchRun &Run, std::FILE *File) {
  const Engine &En = Of(Run);
  // Both stay open for the findings, which read their bytes.
  if (File == En.Image || File == En.Patch)
    return true;
  return std::fclose(File) == 0;
}

void CheckPrint(PatchRun &Run, const char *Format, std::va_list Args) {
  AppendV(Of(Run).R->Output, Format, Args);
}

void OnOffSet(PatchRun &Run, const OffSetEvent &Event) {
  Report &R = *Of(Run).R;
  R.OffSet = Event.OffSet;
  R.OffSetRead = Event.Read;
}

void OnRecord(PatchRun &Run, const RecordEvent &Event) {
  Of(Run).R->Records.Push(Record{Event.FileLoc, Event.ByteCount, Event.Position, Event.Line});
}

void OnPassed(PatchRun &Run, const LineEvent &Event) {
  PassedLine L = {Event.Kind, Event.Line, false, 0};
  const char *T = Event.Text;
  std::size_t I = 0;
  if (Event.Length >= 3 && std::memcmp(T, "\xEF\xBB\xBF", 3) == 0) {
    I = 3;
    L.Why |= 1u;
  }
  const std::size_t Blanks = I;
  while (I < Event.Length && (T[I] == ' ' || T[I] == '\t'))
    ++I;
  if (I > Blanks)
    L.Why |= 2u;
  if (I + 1 < Event.Length && (T[I] == 'S' || T[I] == 's') && T[I + 1] == '1') {
    if (T[I] == 's')
      L.Why |= 4u;
    L.LooksS1 = L.Why != 0;
  }
  if (!L.LooksS1)
    L.Why = 0;
  Of(Run).R->Passed.Push(L);
}

// --- The trial run at another offset (RunsWith) ------------------------------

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

} // namespace

const RunIO TrialIO = {TrialOpenPatch,    TrialOpenImage, TrialSameFile, TrialOutputOnName,
                       TrialOutputOnFile, TrialRead,      CheckSeek,     TrialWriteAt,
                       TrialClose,        TrialPrint};

[[noreturn]] void OnTrialEnd(PatchRun &Run, int Status) {
  Engine &En = Of(Run);
  En.Trial.Status = Status;
  std::longjmp(En.Trial.End, 1); // NOLINT(cert-err52-cpp): as in Unknown
}

const RunIO CheckIO = {CheckOpenPatch,    CheckOpenImage, CheckSameFile, CheckOutputOnName,
                       CheckOutputOnFile, CheckRead,      CheckSeek,     CheckWriteAt,
                       CheckClose,        CheckPrint};

const RunReport CheckHooks = {OnOffSet, OnRecord, OnPassed};

[[noreturn]] void OnEnd(PatchRun &Run, int Status) {
  Engine &En = Of(Run);
  En.EndStatus = Status;
  std::longjmp(En.End, 1); // NOLINT(cert-err52-cpp): as in Unknown
}

PatchBytes PatchBytesSeen(const Engine &En) {
  return PatchBytes{En.Seen.LineFeeds, En.Seen.LoneCrs + (En.Seen.AfterCr ? 1 : 0),
                    En.Seen.JoiningCrs, En.Seen.BinaryAt, En.Seen.BinaryByte};
}

} // namespace check
} // namespace tesvarn
