#include "tesvarn.h"

#include <csignal>

// Under node (the WebAssembly build) the standard streams are node's, which
// mends closed ones itself, and poll cannot reach them.
#if (defined(__unix__) || defined(__APPLE__)) && !defined(__EMSCRIPTEN__)
#define TESVARN_MEND_STANDARD_STREAMS
#include <fcntl.h>
#include <poll.h>

namespace {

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

} // namespace
#endif

namespace {

// The run's state: in static storage, as its buffers would not fit a small
// stack; at namespace scope and constant-initialised, so that no guard of a
// function's static (and with it the C++ runtime) comes into the binary.
tesvarn::PatchRun Run;

} // namespace

int main(int argc, char *argv[]) {
#ifdef TESVARN_MEND_STANDARD_STREAMS
  if (!OpenClosedStandardStreams(Run.MendedStreams))
    return 1;
#endif
#ifdef SIGXFSZ
  // Past a file-size limit the write fails and is reported, in place of a
  // silent death that loses even the banner.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return tesvarn::RunPatch(Run, argc, argv);
}
