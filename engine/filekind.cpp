// What the system says a file is, and the calls on files that differ
// between systems: the check judges a file by its kind before it opens it,
// so that a FIFO is never waited on and a terminal never taken.
#include "filekind.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesvarn {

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
  return stat(Name, &St) == 0 && stat("/dev/null", &Null) == 0 && S_ISCHR(St.st_mode) &&
         St.st_rdev == Null.st_rdev;
#endif
}

bool MayReadAndWrite(const char *Name) {
#if defined(_WIN32)
  return _access(Name, 6) == 0;
#elif defined(__EMSCRIPTEN__)
  return access(Name, R_OK | W_OK) == 0;
#else
  return faccessat(AT_FDCWD, Name, R_OK | W_OK, AT_EACCESS) == 0;
#endif
}

bool Exists(const char *Name) {
#if defined(_WIN32)
  struct _stat64 St = {};
  return _stat64(Name, &St) == 0;
#else
  struct stat St = {};
  return lstat(Name, &St) == 0;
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
  if (fseeko(File, 0, SEEK_END) != 0)
    return -1;
  return static_cast<long long>(ftello(File));
#endif
}

std::size_t ReadAt(std::FILE *File, long long Position, unsigned char *To, std::size_t Count) {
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
  if (!File)
    close(Fd);
  return File;
#endif
}

long long RegularSize(std::FILE *File) {
#if defined(_WIN32)
  struct _stat64 St = {};
  if (_fstat64(_fileno(File), &St) != 0 || !(St.st_mode & _S_IFREG))
    return -1;
  return static_cast<long long>(St.st_size);
#else
  struct stat St = {};
  if (fstat(fileno(File), &St) != 0 || !S_ISREG(St.st_mode))
    return -1;
  return static_cast<long long>(St.st_size);
#endif
}

} // namespace tesvarn
