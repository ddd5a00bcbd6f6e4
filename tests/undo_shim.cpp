// Loaded before the C library (LD_PRELOAD) by tests/check_undo_place.sh: a
// stand-in for fsync, link and renameat2 that logs them, in order, to the
// file UNDO_SHIM_LOG, and plays a file system without hard links
// (UNDO_SHIM=nolink, link fails with EPERM as on vfat) and without a rename
// that never replaces (UNDO_SHIM=nolink,norename); a link that fails for
// another reason (linkmax: EMLINK), a rename that finds the name taken
// (nolink,renametaken: EEXIST), a full disk (full: a file's fsync fails
// with ENOSPC), and a check killed while it syncs the file (kill: SIGKILL
// at that fsync).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

bool Plays(const char *Word) {
  const char *Env = std::getenv("UNDO_SHIM");
  return Env && std::strstr(Env, Word);
}

// One line of the log; the file is opened for each line, so that no state
// outlives a call.
void Log(const char *What, const struct stat *St) {
  const char *Name = std::getenv("UNDO_SHIM_LOG");
  std::FILE *To = Name ? std::fopen(Name, "a") : nullptr;
  if (!To)
    return;
  if (St)
    std::fprintf(To, "%s %llu\n", What, static_cast<unsigned long long>(St->st_ino));
  else
    std::fprintf(To, "%s\n", What);
  std::fclose(To);
}

template <typename Fn> Fn Next(const char *Name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, Name));
}

} // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fsync(int Fd) {
  struct stat St = {};
  if (fstat(Fd, &St) == 0)
    Log(S_ISDIR(St.st_mode) ? "fsync-folder" : "fsync-file", &St);
  if (Plays("kill") && S_ISREG(St.st_mode))
    raise(SIGKILL);
  if (Plays("full") && !S_ISDIR(St.st_mode)) {
    errno = ENOSPC;
    return -1;
  }
  return Next<int (*)(int)>("fsync")(Fd);
}

// The C library's declarations name the parameters in its own way.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int link(const char *From, const char *To) {
  struct stat St = {};
  if (stat(From, &St) == 0)
    Log("link", &St);
  if (Plays("nolink") || Plays("linkmax")) {
    errno = Plays("linkmax") ? EMLINK : EPERM;
    return -1;
  }
  return Next<int (*)(const char *, const char *)>("link")(From, To);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int renameat2(int FromDir, const char *From, int ToDir, const char *To, unsigned Flags) {
  struct stat St = {};
  if (stat(From, &St) == 0)
    Log(Flags ? "renameat2-noreplace" : "renameat2", &St);
  if (Plays("norename") || Plays("renametaken")) {
    errno = Plays("renametaken") ? EEXIST : EINVAL;
    return -1;
  }
  return Next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
      FromDir, From, ToDir, To, Flags);
}
