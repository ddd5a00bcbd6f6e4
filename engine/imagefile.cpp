#include "imagefile.h"

#include <cerrno>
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

namespace {

#if defined(_WIN32)
using FileStat = struct _stat64;
int StatName(const char *Name, FileStat &S) { return _stat64(Name, &S); }
int StatFd(int Fd, FileStat &S) { return _fstat64(Fd, &S); }
bool IsRegular(const FileStat &S) { return (S.st_mode & _S_IFMT) == _S_IFREG; }
FileKind KindOf(const FileStat &S) {
  if ((S.st_mode & _S_IFMT) == _S_IFDIR)
    return FileKind::Folder;
  if ((S.st_mode & _S_IFMT) == _S_IFCHR)
    return FileKind::CharacterDevice;
  if ((S.st_mode & _S_IFMT) == _S_IFIFO)
    return FileKind::Fifo;
  return FileKind::Other;
}
// Without _O_BINARY the C runtime would translate line ends and take Ctrl-Z as the end of the
// file, so positions and bytes would not match the disk.
int OpenName(const char *Name, bool Writing) {
  return _open(Name, (Writing ? _O_RDWR : _O_RDONLY) | _O_BINARY);
}

// Seeks and then reads, which moves the file position, unlike pread. The cap of 1 GiB keeps the
// count within the int that _read returns.
std::ptrdiff_t ReadAt(int Fd, unsigned char *To, std::size_t Max, std::uint64_t At) {
  if (_lseeki64(Fd, static_cast<long long>(At), SEEK_SET) < 0)
    return -1;
  return _read(Fd, To, static_cast<unsigned>(Max < 0x40000000u ? Max : 0x40000000u));
}

std::ptrdiff_t WriteAt(int Fd, const unsigned char *From, std::size_t Count, std::uint64_t At) {
  if (_lseeki64(Fd, static_cast<long long>(At), SEEK_SET) < 0)
    return -1;
  return _write(Fd, From, static_cast<unsigned>(Count));
}

bool Sync(int Fd) { return _commit(Fd) == 0; }
int Close(int Fd) { return _close(Fd); }
#else
using FileStat = struct stat;
int StatName(const char *Name, FileStat &S) { return stat(Name, &S); }
int StatFd(int Fd, FileStat &S) { return fstat(Fd, &S); }
bool IsRegular(const FileStat &S) { return S_ISREG(S.st_mode); }
FileKind KindOf(const FileStat &S) {
  if (S_ISDIR(S.st_mode))
    return FileKind::Folder;
  if (S_ISFIFO(S.st_mode))
    return FileKind::Fifo;
  if (S_ISCHR(S.st_mode))
    return FileKind::CharacterDevice;
  if (S_ISBLK(S.st_mode))
    return FileKind::BlockDevice;
  if (S_ISSOCK(S.st_mode))
    return FileKind::Socket;
  return FileKind::Other;
}
// Not blocking: should the name be swapped for a FIFO after it was judged,
// the open still returns (and the file is judged again).
int OpenName(const char *Name, bool Writing) {
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor from programs started later.
  return open(Name, (Writing ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// A call interrupted by a signal before it read anything is repeated. 0 means the end of the file,
// and fewer bytes than asked for are passed on as they are.
std::ptrdiff_t ReadAt(int Fd, unsigned char *To, std::size_t Max, std::uint64_t At) {
  for (;;) {
    const ssize_t Got = pread(Fd, To, Max, static_cast<off_t>(At));
    if (Got >= 0 || errno != EINTR)
      return Got;
  }
}

std::ptrdiff_t WriteAt(int Fd, const unsigned char *From, std::size_t Count, std::uint64_t At) {
  for (;;) {
    const ssize_t Put = pwrite(Fd, From, Count, static_cast<off_t>(At));
    if (Put >= 0 || errno != EINTR)
      return Put;
  }
}

// A file system that cannot sync (EINVAL) keeps nothing back to report.
bool Sync(int Fd) { return fsync(Fd) == 0 || errno == EINVAL; }
int Close(int Fd) { return close(Fd); }
#endif

// The bytes lent out lie in Image.Block and last until the next call overwrites them. A request
// larger than the block is cut to its size, so the caller must go by the count returned.
std::ptrdiff_t ViewImage(void *Context, std::uint64_t Position, std::size_t Max,
                         const unsigned char **Bytes) {
  auto &Image = *static_cast<ImageFile *>(Context);
  const std::size_t Want = Max < sizeof Image.Block ? Max : sizeof Image.Block;
  const std::ptrdiff_t Got = ReadAt(Image.Fd, Image.Block, Want, Position);
  Image.ReadError = Got < 0 ? errno : 0;
  *Bytes = Image.Block;
  return Got;
}

// Writes all Count bytes, or returns how many went out before a failure.
std::size_t WriteAll(int Fd, const unsigned char *From, std::size_t Count, std::uint64_t At,
                     int &Error) {
  std::size_t Done = 0;
  while (Done < Count) {
    const std::ptrdiff_t Put = WriteAt(Fd, From + Done, Count - Done, At + Done);
    // A write that takes no bytes and reports no error would repeat forever, so it counts as a
    // full disk.
    if (Put <= 0) {
      Error = Put < 0 ? errno : ENOSPC;
      break;
    }
    Done += static_cast<std::size_t>(Put);
  }
  return Done;
}

} // namespace

OpenOutcome OpenImage(ImageFile &Image, const char *Name, bool ForWriting, int &Error,
                      FileKind &Kind) {
  Image.Name = Name;
  FileStat Named = {};
  // The name is judged before it is opened, since opening a device or a FIFO can itself have an
  // effect.
  if (StatName(Name, Named) != 0) {
    Error = errno;
    return OpenOutcome::CannotOpen;
  }
  if (!IsRegular(Named)) {
    Kind = KindOf(Named);
    return OpenOutcome::NotAnImage;
  }
  int Fd = -1;
  // A file that cannot be opened for writing is still opened for reading. The outcome is Opened
  // all the same, so whoever means to write must look at Writable; WriteError holds the reason.
  if (ForWriting) {
    Fd = OpenName(Name, true);
    Image.Writable = Fd >= 0;
    Image.WriteError = Fd >= 0 ? 0 : errno;
  }
  if (Fd < 0)
    Fd = OpenName(Name, false);
  if (Fd < 0) {
    Error = errno;
    return OpenOutcome::CannotOpen;
  }
  FileStat Opened = {};
  if (StatFd(Fd, Opened) != 0 || !IsRegular(Opened)) {
    Error = errno;
    Kind = KindOf(Opened);
    Close(Fd);
    return OpenOutcome::NotAnImage;
  }
  Image.Fd = Fd;
  // Taken from the open descriptor, not from the name, so it belongs to the file that will be
  // read.
  Image.Size = static_cast<std::uint64_t>(Opened.st_size);
  return OpenOutcome::Opened;
}

// The source keeps a pointer to Image, which must stay in place and open while the source is used.
ByteSource SourceOf(ImageFile &Image) { return {&Image, ViewImage}; }

FixOutcome WriteWord(const ImageFile &Image, std::uint64_t Position, const unsigned char New[2],
                     const unsigned char Old[2], std::size_t Count, int &Error) {
  const std::size_t Put = WriteAll(Image.Fd, New, Count, Position, Error);
  if (Put < Count) {
    // Written in part: one byte of the new word beside one of the old
    // would be a wrong word that looks deliberate. Put the old one back.
    int Ignored = 0;
    return Put == 0 || WriteAll(Image.Fd, Old, Put, Position, Ignored) == Put
               ? FixOutcome::NotWritten
               : FixOutcome::HalfWritten;
  }
  unsigned char Back[2] = {};
  if (!Sync(Image.Fd)) {
    Error = errno;
    return FixOutcome::HalfWritten;
  }
  // Read back: the word that the image now holds is the one reported.
  const std::ptrdiff_t Got = ReadAt(Image.Fd, Back, Count, Position);
  if (Got != static_cast<std::ptrdiff_t>(Count) || std::memcmp(Back, New, Count) != 0) {
    Error = Got < 0 ? errno : EIO;
    return FixOutcome::HalfWritten;
  }
  return FixOutcome::Written;
}

bool CloseImage(ImageFile &Image, int &Error) {
  if (Image.Fd < 0)
    return true;
  const bool Closed = Close(Image.Fd) == 0;
  Error = Closed ? 0 : errno;
  // Cleared even when closing failed, so a second call returns true and does not close a
  // descriptor number that may be in use again.
  Image.Fd = -1;
  return Closed;
}

} // namespace tesvarn
