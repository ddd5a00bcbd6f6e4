// The S1 lines that the run never reads: those after the S9 that ends the
// run, or after a Ctrl-Z, which ends the file as tesvarn reads it. The rest
// of a regular file is read again from its start, a block at a time.
#include "engine.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

// Counts the lines of Bytes that read as S1 records (ReadsAsS1), as
// record-passed-over reads a line.
struct S1Lines {
  AfterEnd &Out;
  std::size_t Line;
  std::size_t Len = 0;
  char Start[64] = {}; // the line's first bytes
  void Feed(const unsigned char *Bytes, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) {
      if (Bytes[I] == '\n') {
        End();
        ++Line;
      } else if (Len < sizeof Start) {
        Start[Len++] = static_cast<char>(Bytes[I]);
      }
    }
  }
  void End() {
    unsigned char Why = 0;
    if (ReadsAsS1(Start, Len, Why) && Out.Count++ < AfterEndShown)
      Out.Lines[Out.Count - 1] = Line;
    Len = 0;
  }
};

} // namespace

AfterEnd AfterEndSeen(Engine &En) {
  const PatchRun &Run = En.Run;
  AfterEnd A = {StopKind::None, 0, -1, 0, {}};
  if (Run.Line > 0 && std::strncmp(Run.Buf, "S9", 2) == 0) {
    A.How = StopKind::S9;
    A.StopLine = Run.Line;
  } else if (En.Seen.CtrlZSeen) {
    A.How = StopKind::CtrlZ;
    A.StopByte = En.Seen.Scanned;
    A.StopLine = static_cast<std::size_t>(En.Seen.LineFeeds) + 1;
  } else {
    return A;
  }
  if (!En.Patch || !En.PatchRegular || !SeekTo(En.Patch, 0))
    return A;
  // The rest starts after the S9's line feed, or after the Ctrl-Z, within
  // its line.
  S1Lines Lines = {A, A.StopLine + (A.How == StopKind::S9 ? 1 : 0)};
  long long At = 0, Feeds = 0;
  const long long Start = A.How == StopKind::CtrlZ ? A.StopByte + 1 : -1;
  unsigned char Block[4096];
  for (;;) {
    const std::size_t Got = std::fread(Block, 1, sizeof Block, En.Patch);
    if (Got == 0)
      break;
    std::size_t From = 0;
    if (Start >= 0) {
      if (At + static_cast<long long>(Got) > Start)
        From = At >= Start ? 0 : static_cast<std::size_t>(Start - At);
      else
        From = Got;
    } else {
      while (From < Got && Feeds < static_cast<long long>(A.StopLine))
        Feeds += Block[From++] == '\n' ? 1 : 0;
      if (Feeds < static_cast<long long>(A.StopLine))
        From = Got;
    }
    Lines.Feed(Block + From, Got - From);
    At += static_cast<long long>(Got);
  }
  Lines.End();
  return A;
}

} // namespace check
} // namespace tesvarn
