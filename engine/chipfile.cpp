// The files of tesvarn-chip and tesvarn-diff at the system's edges: an
// input opened as tesvarn-sum opens its image, read straight at a
// position, and standard output. The texts written here are what scripts
// read from both commands: each is whole, one format.
#include "chip.h"
#include "sumtext.h"

#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tesvarn {

namespace {

// What a file that is no regular file is, and the role it was given (the
// image, the chip read, a side of a comparison): the input of a command
// that reads it, not always an image.
void NotRegular(Text &Line, const char *Name, const char *Role, FileKind Kind) {
  check::Buffer Said;
  switch (Kind) {
  case FileKind::Folder:
    Appendf(Said, "refused: %s is a folder; %s must be a regular file", Name, Role);
    break;
  case FileKind::Fifo:
    Appendf(Said, "refused: %s is a FIFO or pipe; %s must be a regular file", Name, Role);
    break;
  case FileKind::CharacterDevice:
    Appendf(Said, "refused: %s is a character device; %s must be a regular file", Name, Role);
    break;
  case FileKind::BlockDevice:
    Appendf(Said, "refused: %s is a block device; %s must be a regular file", Name, Role);
    break;
  case FileKind::Socket:
    Appendf(Said, "refused: %s is a socket; %s must be a regular file", Name, Role);
    break;
  case FileKind::Missing:
  case FileKind::Regular:
  case FileKind::Other:
    Appendf(Said, "refused: %s is not a regular file; %s must be a regular file", Name, Role);
    break;
  }
  sumtext::Clear(Line);
  sumtext::Append(Line, Said.Data, Said.Len);
  check::Release(Said);
}

} // namespace

bool OpenInput(ImageFile &File, const char *Name, const char *Role, unsigned MendedStreams,
               Text &Line) {
  if (NamesMendedStream(MendedStreams, Name)) {
    FormatClosedStream(Line, Name);
    return false;
  }
  int Error = 0;
  FileKind Kind = FileKind::Other;
  switch (OpenImage(File, Name, false, Error, Kind)) {
  case OpenOutcome::Opened:
    return true;
  case OpenOutcome::CannotOpen:
    FormatCannotOpen(Line, Name, Error);
    return false;
  case OpenOutcome::NotAnImage:
    NotRegular(Line, Name, Role, Kind);
    return false;
  }
  return false;
}

bool ReadAt(ImageFile &File, std::uint64_t Position, unsigned char *To, std::size_t Count) {
  // Straight into the caller's block: a block of the file's own between
  // would be one more to touch, and to copy, at every start.
  while (Count > 0) {
#if defined(_WIN32)
    const unsigned Max = Count < 0x40000000u ? static_cast<unsigned>(Count) : 0x40000000u;
    const long long Got = _lseeki64(File.Fd, static_cast<long long>(Position), SEEK_SET) < 0
                              ? -1
                              : _read(File.Fd, To, Max);
#else
    const ssize_t Got = pread(File.Fd, To, Count, static_cast<off_t>(Position));
    if (Got < 0 && errno == EINTR)
      continue;
#endif
    File.ReadError = Got < 0 ? errno : 0;
    if (Got <= 0)
      return false;
    const auto N = static_cast<std::size_t>(Got);
    To += N;
    Position += N;
    Count -= N;
  }
  return true;
}

void Flush(check::Buffer &Out) {
  if (Out.Len > 0)
    std::fwrite(Out.Data, 1, Out.Len, stdout);
  Out.Len = 0;
  std::fflush(stdout);
}

} // namespace tesvarn
