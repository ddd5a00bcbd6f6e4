// What the system says a file is, and the calls on files that differ
// between systems: the check judges a file by its kind before it opens it,
// so that a FIFO is never waited on and a terminal never taken.
#include "filekind.h"
#include "storage.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesvarn {

// Answers questions about a file, by name or by open stream, with a Windows and a POSIX branch
// wherever the calls differ. Nothing is remembered between calls, so an answer holds only for the
// moment it was asked. OpenWithoutWaiting and StandInForFifo hand the caller a stream to close, or
// null. SeekTo, SizeOf and ReadAt move a stream's position; RegularSize leaves it alone.
FileKind KindOfName(const char *Name) {
#if defined(_WIN32)
  struct _stat64 St = {};
  if (_stat64(Name, &St) != 0)
    return FileKind::Missing;
  if (St.st_mode & _S_IFDIR)
    return FileKind::Folder;
  if (St.st_mode & _S_IFCHR)
    return FileKind::CharacterDevice;
  if (St.st_mode & _S_IFIFO)
    return FileKind::Fifo;
  return FileKind::Regular;
#else
  struct stat St = {};
  // Every failure of stat counts as Missing, not absence alone: a link that leads nowhere, or a
  // folder on the path that may not be searched, ends here too.
  if (stat(Name, &St) != 0)
    return FileKind::Missing;
  if (S_ISDIR(St.st_mode))
    return FileKind::Folder;
  if (S_ISFIFO(St.st_mode))
    return FileKind::Fifo;
  if (S_ISCHR(St.st_mode))
    return FileKind::CharacterDevice;
  if (S_ISBLK(St.st_mode))
    return FileKind::BlockDevice;
  if (S_ISSOCK(St.st_mode))
    return FileKind::Socket;
  return FileKind::Regular;
#endif
}

bool IsNullDevice(const char *Name) {
#if defined(_WIN32)
  return _stricmp(Name, "NUL") == 0 || _stricmp(Name, "\\\\.\\NUL") == 0;
#else
  struct stat St = {}, Null = {};
  // Compared by device number, so another node or a link to the same device matches whatever its
  // path. S_ISCHR comes first because block devices are numbered separately.
  return stat(Name, &St) == 0 && stat("/dev/null", &Null) == 0 && S_ISCHR(St.st_mode) &&
         St.st_rdev == Null.st_rdev;
#endif
}

bool MayReadAndWrite(const char *Name, bool Probe) {
#if defined(_WIN32)
  static_cast<void>(Probe);
  return _access(Name, 6) == 0;
#elif defined(__EMSCRIPTEN__)
  static_cast<void>(Probe);
  return access(Name, R_OK | W_OK) == 0;
#else
  // AT_EACCESS asks for the effective user, as open itself does; plain access would judge by the
  // real one.
  if (!Probe)
    return faccessat(AT_FDCWD, Name, R_OK | W_OK, AT_EACCESS) == 0;
  // Without O_CREAT or O_TRUNC the trial neither makes a missing file nor empties one that is
  // there.
  const int Fd = open(Name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0)
    return false;
  close(Fd);
  return true;
#endif
}

bool Exists(const char *Name) {
#if defined(_WIN32)
  struct _stat64 St = {};
  return _stat64(Name, &St) == 0;
#else
  struct stat St = {};
  // lstat looks at the link itself, so a dangling link exists here while KindOfName calls it
  // Missing.
  return lstat(Name, &St) == 0;
#endif
}

