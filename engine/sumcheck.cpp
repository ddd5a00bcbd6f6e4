// The image checksums in the pre-flight check. The sum is checksum.cpp's,
// over the image before the patch and over the image as tesvarn would leave
// it (the file's bytes with the overlay laid over them), a block at a time,
// so that the memory is the same whatever the image's size. The lines about
// a sum are checksum.cpp's as well: the report's "after" line is the one
// tesvarn-sum prints once tesvarn has run.
#include "sumcheck.h"

#include "checksum.h"
#include "engine.h"

#include <cstring>

namespace tesvarn {
namespace check {

namespace {

constexpr std::size_t SourceBlock = 4096;
// Lines named in a message before "and N more".
constexpr std::size_t Shown = 5;

// A parsed layout and a checksum text are a few KiB each, as the blocks
// that the findings read the image by: on the stack, which holds them on
// the page as well.
struct ImageSource {
  Engine *En;
  bool After; // the image as tesvarn would leave it, or as it is
  long long Size;
  unsigned char Block[SourceBlock];
};

std::ptrdiff_t View(void *Context, std::uint64_t Position, std::size_t Max,
                    const unsigned char **Bytes) {
  ImageSource &S = *static_cast<ImageSource *>(Context);
  if (S.Size < 0 || Position >= static_cast<std::uint64_t>(S.Size))
    return 0;
  const auto At = static_cast<long long>(Position);
  const std::size_t N = Clip(S.Size - At, Max < SourceBlock ? Max : SourceBlock);
  if (!(S.After ? ResultAt(*S.En, At, S.Block, N) : OriginalAt(*S.En, At, S.Block, N)))
    return -1;
  *Bytes = S.Block;
  return static_cast<std::ptrdiff_t>(N);
}

bool Sum(Engine &En, const Layout &L, ulong OffSet, long long Size, bool After, SumState &State) {
  ImageSource Source;
  Source.En = &En;
  Source.After = After;
  Source.Size = Size;
  const ByteSource Bytes = {&Source, View};
  SumFacts Facts;
  if (!ComputeSum(L, OffSet, Bytes, Facts))
    return false;
  State = SumState{true, Facts.Sum, Facts.Stored, Facts.Computed};
  return true;
}

bool Right(const SumState &S) { return S.Stored == S.Computed; }

SumFacts FactsOf(const SumState &S) {
  SumFacts Facts;
  Facts.Sum = static_cast<uint>(S.Sum);
  Facts.Stored = static_cast<uint>(S.Stored);
  Facts.Computed = static_cast<uint>(S.Computed);
  return Facts;
}

Finding &Add(Report &R, const Options &O, FindingId Id) {
  Finding F = {Id,      Buffer(), Buffer(),
               false,   0,        (O.Accepted >> static_cast<unsigned>(Id) & 1u) != 0,
               Buffer()};
  return R.Findings.Push(F);
}

// The command that writes the right word once tesvarn has run: the offset
// as given, which tesvarn-sum reads as tesvarn does.
void FixCommand(Finding &F, const Options &O, const char *Given) {
  if (O.ArgCount < 3)
    return;
  Append(F.Command, "tesvarn-sum --fix ");
  AppendWord(F.Command, Given);
  Append(F.Command, " ");
  AppendWord(F.Command, O.Args[1]);
  Append(F.Command, " ");
  AppendWord(F.Command, O.Args[2]);
}

unsigned long WordAddress(const Layout &L) { return static_cast<unsigned long>(L.Word.First); }

void Judge(const Engine &En, Report &R, const Options &O, const Layout &L, const SumResult &S) {
  if (S.Before.Known && !Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrongBefore);
    Appendf(F.Message,
            "%s: the sum is wrong before the patch already (stored 0x%04X at 0x%04lX, computed "
            "0x%04X): the layout may not be this ECM's, or its check is turned off",
            S.Layout, S.Before.Stored, WordAddress(L), S.Before.Computed);
    if (S.After.Known && Right(S.After))
      Append(F.Message, "; after the patch it is right");
    else if (S.After.Known)
      Appendf(F.Message,
              "; after the patch it is wrong too (stored 0x%04X, computed 0x%04X), and no fix is "
              "offered",
              S.After.Stored, S.After.Computed);
  }
  if (!S.After.Known || Right(S.After))
    return;
  // The records that write into either byte of the word, counted as the
  // run applied them.
  const check::Writers &W = En.Facts.Watches.Items[O.Protect.Count + R.Sums.Count - 1].Hits;
  const std::size_t Writers = W.Count;
  Buffer Lines;
  for (std::size_t I = 0; I < Writers && I < Shown; ++I)
    Appendf(Lines, "%s%zu", I > 0 ? ", " : "", W.Lines[I]);
  if (Writers > Shown)
    Appendf(Lines, " and %zu more", Writers - Shown);
  if (Writers > 0) {
    Finding &F = Add(R, O, FindingId::SumWordWritten);
    Appendf(F.Message,
            "%s: line%s %s write%s into the word at 0x%04lX: it holds 0x%04X after the patch, "
            "computed 0x%04X",
            S.Layout, Writers == 1 ? "" : "s", Lines.Data, Writers == 1 ? "s" : "", WordAddress(L),
            S.After.Stored, S.After.Computed);
    FixCommand(F, O, S.Layout);
  } else if (S.Before.Known && Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrong);
    Appendf(F.Message,
            "%s: the patch leaves the sum wrong: the word at 0x%04lX stays 0x%04X, computed 0x%04X "
            "after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the "
            "word",
            S.Layout, WordAddress(L), S.After.Stored, S.After.Computed);
    FixCommand(F, O, S.Layout);
  }
  Release(Lines);
}

void Note(Report &R, const char *Why) {
  Buffer T;
  Appendf(T, "the sum%s of %s: %s", R.Sums.Count == 1 ? "" : "s",
          R.Sums.Count == 1 ? "the layout given with --sum" : "the layouts given with --sum", Why);
  R.Notes.Push(T);
}

} // namespace

