// The texts printed here are fixed, byte for byte, misspellings included:
// scripts read them (CONTRIBUTING.md, "What never changes").
#include "tesvarn.h"

#include "s1record.h"
#include "target.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesvarn {

namespace {

constexpr std::int16_t ver = 2;
constexpr std::int16_t rev = 0;

constexpr char CtrlZ = 0x1A;
constexpr std::size_t MaxLine = sizeof PatchRun::Buf - 1;

const char *Arg(int argc, char *argv[], int N) { return N < argc ? argv[N] : nullptr; }

[[noreturn]] void CannotOpen(PatchRun &Run, const char *Name) {
  std::printf("Can't open file: %s\r\n", Name ? Name : "(null)");
  std::printf("Enter as:\n\n\t tesvarn patch.s19 0xOffSet file2bepatched.bin\n\n");
  EndRun(Run, 1);
}

#if defined(__unix__) || defined(__APPLE__)
// The folders whose entries are the process's own descriptors, by their
// names before links are followed.
const char *const DescriptorFolders[] = {"/dev/fd", "/proc/self/fd", "/proc/thread-self/fd"};

bool IsDescriptorFolder(const char *Folder) {
  char Resolved[PATH_MAX];
  for (const char *Name : DescriptorFolders)
    if (realpath(Name, Resolved) && std::strcmp(Resolved, Folder) == 0)
      return true;
  return false;
}
#endif

} // namespace

bool NamesMendedStream(unsigned Mended, const char *Name) {
#if defined(__unix__) || defined(__APPLE__)
  if (Mended == 0)
    return false;
  char Path[PATH_MAX];
  if (std::snprintf(Path, sizeof Path, "%s", Name) >= static_cast<int>(sizeof Path))
    return false;
  // Each turn takes the folder of Path as it resolves and looks at the last
  // name there: a descriptor's entry ends the walk (following it would reach
  // the null device, which any name may also reach), a link goes on to its
  // target, anything else is a file of its own.
  for (int Link = 0; Link < 40; ++Link) {
    const char *Slash = std::strrchr(Path, '/');
    const char *Last = Slash ? Slash + 1 : Path;
    char Folder[PATH_MAX] = ".";
    if (Slash) {
      // "/name": the folder is the root, its slash kept.
      const std::size_t Len = std::max<std::size_t>(static_cast<std::size_t>(Slash - Path), 1);
      std::memcpy(Folder, Path, Len);
      Folder[Len] = '\0';
    }
    char Resolved[PATH_MAX];
    if (!realpath(Folder, Resolved))
      return false;
    if (Last[0] >= '0' && Last[0] <= '2' && Last[1] == '\0' && (Mended >> (Last[0] - '0') & 1u) &&
        IsDescriptorFolder(Resolved))
      return true;
    char Entry[PATH_MAX], Target[PATH_MAX];
    if (std::snprintf(Entry, sizeof Entry, "%s/%s", Resolved, Last) >=
        static_cast<int>(sizeof Entry))
      return false;
    const ssize_t Got = readlink(Entry, Target, sizeof Target - 1);
    if (Got < 0)
      return false;
    Target[Got] = '\0';
    const int Len = Target[0] == '/' ? std::snprintf(Path, sizeof Path, "%s", Target)
                                     : std::snprintf(Path, sizeof Path, "%s/%s", Resolved, Target);
    if (Len >= static_cast<int>(sizeof Path))
      return false;
  }
#else
  static_cast<void>(Mended);
  static_cast<void>(Name);
#endif
  return false;
}

bool SameFile(std::FILE *A, std::FILE *B) {
#if defined(_WIN32)
  const auto HandleA = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(A)));
  const auto HandleB = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(B)));
  BY_HANDLE_FILE_INFORMATION InfoA = {}, InfoB = {};
  return GetFileType(HandleA) != FILE_TYPE_CHAR && GetFileInformationByHandle(HandleA, &InfoA) &&
         GetFileInformationByHandle(HandleB, &InfoB) &&
         InfoA.dwVolumeSerialNumber == InfoB.dwVolumeSerialNumber &&
         InfoA.nFileIndexHigh == InfoB.nFileIndexHigh && InfoA.nFileIndexLow == InfoB.nFileIndexLow;
