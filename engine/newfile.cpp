#include "newfile.h"

#include "filekind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesvarn {

using check::Append;
using check::Appendf;

namespace {

#if !defined(_WIN32)
// The folder's entry for the new name on the disk, where the system allows
// a folder to be synced: a file that is whole but not yet named there is
// not lost to a power cut either.
void SyncFolder(const char *Name) {
  const char *Slash = std::strrchr(Name, '/');
  check::Buffer Folder;
  if (!Slash)
    Append(Folder, ".");
  else
    Append(Folder, Name, Slash == Name ? 1 : static_cast<std::size_t>(Slash - Name));
  const int Fd = open(Folder.Data, O_RDONLY | O_DIRECTORY);
  if (Fd >= 0) {
    fsync(Fd);
    close(Fd);
  }
  check::Release(Folder);
}

// Names the written file, never over one that is there: by a hard link,
// or where the file system has none (vfat, exFAT) by a rename that refuses
// to replace. False, with errno set, when neither can be done.
bool PutInPlace(const char *Aside, const char *Name) {
#if defined(__EMSCRIPTEN__)
  // The page's module: its file system, which has no hard links, is its
  // own memory, where nothing else makes a name between the look and the
  // rename.
  struct stat Seen;
  if (stat(Name, &Seen) == 0)
    errno = EEXIST;
  return errno == ENOENT && std::rename(Aside, Name) == 0;
#else
  if (link(Aside, Name) == 0)
    return true;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
    return false;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, Aside, AT_FDCWD, Name, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
#endif
  errno = EOPNOTSUPP;
  return false;
#endif
}
#endif

} // namespace

bool OpenNewFile(NewFile &New, const char *Name) {
  New.Name = Name;
  New.File = nullptr;
#if defined(_WIN32)
  for (int N = 0; N < 100 && !New.File; ++N) {
    New.Aside.Len = 0;
    Appendf(New.Aside, "%s.partial-%02d", Name, N);
    const int Fd =
        _open(New.Aside.Data, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    New.File = Fd >= 0 ? _fdopen(Fd, "wb") : nullptr;
    if (Fd >= 0 && !New.File)
      _close(Fd);
    if (Fd < 0 && errno != EEXIST)
      break;
  }
#else
  // Named for what it is: a run killed before the file is whole leaves it
  // beside the file's name (the manual pages say so), never that name.
  New.Aside.Len = 0;
  Appendf(New.Aside, "%s.partial-XXXXXX", Name);
  const int Fd = mkstemp(New.Aside.Data);
  // mkstemp makes the file for its owner alone; the new file is made as
  // any other file, by the umask.
  const mode_t Mask = umask(0);
  umask(Mask);
  if (Fd >= 0)
    fchmod(Fd, 0666 & ~Mask);
  New.File = Fd >= 0 ? fdopen(Fd, "w") : nullptr;
  if (Fd >= 0 && !New.File) {
    const int Error = errno;
    close(Fd);
    std::remove(New.Aside.Data);
    errno = Error;
  }
#endif
  if (!New.File)
    check::Release(New.Aside);
  return New.File != nullptr;
}

int PlaceNewFile(NewFile &New, bool Written) {
  bool Done = Written;
  int Error = Written ? 0 : errno;
#if !defined(_WIN32)
  // On the disk before it is named: a power cut after the run must not
  // leave a file that is named but short.
  if (Done && (std::fflush(New.File) != 0 || fsync(fileno(New.File)) != 0)) {
    Done = false;
    Error = errno;
  }
#endif
  if (std::fclose(New.File) != 0 && Done) {
    Done = false;
    Error = errno;
  }
  New.File = nullptr;
#if defined(_WIN32)
  // rename never replaces a file on Windows.
  if (Done && std::rename(New.Aside.Data, New.Name) != 0) {
    Done = false;
    Error = Exists(New.Name) ? EEXIST : errno;
  }
#else
  if (Done && !PutInPlace(New.Aside.Data, New.Name)) {
    Done = false;
    Error = errno;
  }
#endif
  std::remove(New.Aside.Data);
#if !defined(_WIN32)
  // After the aside name is gone, so that one sync of the folder keeps the
  // new name and drops the aside one.
  if (Done)
    SyncFolder(New.Name);
#endif
  check::Release(New.Aside);
  return Done ? 0 : Error ? Error : EIO;
}

} // namespace tesvarn