bool ParseSumOption(Options &O, const char *Given, Buffer &Error) {
  Layout Parsed;
  tesvarn::Text Line;
  if (!ParseLayout(Given, Parsed, Line)) {
    Appendf(Error, "tesvarn-check: --sum %s: %s", Given, Line.Bytes);
    return false;
  }
  O.Sums.Push(Given);
  return true;
}

std::uint32_t SumWordAddress(const char *Given) {
  Layout Parsed;
  tesvarn::Text Line;
  ParseLayout(Given, Parsed, Line);
  return Parsed.Word.First;
}

bool SumFindings(Engine &En, Report &R, const Options &O, bool ImageReadable) {
  const bool Readable = ImageReadable && R.SizeBefore >= 0;
  Layout Parsed;
  tesvarn::Text Line;
  bool Unread = !Readable;
  for (std::size_t I = 0; I < O.Sums.Count; ++I) {
    const char *Given = O.Sums.Items[I];
    SumResult S = {Given, {false, 0, 0, 0}, {false, 0, 0, 0}};
    // It was read whole with the options.
    ParseLayout(Given, Parsed, Line);
    if (Readable) {
      if (!LayoutFits(Parsed, R.OffSet, static_cast<std::uint64_t>(R.SizeBefore), Line)) {
        Appendf(R.Usage, "tesvarn-check: --sum %s: %s", Given, Line.Bytes);
        return false;
      }
      const bool Before = Sum(En, Parsed, R.OffSet, R.SizeBefore, false, S.Before);
      const bool After =
          Before && (R.Status < 0 || Sum(En, Parsed, R.OffSet, R.SizeBefore, true, S.After));
      Unread = Unread || !After;
    }
    R.Sums.Push(S);
    Judge(En, R, O, Parsed, S);
  }
  if (O.Sums.Count == 0)
    return true;
  if (Unread)
    Note(R, "not computed, the image's bytes cannot be read");
  else if (R.Status < 0)
    Note(R, "after the patch not known, as what tesvarn would do is not known");
  return true;
}

void WriteSumsText(const Report &R, const char *Bold, const char *Off, Buffer &Out) {
  Layout Parsed;
  tesvarn::Text Line;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
    if (!S.Before.Known)
      continue; // a note says why
    ParseLayout(S.Layout, Parsed, Line);
    Appendf(Out, "%sSum%s %s:\n  before: ", Bold, Off, S.Layout);
    FormatCheck(Line, false, Parsed, R.OffSet, FactsOf(S.Before));
    Append(Out, Line.Bytes, Line.Len);
    Append(Out, "  after:  ");
    if (S.After.Known) {
      FormatCheck(Line, false, Parsed, R.OffSet, FactsOf(S.After));
      Append(Out, Line.Bytes, Line.Len);
    } else {
      Append(Out, "not known\n");
    }
  }
}

void WriteSumsJson(const Report &R, Buffer &Out) {
  Layout Parsed;
  tesvarn::Text Line;
  Append(Out, ",\"sums\":[");
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
    ParseLayout(S.Layout, Parsed, Line);
    // A layout that was read holds keys, hexadecimal digits, x, - and
    // commas alone: nothing to escape in a JSON string.
    Appendf(Out, "%s{\"layout\":\"%s\"", I ? "," : "", S.Layout);
    const SumState *States[2] = {&S.Before, &S.After};
    for (int J = 0; J < 2; ++J) {
      Append(Out, J == 0 ? ",\"before\":" : ",\"after\":");
      if (!States[J]->Known) {
        Append(Out, "null");
        continue;
      }
      // tesvarn-sum's object, as --json prints it, without its line end.
      FormatCheck(Line, true, Parsed, R.OffSet, FactsOf(*States[J]));
      Append(Out, Line.Bytes, Line.Len > 0 ? Line.Len - 1 : 0);
    }
    Append(Out, "}");
  }
  Append(Out, "]");
}

} // namespace check
} // namespace tesvarn