#elif defined(__unix__) || defined(__APPLE__)
  struct stat StatA = {}, StatB = {};
  return fstat(fileno(A), &StatA) == 0 && fstat(fileno(B), &StatB) == 0 &&
         StatA.st_dev == StatB.st_dev && StatA.st_ino == StatB.st_ino &&
         (S_ISREG(StatA.st_mode) || S_ISFIFO(StatA.st_mode) || S_ISSOCK(StatA.st_mode) ||
          S_ISBLK(StatA.st_mode));
#else
  static_cast<void>(A);
  static_cast<void>(B);
  return false;
#endif
}

bool IsStandardOutput(const char *Name) {
  if (!Name)
    return false;
#if defined(_WIN32)
  // No access asked for: only the file's identity is read.
  const HANDLE Named = CreateFileA(Name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Named == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION InfoNamed = {}, InfoOut = {};
  const bool Known = GetFileInformationByHandle(Named, &InfoNamed);
  CloseHandle(Named);
  const auto Out = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  return Known && Out != INVALID_HANDLE_VALUE && GetFileType(Out) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(Out, &InfoOut) &&
         InfoNamed.dwVolumeSerialNumber == InfoOut.dwVolumeSerialNumber &&
         InfoNamed.nFileIndexHigh == InfoOut.nFileIndexHigh &&
         InfoNamed.nFileIndexLow == InfoOut.nFileIndexLow;
#elif defined(__unix__) || defined(__APPLE__)
  struct stat Named = {}, Out = {};
  return stat(Name, &Named) == 0 && fstat(1, &Out) == 0 && Named.st_dev == Out.st_dev &&
         Named.st_ino == Out.st_ino && (S_ISREG(Out.st_mode) || S_ISBLK(Out.st_mode));
#else
  return false;
#endif
}

namespace {

std::FILE *Open(const PatchRun &Run, const char *Name, const char *Mode) {
  // A closed standard stream, named as a file, fails to open as it did while
  // closed: it is not read as an empty patch, nor takes the image's bytes.
  if (!Name || NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  return std::fopen(Name, Mode);
}

// Reads the next block. A Ctrl-Z ends the file, so the block is cut short
// there and nothing after it is read; so does a read error, and the bytes of
// the line it cut are not used.
bool Refill(TextStream &In) {
  In.Pos = In.End = 0;
  const std::ptrdiff_t Got = In.Read(In.File, In.Block, sizeof In.Block);
  if (Got <= 0) {
    In.Error = Got < 0;
    In.AtEnd = true;
    return false;
  }
  In.End = static_cast<std::size_t>(Got);
  if (const void *Z = std::memchr(In.Block, CtrlZ, In.End)) {
    In.End = static_cast<std::size_t>(static_cast<const char *>(Z) - In.Block);
    In.AtEnd = true;
  }
  return In.End > 0;
}

LineKind KindOf(const char *Buf) {
  if (Buf[0] != 'S')
    return LineKind::NotS;
  switch (Buf[1]) {
  case '0':
    return LineKind::S0;
  case '2':
    return LineKind::S2;
  case '3':
    return LineKind::S3;
  case '5':
    return LineKind::S5;
  default:
    return LineKind::OtherS;
  }
}

} // namespace

std::ptrdiff_t ReadSystem(std::FILE *File, char *To, std::size_t Max) {
#if defined(_WIN32)
  return _read(_fileno(File), To, static_cast<unsigned>(std::min<std::size_t>(Max, INT_MAX)));
#elif defined(__unix__) || defined(__APPLE__)
  for (;;) {
    const ssize_t Got = read(fileno(File), To, Max);
    if (Got >= 0 || errno != EINTR)
      return Got < 0 ? -1 : Got;
  }
#else
  const std::size_t Got = std::fread(To, 1, Max, File);
  return Got == 0 && std::ferror(File) ? -1 : static_cast<std::ptrdiff_t>(Got);
#endif
}

[[noreturn]] void EndRun(PatchRun &Run, int Status) {
  AbandonTarget(Run);
  if (Run.EndHook)
    Run.EndHook(Status);
  std::exit(Status);
}

ReadStatus ReadLine(PatchRun &Run) {
  TextStream &In = Run.fpi;
  std::size_t Len = 0;
  bool LineEnded = false;
  while (!LineEnded && Len < MaxLine) {
    if (In.Pos == In.End) {
      if (In.AtEnd || !Refill(In))
        break;
    }
    // Take the bytes up to the LF, or as many as could still fit; dropped
    // CRs leave room for more on the next turn.
    const char *From = In.Block + In.Pos;
    std::size_t Take = std::min(In.End - In.Pos, MaxLine - Len);
    if (const void *Lf = std::memchr(From, '\n', Take)) {
      Take = static_cast<std::size_t>(static_cast<const char *>(Lf) - From) + 1;
      LineEnded = true;
    }
    In.Pos += Take;
    // Lines hold a CR only at their end, if at all: copy up to the first,
    // then go byte by byte.
    const void *Cr = std::memchr(From, '\r', Take);
    const std::size_t Plain =
        Cr ? static_cast<std::size_t>(static_cast<const char *>(Cr) - From) : Take;
    std::memcpy(Run.Buf + Len, From, Plain);
    Len += Plain;
    for (std::size_t I = Plain; I < Take; ++I)
      if (From[I] != '\r')
        Run.Buf[Len++] = From[I];
  }
  if (In.Error)
    return ReadStatus::Error;
  Run.Buf[Len] = '\0';
  Run.BufLen = Len;
  return Len ? ReadStatus::Line : ReadStatus::End;
}

void StripLineEnd(char *Buf, std::size_t &Len) {
  if (Len > 0 && Buf[Len - 1] == '\n')
    Buf[--Len] = '\0';
}

int RunPatch(PatchRun &Run, int argc, char *argv[]) {
  // Standard output on the image: nothing could be printed, the banner
  // included, without writing into the image.
  if (IsStandardOutput(Arg(argc, argv, 3)))
    EndRun(Run, 1);
  std::printf("Tesvarn, v%d.%02d\n", ver, rev);
  std::printf("\nPatches an ECM bin from an assembler .S19 file\n\n");

  const char *OffSetArg = Arg(argc, argv, 2);
  std::size_t OffSetRead = 0;
  Run.OffSet = static_cast<ulong>(StrToLong16(OffSetArg ? OffSetArg : "", &OffSetRead));
  if (Run.ReportHook)
    Run.ReportHook->OffSetRead(Run.OffSet, OffSetRead);

  const char *PatchName = Arg(argc, argv, 1);
  Run.fpi.File = Open(Run, PatchName, "rb");
  if (!Run.fpi.File)
    CannotOpen(Run, PatchName);
  // ReadLine reads in blocks of its own: the stream's buffer would only copy.
  std::setvbuf(Run.fpi.File, nullptr, _IONBF, 0);

  const char *ImageName = Arg(argc, argv, 3);
  // "r+b" never creates or truncates: the image must already be there.
  Run.fpio_bin.File = Open(Run, ImageName, "r+b");
  if (Run.fpio_bin.File && SameFile(Run.fpi.File, Run.fpio_bin.File)) {
    // Patched from itself, the S-record file would be damaged, or never end
    // (a FIFO that the image's open keeps a writer of).
    std::fclose(Run.fpio_bin.File);
    Run.fpio_bin.File = nullptr;
  }
  if (!Run.fpio_bin.File)
    CannotOpen(Run, ImageName);
  Run.fpio_bin.Name = ImageName;
  // The image's bytes are held in runs by the tool itself (target.cpp).
  std::setvbuf(Run.fpio_bin.File, nullptr, _IONBF, 0);

  for (;;) {
    const ReadStatus Status = ReadLine(Run);
    if (Status == ReadStatus::End)
      break;
    if (Status == ReadStatus::Error) {
      std::printf("Error on File Read: %s\n", PatchName);
      EndRun(Run, 1);
    }
    if (std::strncmp(Run.Buf, "S9", 2) == 0)
      break;
    if (std::strncmp(Run.Buf, "S1", 2) != 0) {
      if (Run.ReportHook)
        Run.ReportHook->LinePassedOver(KindOf(Run.Buf));
      continue;
    }
    StripLineEnd(Run.Buf, Run.BufLen);
    ApplyS1Record(Run);
  }

  std::fclose(Run.fpi.File);
  Run.fpi.File = nullptr;
  CloseTarget(Run);
  std::printf("\nDone. . .\n");
  return 0;
}

} // namespace tesvarn