bool SameName(const char *A, const char *B) {
  if (std::strcmp(A, B) == 0)
    return true;
#if defined(_WIN32)
  char FullA[_MAX_PATH], FullB[_MAX_PATH];
  return _fullpath(FullA, A, sizeof FullA) && _fullpath(FullB, B, sizeof FullB) &&
         _stricmp(FullA, FullB) == 0;
#else
  struct stat StA = {}, StB = {};
  // Device and inode together identify a file, so hard links and symbolic links to it match as
  // well. When either stat fails, the folders decide below.
  if (stat(A, &StA) == 0 && stat(B, &StB) == 0)
    return StA.st_dev == StB.st_dev && StA.st_ino == StB.st_ino;
  // The folder of each, resolved, and the name in it.
  const auto Split = [](const char *Name, check::Buffer &Folder) -> const char * {
    const char *Slash = std::strrchr(Name, '/');
    if (!Slash)
      check::Append(Folder, ".");
    else
      check::Append(Folder, Name, Slash == Name ? 1 : static_cast<std::size_t>(Slash - Name));
    return Slash ? Slash + 1 : Name;
  };
  check::Buffer FolderA, FolderB;
  const char *LastA = Split(A, FolderA), *LastB = Split(B, FolderB);
  struct stat InA = {}, InB = {};
  // Worked out before the releases below, since stat still reads both folder buffers.
  const bool Same = stat(FolderA.Data, &InA) == 0 && stat(FolderB.Data, &InB) == 0 &&
                    InA.st_dev == InB.st_dev && InA.st_ino == InB.st_ino &&
                    std::strcmp(LastA, LastB) == 0;
  check::Release(FolderA);
  check::Release(FolderB);
  return Same;
#endif
}

bool OutputOnFifo(const char *Name) {
#if defined(_WIN32)
  static_cast<void>(Name);
  return false;
#else
  struct stat Named = {}, Out = {};
  const int Flags = fcntl(1, F_GETFL);
  // The access mode is a field, not a flag, hence the mask. A closed descriptor 1 gives negative
  // flags, and a null Name stops the chain before stat.
  return Name && Flags >= 0 && (Flags & O_ACCMODE) != O_RDONLY && fstat(1, &Out) == 0 &&
         S_ISFIFO(Out.st_mode) && stat(Name, &Named) == 0 && Named.st_dev == Out.st_dev &&
         Named.st_ino == Out.st_ino;
#endif
}

bool SeekTo(std::FILE *File, long long Position) {
#if defined(_WIN32)
  return _fseeki64(File, Position, SEEK_SET) == 0;
#else
  return fseeko(File, static_cast<off_t>(Position), SEEK_SET) == 0;
#endif
}

long long SizeOf(std::FILE *File) {
#if defined(_WIN32)
  if (_fseeki64(File, 0, SEEK_END) != 0)
    return -1;
  return _ftelli64(File);
#else
  // The stream is left at its end, so a reader must seek again, as ReadAt does.
  if (fseeko(File, 0, SEEK_END) != 0)
    return -1;
  return static_cast<long long>(ftello(File));
#endif
}

std::size_t ReadAt(std::FILE *File, long long Position, unsigned char *To, std::size_t Count) {
  // A failed seek gives 0, the same as a read at the end of the file.
  if (!SeekTo(File, Position))
    return 0;
  return std::fread(To, 1, Count, File);
}

std::FILE *OpenWithoutWaiting(const char *Name) {
#if defined(_WIN32)
  return std::fopen(Name, "rb");
#else
  const int Fd = open(Name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0)
    return nullptr;
  std::FILE *File = fdopen(Fd, "rb");
  // fdopen takes the descriptor over only when it succeeds; on failure it must be closed here or
  // it leaks.
  if (!File)
    close(Fd);
  return File;
#endif
}

std::FILE *StandInForFifo() {
  int Ends[2] = {-1, -1};
#if defined(_WIN32)
  if (_pipe(Ends, 256, _O_BINARY) != 0)
    return nullptr;
  _close(Ends[1]);
  std::FILE *File = _fdopen(Ends[0], "rb");
  if (!File)
    _close(Ends[0]);
#else
  if (pipe(Ends) != 0)
    return nullptr;
  // With no write end left open, a read meets end of file at once instead of waiting.
  close(Ends[1]);
  std::FILE *File = fdopen(Ends[0], "rb");
  if (!File)
    close(Ends[0]);
#endif
  return File;
}

long long RegularSize(std::FILE *File) {
#if defined(_WIN32)
  struct _stat64 St = {};
  if (_fstat64(_fileno(File), &St) != 0 || !(St.st_mode & _S_IFREG))
    return -1;
  return static_cast<long long>(St.st_size);
#else
  struct stat St = {};
  // Asked of the descriptor, so no seek is needed; an empty regular file gives 0, distinct from
  // -1.
  if (fstat(fileno(File), &St) != 0 || !S_ISREG(St.st_mode))
    return -1;
  return static_cast<long long>(St.st_size);
#endif
}

} // namespace tesvarn
