// The undo file: S1 records of the bytes the patch overwrites, as they were
// before the whole patch, at the addresses that reach them with the same
// offset. Written aside and synced, then put in place only where no file is
// (link, a rename that never replaces where there are no hard links, or
// rename on Windows, which never replaces), and removed on any failure.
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

constexpr long long MaxData = 0xFF - 3;
constexpr long long RecordData = 16;

// Whether an S1 record at address A reaches Position with this offset, and
// its address field: four hex digits, or the 4-character negative values
// that tesvarn reads as 0xFFFFF001 to 0xFFFFFFFF.
bool Field(std::uint32_t OffSet, long long Position, char (&Out)[8]) {
  const long long A = Position + OffSet;
  if (A > 0xFFFFFFFFLL)
    return false;
  if (A <= 0xFFFF) {
    std::snprintf(Out, sizeof Out, "%04llX", static_cast<unsigned long long>(A));
    return true;
  }
  if (A >= 0xFFFFF001LL) {
    std::snprintf(Out, sizeof Out, "-%03llX", static_cast<unsigned long long>(0x100000000LL - A));
    return true;
  }
  return false;
}

bool PutRecord(Engine &En, std::FILE *To, std::uint32_t OffSet, long long Start, long long End) {
  char Address[8];
  Field(OffSet, Start, Address);
  const auto A = static_cast<std::uint32_t>(Start + OffSet);
  const auto Count = static_cast<unsigned>(End - Start + 1 + 3);
  unsigned Sum = Count + (A & 0xFF) + (A >> 8 & 0xFF);
  if (std::fprintf(To, "S1%02X%s", Count, Address) < 0)
    return false;
  for (long long P = Start; P <= End; ++P) {
    unsigned char Byte = 0;
    OriginalByte(En, P, Byte);
    Sum += Byte;
    if (std::fprintf(To, "%02X", Byte) < 0)
      return false;
  }
  return std::fprintf(To, "%02X\n", 0xFF - (Sum & 0xFF)) >= 0;
}

// The records for the written run of positions First to Last; false when a
// write failed.
bool PutRun(Engine &En, std::FILE *To, long long First, long long Last) {
  Report &R = *En.R;
  long long Pos = First;
  char Address[8];
  while (Pos <= Last) {
    long long Start = Pos;
    // Past 0xFFFF no address field names the position: a record from an
    // address that has one runs on into it, restoring the bytes between.
    while (Start > Pos - MaxData + 1 && Start > 0 && !Field(R.OffSet, Start, Address))
      --Start;
    unsigned char Byte = 0;
    bool Known = Field(R.OffSet, Start, Address);
    for (long long P = Start; Known && P < Pos; ++P)
      Known = OriginalByte(En, P, Byte) && P < R.SizeBefore;
    if (!Known) {
      ++R.NotUndone;
      ++Pos;
      continue;
    }
    long long End = Start < Pos ? Start + MaxData - 1 : Pos + RecordData - 1;
    if (End > Last)
      End = Last;
    if (!PutRecord(En, To, R.OffSet, Start, End))
      return false;
    ++R.UndoRecords;
    Pos = End + 1;
  }
  return true;
}

bool PutAll(Engine &En, std::FILE *To) {
  Report &R = *En.R;
  if (std::fputs("S00600004844521B\n", To) < 0)
    return false;
  OverlayRestart(En);
  long long Pos = 0, First = -1, Last = -2;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  while (OverlayNext(En, Pos, Orig, Known, Now)) {
    // Bytes past the image's end were not there to take back.
    if (Pos >= R.SizeBefore) {
      ++R.NotUndone;
      continue;
    }
    if (Pos != Last + 1) {
      if (First >= 0 && !PutRun(En, To, First, Last))
        return false;
      First = Pos;
    }
    Last = Pos;
  }
  if (First >= 0 && !PutRun(En, To, First, Last))
    return false;
  return std::fputs("S9030000FC\n", To) >= 0;
}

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

void WriteUndo(Engine &En) {
  Report &R = *En.R;
  const Options &O = *En.O;
  if (R.Status < 0) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: what tesvarn would write is not known", O.Undo);
    return;
  }
  if (R.Written > 0 && !En.ImageReadable) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: the image's bytes cannot be read", O.Undo);
    return;
  }
  Buffer Aside;
#if defined(_WIN32)
  std::FILE *To = nullptr;
  for (int N = 0; N < 100 && !To; ++N) {
    Aside.Len = 0;
    Appendf(Aside, "%s.partial-%02d", O.Undo, N);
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
  // it beside the undo file's name (the manual says so), never that name.
  Appendf(Aside, "%s.partial-XXXXXX", O.Undo);
  const int Fd = mkstemp(Aside.Data);
  // mkstemp makes the file for its owner alone; the undo file is made as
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
    Appendf(R.Usage, "tesvarn-check: --undo %s: %s", O.Undo, std::strerror(errno));
    Release(Aside);
    return;
  }
  bool Done = PutAll(En, To);
  int Error = errno;
#if !defined(_WIN32)
  // On the disk before it is named: a power cut after the check must not
  // leave an undo file that is named but short.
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
  if (Done && std::rename(Aside.Data, O.Undo) != 0) {
    Done = false;
    Error = errno;
  }
#else
  if (Done && !PutInPlace(Aside.Data, O.Undo)) {
    Done = false;
    Error = errno;
  }
  if (Done)
    SyncFolder(O.Undo);
#endif
  std::remove(Aside.Data);
  if (!Done && Error == EOPNOTSUPP) {
    Appendf(R.Usage,
            "tesvarn-check: --undo %s: the file system has no hard links, nor a rename that "
            "never replaces a file: the undo file cannot be put in place safely",
            O.Undo);
    R.UndoRecords = 0;
  } else if (!Done) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: %s", O.Undo, std::strerror(Error));
    R.UndoRecords = 0;
  } else {
    R.UndoWritten = true;
  }
  Release(Aside);
}

} // namespace check
} // namespace tesvarn
