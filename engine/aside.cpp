// A new file, never half written and never over one that is there: written
// aside, synced, then put in place only where no file is (a hard link, a
// rename that never replaces where there are no hard links, or rename on
// Windows, which never replaces), and the aside file removed whatever came
// of it. The undo file and the output image are written so.
#include "engine.h"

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
namespace check {

namespace {

#if !defined(_WIN32)
// The folder's entry for the new name on the disk, where the system allows
// a folder to be synced: a file that is whole but not yet named there is
// not lost to a power cut either.
void SyncFolder(const char *Name) {
  const char *Slash = std::strrchr(Name, '/');
  Buffer Folder;
  if (!Slash)
    Append(Folder, ".");
  else
    Append(Folder, Name, Slash == Name ? 1 : static_cast<std::size_t>(Slash - Name));
  const int Fd = open(Folder.Data, O_RDONLY | O_DIRECTORY);
  if (Fd >= 0) {
    fsync(Fd);
    close(Fd);
  }
  Release(Folder);
}

// Names the written file, never over one that is there: by a hard link,
// or where the file system has none (vfat, exFAT) by a rename that refuses
// to replace. False, with errno set, when neither can be done.
bool PutInPlace(const char *Aside, const char *Name) {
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
}
#endif

} // namespace

int WriteNewFile(const char *Name, bool (*Put)(void *Context, std::FILE *To), void *Context) {
  Buffer Aside;
#if defined(_WIN32)
  std::FILE *To = nullptr;
  for (int N = 0; N < 100 && !To; ++N) {
    Aside.Len = 0;
    Appendf(Aside, "%s.partial-%02d", Name, N);
    const int Fd =
        _open(Aside.Data, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    To = Fd >= 0 ? _fdopen(Fd, "wb") : nullptr;
    if (Fd >= 0 && !To)
      _close(Fd);
    if (Fd < 0 && errno != EEXIST)
      break;
  }
#else
  // Named for what it is: a check killed before the file is whole leaves
  // it beside the new file's name (the manual says so), never that name.
  Appendf(Aside, "%s.partial-XXXXXX", Name);
  const int Fd = mkstemp(Aside.Data);
  // mkstemp makes the file for its owner alone; the new file is made as
  // any other file, by the umask.
  const mode_t Mask = umask(0);
  umask(Mask);
  if (Fd >= 0)
    fchmod(Fd, 0666 & ~Mask);
  std::FILE *To = Fd >= 0 ? fdopen(Fd, "w") : nullptr;
  if (Fd >= 0 && !To)
    close(Fd);
#endif
  if (!To) {
    const int Error = errno;
    Release(Aside);
    return Error ? Error : EIO;
  }
  bool Done = Put(Context, To);
  int Error = errno;
#if !defined(_WIN32)
  // On the disk before it is named: a power cut after the check must not
  // leave a file that is named but short.
  if (Done && (std::fflush(To) != 0 || fsync(fileno(To)) != 0)) {
    Done = false;
    Error = errno;
  }
#endif
  if (std::fclose(To) != 0 && Done) {
    Done = false;
    Error = errno;
  }
#if defined(_WIN32)
  // rename never replaces a file on Windows.
  if (Done && std::rename(Aside.Data, Name) != 0) {
    Done = false;
    Error = errno;
  }
#else
  if (Done && !PutInPlace(Aside.Data, Name)) {
    Done = false;
    Error = errno;
  }
#endif
  std::remove(Aside.Data);
#if !defined(_WIN32)
  // After the aside name is gone, so that one sync of the folder keeps the
  // new name and drops the aside one.
  if (Done)
    SyncFolder(Name);
#endif
  Release(Aside);
  if (Done)
    return 0;
  return Error ? Error : EIO;
}

} // namespace check
} // namespace tesvarn
