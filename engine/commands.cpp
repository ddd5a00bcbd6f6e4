// The commands that the findings offer, as a person types them: a tesvarn
// run with other arguments, the tesvarn-check command with one option more,
// and with --output the one command that does the whole job into the -o
// file. Each repeats the options as the check read them, so that a command
// offered is never one that the check refuses.
#include "findings.h"

#include <cstring>

namespace tesvarn {
namespace check {

namespace {

// The options as given, each with its value, but --json (a command is for
// a person to run), Flag (added after them), and with --all-copies the
// undo file: one undo file takes back one copy, and the check refuses
// --undo beside --all-copies. `--` is left to the caller, which puts it
// after everything it adds.
void AppendOptions(Buffer &T, const Options &O, const char *Flag) {
  const bool AllCopies = Flag && std::strcmp(Flag, "--all-copies") == 0;
  const int Words = O.OptionWords - (O.EndGiven ? 1 : 0);
  for (int I = 1; I <= Words; ++I) {
    const char *A = O.Argv[I];
    const bool Pair = TakesNextWord(A) && I < Words;
    const bool Undo = std::strcmp(A, "--undo") == 0 || std::strncmp(A, "--undo=", 7) == 0;
    const bool Drop =
        std::strcmp(A, "--json") == 0 || (Flag && std::strcmp(A, Flag) == 0) || (AllCopies && Undo);
    if (!Drop) {
      Append(T, " ");
      AppendWord(T, A);
      if (Pair) {
        Append(T, " ");
        AppendWord(T, O.Argv[I + 1]);
      }
    }
    I += Pair ? 1 : 0;
  }
}

void AppendEnd(Buffer &T, const Options &O) {
  if (O.EndGiven)
    Append(T, " --");
}

bool StartsWith(const Buffer &T, const char *Head) {
  return T.Len > 0 && std::strncmp(T.Data, Head, std::strlen(Head)) == 0;
}

// tesvarn-check with the options as given, then Run's arguments: "tesvarn
// P OFFSET I" as words.
void CheckWithRun(Buffer &T, const Options &O, const char *Run, std::size_t Len) {
  Append(T, "tesvarn-check");
  AppendOptions(T, O, nullptr);
  AppendEnd(T, O);
  const std::size_t Skip = std::strlen("tesvarn");
  Append(T, Run + Skip, Len - Skip);
}

} // namespace

void Command(Buffer &T, const Options &O, const char *OffSet, const char *Patch,
             const char *Image) {
  Append(T, "tesvarn ");
  AppendWord(T, Patch ? Patch : O.Args[0]);
  Append(T, " ");
  AppendWord(T, OffSet ? OffSet : O.Args[1]);
  Append(T, " ");
  AppendWord(T, Image ? Image : O.Args[2]);
}

void CheckCommand(Buffer &T, const Options &O, const char *Flag) {
  if (O.ArgCount < 3 || !O.Argv)
    return;
  Append(T, "tesvarn-check");
  AppendOptions(T, O, Flag);
  Append(T, " ");
  Append(T, Flag);
  AppendEnd(T, O);
  for (int I = 0; I < 3; ++I) {
    Append(T, " ");
    AppendWord(T, O.Args[I]);
  }
}

void WholeCommands(Report &R, const Options &O) {
  for (std::size_t I = 0; I < R.Findings.Count; ++I) {
    Finding &F = R.Findings.Items[I];
    if (StartsWith(F.Command, "tesvarn ") && !std::strstr(F.Command.Data, "&&")) {
      CheckWithRun(F.Whole, O, F.Command.Data, F.Command.Len);
      Append(F.WholeJob, F.Whole.Data, F.Whole.Len);
    } else if (StartsWith(F.Command, "tesvarn-check ")) {
      // The options repeated carry -o: the command is the whole job.
      Append(F.WholeJob, F.Command.Data, F.Command.Len);
    } else if (F.Id == FindingId::CrLineEnds && StartsWith(F.Command, "tr ")) {
      // The same pipeline into tesvarn-check, which reads /dev/stdin as
      // tesvarn does: each line as it comes.
      const char *Run = std::strstr(F.Command.Data, "| tesvarn ");
      if (!Run)
        continue;
      Run += 2;
      Append(F.WholeJob, F.Command.Data, static_cast<std::size_t>(Run - F.Command.Data));
      CheckWithRun(F.WholeJob, O, Run,
                   F.Command.Len - static_cast<std::size_t>(Run - F.Command.Data));
    }
  }
}

} // namespace check
} // namespace tesvarn
