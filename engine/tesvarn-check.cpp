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
  const int Status = O.Help ? 0 : ExitStatus(R);
  if (Out.Len > 0)
    std::fwrite(Out.Data, 1, Out.Len, stdout);
  Release(Out);
  Release(R);
  Release(O);
  return Status;
}
