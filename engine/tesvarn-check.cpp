// tesvarn-check: what `tesvarn patch.s19 0xOffSet image.bin` would do to the
// image, and what looks wrong, without writing to either file. The engine
// (check.h) does the work and words every text; main passes argv and prints.
#include "check.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#include <unistd.h>
#endif

int main(int argc, char *argv[]) {
  using namespace tesvarn::check;
  Options O;
  if (!tesvarn::PrepareProcess(O.MendedStreams))
    return 2;
  Report R;
  const bool Parsed = ParseOptions(argc, argv, O, R.Usage);
  if (Parsed && !O.Help)
    Check(O, R);
  // Standard output on a file that an argument names: the error line would
  // land in it, were that an input.
  if (R.Usage.Len > 0 && OutputOnArgument(argc, argv))
    R.Silent = true;
  Buffer Out;
  if (O.Help) {
    WriteHelp(Out);
  } else if (O.Json) {
    if (!R.Silent)
      WriteJson(O, R, Out);
  } else {
#if defined(_WIN32)
    const bool Terminal = false;
#else
    const bool Terminal = isatty(1) != 0;
#endif
    WriteText(O, R, Terminal && !std::getenv("NO_COLOR"), Out);
  }
  int Status = O.Help ? 0 : ExitStatus(R);
  // A report that does not reach its reader (a full disk, a closed pipe)
  // is no report: status 2, as for a usage error.
  if (Out.Len > 0 &&
      (std::fwrite(Out.Data, 1, Out.Len, stdout) != Out.Len || std::fflush(stdout) != 0))
    Status = 2;
  Release(Out);
  Release(R);
  Release(O);
  return Status;
}
