// The system's files and standard output, for the run (SystemIO) and for
// main: what each platform gives for opening, identity, reads and writes.
#include "platform.h"

#include <algorithm>
#include <climits>
#include <csignal>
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
// After windows.h, which it needs: the access a handle was opened with.
#include <winternl.h>
#elif defined(__unix__) || defined(__APPLE__)
#define TESVARN_POSIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#endif

// Under node (the WebAssembly build) the standard streams are node's, which
// mends closed ones itself, and poll cannot reach them.
#if defined(TESVARN_POSIX) && !defined(__EMSCRIPTEN__)
#define TESVARN_MEND_STANDARD_STREAMS
#include <poll.h>
#endif

namespace tesvarn {

namespace {

#if defined(TESVARN_POSIX)
// The folders whose entries are the process's own descriptors, by their
// names before links are followed.
const char *const DescriptorFolders[] = {"/dev/fd", "/proc/self/fd", "/proc/thread-self/fd"};

#if defined(__linux__)
// Whether Folder, resolved, ends in Tail.
bool EndsIn(const char *Folder, const char *Tail) {
  const std::size_t Len = std::strlen(Folder), TailLen = std::strlen(Tail);
  return Len >= TailLen && std::strcmp(Folder + Len - TailLen, Tail) == 0;
}

// A mount of /proc anywhere shows the process's descriptors as PID/fd and
// PID/task/PID/fd (the run has one thread).
bool IsProcDescriptorFolder(const char *Folder) {
  constexpr long ProcSuperMagic = 0x9fa0;
  char Own[64], OwnTask[96];
  const long Pid = static_cast<long>(getpid());
  std::snprintf(Own, sizeof Own, "/%ld/fd", Pid);
  std::snprintf(OwnTask, sizeof OwnTask, "/%ld/task/%ld/fd", Pid, Pid);
  struct statfs Fs = {};
  return (EndsIn(Folder, Own) || EndsIn(Folder, OwnTask)) && statfs(Folder, &Fs) == 0 &&
         static_cast<long>(Fs.f_type) == ProcSuperMagic;
}
#endif

bool IsDescriptorFolder(const char *Folder) {
  char Resolved[PATH_MAX];
  for (const char *Name : DescriptorFolders)
    if (realpath(Name, Resolved) && std::strcmp(Resolved, Folder) == 0)
      return true;
#if defined(__linux__)
  return IsProcDescriptorFolder(Folder);
#else
  return false;
#endif
}

// Whether descriptor 1 can be written: read-only, it can print nothing
// into any file.
bool OutputWritable() {
  const int Flags = fcntl(1, F_GETFL);
  return Flags >= 0 && (Flags & O_ACCMODE) != O_RDONLY;
}

bool JudgedAsOne(const struct stat &A, const struct stat &B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino &&
         (S_ISREG(A.st_mode) || S_ISFIFO(A.st_mode) || S_ISSOCK(A.st_mode) || S_ISBLK(A.st_mode));
}
#endif

#if defined(_WIN32)
// What tells one file from another on Windows: the serial of its volume and
// its id there (FileIdInfo; the 64-bit index of GetFileInformationByHandle on
// file systems without it). Wine knows the volume only of a file below a
// drive letter's folder on the same mount, and not at all for a standard
// handle inherited from a POSIX shell: it gives serial 0, and its id is the
// inode, which files on two mounts may share. The file's size, times and
// link count then stand in for the volume.
struct Identity {
  unsigned long long Volume = 0; // 0: not known
  unsigned char Id[16] = {};
  bool Dated = false; // Size, Written, Changed and Links were read
  long long Size = 0;
  long long Written = 0;
  long long Changed = 0;
  unsigned long Links = 0;
};

constexpr unsigned char NoId[sizeof Identity::Id] = {};

// A character device is not judged, and a handle that gives no id is no
// file to judge.
bool IdentityOf(HANDLE Handle, Identity &Of) {
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr || GetFileType(Handle) == FILE_TYPE_CHAR)
    return false;
  FILE_ID_INFO IdInfo = {};
  BY_HANDLE_FILE_INFORMATION Info = {};
  if (GetFileInformationByHandleEx(Handle, FileIdInfo, &IdInfo, sizeof IdInfo)) {
    Of.Volume = IdInfo.VolumeSerialNumber;
    std::memcpy(Of.Id, IdInfo.FileId.Identifier, sizeof Of.Id);
  } else if (GetFileInformationByHandle(Handle, &Info)) {
    Of.Volume = Info.dwVolumeSerialNumber;
    const unsigned long long Index =
        static_cast<unsigned long long>(Info.nFileIndexHigh) << 32 | Info.nFileIndexLow;
    std::memcpy(Of.Id, &Index, sizeof Index);
  } else {
    return false;
  }
  if (std::memcmp(Of.Id, NoId, sizeof NoId) == 0)
    return false;
  FILE_BASIC_INFO Basic = {};
  FILE_STANDARD_INFO Standard = {};
  Of.Dated = GetFileInformationByHandleEx(Handle, FileBasicInfo, &Basic, sizeof Basic) &&
             GetFileInformationByHandleEx(Handle, FileStandardInfo, &Standard, sizeof Standard);
  Of.Size = Standard.EndOfFile.QuadPart;
  Of.Written = Basic.LastWriteTime.QuadPart;
  Of.Changed = Basic.ChangeTime.QuadPart;
  Of.Links = Standard.NumberOfLinks;
  return true;
}

bool SameIdentity(const Identity &A, const Identity &B) {
  if (std::memcmp(A.Id, B.Id, sizeof A.Id) != 0)
    return false;
  if (A.Volume != 0 && B.Volume != 0)
    return A.Volume == B.Volume;
  return A.Dated && B.Dated && A.Size == B.Size && A.Written == B.Written &&
         A.Changed == B.Changed && A.Links == B.Links;
}

HANDLE OutputHandle() { return reinterpret_cast<HANDLE>(_get_osfhandle(1)); }

// Whether standard output was opened with a right to write: read-only, it
// can print nothing into any file. An access that cannot be read is taken
// as writable, so that the check refuses rather than lets the text through.
bool OutputWritable() {
  PUBLIC_OBJECT_BASIC_INFORMATION Basic = {};
  ULONG Got = 0;
  if (NtQueryObject(OutputHandle(), ObjectBasicInformation, &Basic, sizeof Basic, &Got) < 0)
    return true;
  return (Basic.GrantedAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

HANDLE HandleOf(std::FILE *File) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(File))); }
#endif

