// --output FILE: the image as the whole job leaves it (tesvarn's run, the
// words of the sums that sum-wrong names fixed), written into a new file
// as the undo file is, only when tesvarn would complete and no finding
// stands. The input image is only read. The commands that do the whole
// job with it are commands.cpp's.
#include "findings.h"
#include "newfile.h"
#include "sumcheck.h"

#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

bool PutImage(Engine &En, std::FILE *To) {
  const long long Size = En.R->SizeAfter;
  unsigned char Bytes[Block];
  for (long long At = 0; At < Size; At += static_cast<long long>(Block)) {
    const std::size_t N = Clip(Size - At, Block);
    if (!ResultAt(En, At, Bytes, N)) {
      errno = EIO;
      return false;
    }
    if (std::fwrite(Bytes, 1, N, To) != N)
      return false;
  }
  return true;
}

void NotWritten(Report &R, const char *Why) { Append(R.OutputWhy, Why); }

} // namespace

bool CheckOutputName(const Options &O, Report &R) {
  if (OutputOnName(O.Output)) {
    R.Silent = true;
    return false;
  }
  const char *PatchName = O.ArgCount > 0 ? O.Args[0] : nullptr;
  const char *ImageName = O.ArgCount > 2 ? O.Args[2] : nullptr;
  if ((PatchName && SameName(O.Output, PatchName)) ||
      (ImageName && SameName(O.Output, ImageName)) || (O.Undo && SameName(O.Output, O.Undo))) {
    Appendf(R.Usage, "tesvarn-check: --output %s names an input or the undo file", O.Output);
    return false;
  }
  // An input by another name (a link, ../dir/img.bin) is a file that is
  // there as well.
  if (Exists(O.Output)) {
    Appendf(R.Usage, "tesvarn-check: --output %s: the file exists, and is never replaced",
            O.Output);
    return false;
  }
  return true;
}

void WriteOutput(Engine &En) {
  Report &R = *En.R;
  const Options &O = *En.O;
  R.OutputAsked = true;
  WholeCommands(R, O);
  if (R.Status < 0)
    return NotWritten(R, "what tesvarn would do is not known");
  if (R.Status > 0)
    return NotWritten(R, "tesvarn would fail");
  if (!En.ImageReadable || R.SizeAfter < 0)
    return NotWritten(R, "the image's bytes cannot be read");
  if (En.Written.PoolFull)
    return NotWritten(R, "the check keeps fewer of the written bytes than the records write");
  const bool Fixed = FixSums(En);
  std::size_t Standing = 0;
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    Standing += R.Findings.Items[I].Accepted || R.Findings.Items[I].Resolved ? 0 : 1;
  if (!Fixed && Standing == 0)
    return NotWritten(R, "a fixed sum word lies inside another layout's sum");
  if (Standing > 0) {
    Appendf(R.OutputWhy, "%zu finding%s stand%s", Standing, Standing == 1 ? "" : "s",
            Standing == 1 ? "s" : "");
    return;
  }
  if (O.Undo) {
    WriteUndo(En);
    if (R.Usage.Len > 0)
      return;
  }
  NewFile New;
  int Error = 0;
  if (!OpenNewFile(New, O.Output))
    Error = errno ? errno : EIO;
  else
    Error = PlaceNewFile(New, PutImage(En, New.File));
  if (Error == 0) {
    R.OutputWritten = true;
    R.OutputSize = R.SizeAfter;
    return;
  }
  // The undo file belongs to a job that was not done.
  if (R.UndoWritten) {
    std::remove(O.Undo);
    R.UndoWritten = false;
  }
  if (Error == EOPNOTSUPP)
    NotWritten(R, "the file system has no hard links, nor a rename that never replaces a file: "
                  "it cannot be put in place safely");
  else
    NotWritten(R, std::strerror(Error));
}

} // namespace check
} // namespace tesvarn