#if defined(TESVARN_MEND_STANDARD_STREAMS)
// Started with a standard stream closed (from cron, a daemon, a script), the
// files of the run would take its number, and the console's text would land
// in the image. Each closed one is opened on the null device first: what the
// tool prints is then lost, the image is not.
bool OpenClosedStandardStreams(unsigned &Mended) {
  pollfd Fds[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (poll(Fds, 3, 0) < 0)
    return false;
  // open takes the lowest free number: mended in order, each closed stream
  // gets its own number back.
  for (const pollfd &Fd : Fds) {
    if (!(Fd.revents & POLLNVAL))
      continue;
    if (open("/dev/null", O_RDWR) != Fd.fd)
      return false;
    Mended |= 1u << Fd.fd;
  }
  return true;
}
#endif

// A closed standard stream, named as a file, fails to open as it did while
// closed: it is not read as an empty patch, nor takes the image's bytes.
std::FILE *OpenUnlessMended(const PatchRun &Run, const char *Name, const char *Mode) {
  if (!Name || NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  return std::fopen(Name, Mode);
}

// cppcheck-suppress constParameter
std::FILE *SystemOpenPatch(PatchRun &Run, const char *Name) {
  std::FILE *File = OpenUnlessMended(Run, Name, "rb");
  // The run reads in blocks of its own: the stream's buffer would only copy.
  if (File)
    std::setvbuf(File, nullptr, _IONBF, 0);
  return File;
}

// cppcheck-suppress constParameterCallback
std::FILE *SystemOpenImage(PatchRun &Run, const char *Name) {
  // "r+b" never creates or truncates: the image must already be there.
  std::FILE *File = OpenUnlessMended(Run, Name, "r+b");
  // The image's bytes are held in runs by the run itself (target.cpp).
  if (File)
    std::setvbuf(File, nullptr, _IONBF, 0);
  return File;
}

bool SystemSameFile(PatchRun & /*Run*/, std::FILE *A, std::FILE *B) { return SameFile(A, B); }
bool SystemOutputOnName(PatchRun & /*Run*/, const char *Name) { return OutputOnName(Name); }
bool SystemOutputOnFile(PatchRun & /*Run*/, std::FILE *File) { return OutputOnFile(File); }

std::ptrdiff_t SystemRead(PatchRun & /*Run*/, std::FILE *File, char *To, std::size_t Max) {
  return ReadSystem(File, To, Max);
}

bool SystemSeek(PatchRun & /*Run*/, std::FILE *File, long long Position) {
  // Records lie below 2^31 (PositionTarget), so Position fits a long.
  return std::fseek(File, static_cast<long>(Position), SEEK_SET) == 0;
}

bool SystemWriteAt(PatchRun & /*Run*/, std::FILE *File, const unsigned char *Data,
                   std::size_t Count, long long At) {
  return WriteAtSystem(File, Data, Count, At);
}

bool SystemClose(PatchRun & /*Run*/, std::FILE *File) { return std::fclose(File) == 0; }

void SystemPrint(PatchRun & /*Run*/, const char *Format, std::va_list Args) {
  std::vprintf(Format, Args);
}

} // namespace

const RunIO SystemIO = {SystemOpenPatch,    SystemOpenImage, SystemSameFile, SystemOutputOnName,
                        SystemOutputOnFile, SystemRead,      SystemSeek,     SystemWriteAt,
                        SystemClose,        SystemPrint};

bool PrepareProcess(unsigned &Mended) {
#if defined(TESVARN_MEND_STANDARD_STREAMS)
  if (!OpenClosedStandardStreams(Mended))
    return false;
#else
  static_cast<void>(Mended);
#endif
#ifdef SIGXFSZ
  // Past a file-size limit the write fails and is reported, in place of a
  // silent death that loses even the banner.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return true;
}

bool NamesMendedStream(unsigned Mended, const char *Name) {
#if defined(TESVARN_POSIX)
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
  Identity OfA, OfB;
  return IdentityOf(HandleOf(A), OfA) && IdentityOf(HandleOf(B), OfB) && SameIdentity(OfA, OfB);
#elif defined(TESVARN_POSIX)
  struct stat StatA = {}, StatB = {};
  return fstat(fileno(A), &StatA) == 0 && fstat(fileno(B), &StatB) == 0 &&
         JudgedAsOne(StatA, StatB);
#else
  static_cast<void>(A);
  static_cast<void>(B);
  return false;
#endif
}

bool OutputOnName(const char *Name) {
  if (!Name)
    return false;
#if defined(_WIN32)
  // Only the file's identity and attributes are read.
  const HANDLE Named = CreateFileA(Name, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Named == INVALID_HANDLE_VALUE)
    return false;
  Identity OfNamed, OfOut;
  const bool Known = IdentityOf(Named, OfNamed);
  CloseHandle(Named);
  return Known && OutputWritable() && IdentityOf(OutputHandle(), OfOut) &&
         SameIdentity(OfNamed, OfOut);
#elif defined(TESVARN_POSIX)
  struct stat Named = {}, Out = {};
  return OutputWritable() && stat(Name, &Named) == 0 && fstat(1, &Out) == 0 &&
         Named.st_dev == Out.st_dev && Named.st_ino == Out.st_ino &&
         (S_ISREG(Out.st_mode) || S_ISBLK(Out.st_mode));
#else
  return false;
#endif
}

bool OutputOnFile(std::FILE *File) {
#if defined(_WIN32)
  Identity OfFile, OfOut;
  return OutputWritable() && IdentityOf(HandleOf(File), OfFile) &&
         IdentityOf(OutputHandle(), OfOut) && SameIdentity(OfFile, OfOut);
#elif defined(TESVARN_POSIX)
  struct stat Open = {}, Out = {};
  return OutputWritable() && fstat(fileno(File), &Open) == 0 && fstat(1, &Out) == 0 &&
         JudgedAsOne(Open, Out);
#else
  static_cast<void>(File);
  return false;
#endif
}

std::ptrdiff_t ReadSystem(std::FILE *File, char *To, std::size_t Max) {
#if defined(_WIN32)
  return _read(_fileno(File), To, static_cast<unsigned>(std::min<std::size_t>(Max, INT_MAX)));
#elif defined(TESVARN_POSIX)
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

bool WriteAtSystem(std::FILE *File, const unsigned char *Data, std::size_t Count, long long At) {
#if defined(TESVARN_POSIX)
  // A run costs one call, and the image is never moved.
  const int Fd = fileno(File);
  while (Count > 0) {
    const ssize_t Written = pwrite(Fd, Data, Count, static_cast<off_t>(At));
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written <= 0)
      return false;
    Data += Written;
    Count -= static_cast<std::size_t>(Written);
    At += Written;
  }
  return true;
#else
  // Records lie below 2^31 (PositionTarget), so At fits a long everywhere.
  return std::fseek(File, static_cast<long>(At), SEEK_SET) == 0 &&
         std::fwrite(Data, 1, Count, File) == Count;
#endif
}

} // namespace tesvarn
