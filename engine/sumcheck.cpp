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
#include <initializer_list>

namespace tesvarn {
namespace check {

namespace {

constexpr std::size_t SourceBlock = 4096;
// Lines named in a message before "and N more".
constexpr std::size_t Shown = 5;

// A checksum text is a few KiB, as the blocks that the findings read the
// image by: on the stack, which holds them on the page as well.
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
  Finding F = {Id,    Buffer(), Buffer(),
               false, 0,        (O.Accepted >> static_cast<unsigned>(Id) & 1u) != 0};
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

// The digits of a value of the layout's width, and what holds it.
int Digits(const Layout &L) { return L.Bytes8 ? 2 : 4; }
const char *Noun(const Layout &L) { return L.Bytes8 ? "byte" : "word"; }

// What a state says, in the words of the layout's kind.
void AppendState(Buffer &T, const Layout &L, const SumState &S, bool Where) {
  const int W = Digits(L);
  if (L.Fix)
    Appendf(T, "sum 0x%0*X, target 0x%0*X", W, S.Computed, W, S.Stored);
  else if (Where)
    Appendf(T, "stored 0x%0*X at 0x%04lX, computed 0x%0*X", W, S.Stored, WordAddress(L), W,
            S.Computed);
  else
    Appendf(T, "stored 0x%0*X, computed 0x%0*X", W, S.Stored, W, S.Computed);
}

// Whether tesvarn-sum --fix can make the sum right once tesvarn has run: a
// correction word of a 16-bit sum of bytes cannot always.
bool Fixable(Engine &En, const Layout &L, const SumState &After, long long Word) {
  if (!L.Fix)
    return true;
  unsigned char Bytes[2] = {};
  if (!ResultAt(En, Word, Bytes, WordSize(L)))
    return false;
  SumFacts Facts = FactsOf(After);
  Facts.Held = WordOf(L, Bytes);
  uint Value = 0;
  return Correction(L, Facts, Value);
}

// The sum of O.Sums.Items[Index], whose word's writers the run's watch
// after the --protect ranges' gathered.
void Judge(Engine &En, Report &R, const Options &O, std::size_t Index, const SumResult &S) {
  const Layout &L = O.Sums.Items[Index];
  if (S.Before.Known && !Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrongBefore);
    Appendf(F.Message, "%s: the sum is wrong before the patch already (", S.Layout);
    AppendState(F.Message, L, S.Before, true);
    Append(F.Message, "): the layout may not be this ECM's, or its check is turned off");
    if (S.After.Known && Right(S.After)) {
      Append(F.Message, "; after the patch it is right");
    } else if (S.After.Known) {
      Append(F.Message, "; after the patch it is wrong too (");
      AppendState(F.Message, L, S.After, false);
      Append(F.Message, "), and no fix is offered");
    }
  }
  if (!S.After.Known || Right(S.After))
    return;
  // The records that write into a byte of the stored value or correction,
  // counted as the run applied them.
  const check::Writers &Hits = En.Facts.Watches.Items[O.Protect.Count + Index].Hits;
  const std::size_t Writers = Hits.Count;
  Buffer Lines;
  for (std::size_t I = 0; I < Writers && I < Shown; ++I)
    Appendf(Lines, "%s%zu", I > 0 ? ", " : "", Hits.Lines[I]);
  if (Writers > Shown)
    Appendf(Lines, " and %zu more", Writers - Shown);
  const auto Word = static_cast<long long>(PositionOf(L.Word.First, R.OffSet));
  const bool CanFix = Fixable(En, L, S.After, Word);
  const int W = Digits(L);
  if (Writers > 0) {
    Finding &F = Add(R, O, FindingId::SumWordWritten);
    if (L.Fix)
      Appendf(F.Message,
              "%s: line%s %s write%s into the correction %s at 0x%04lX: the sum comes to 0x%0*X "
              "after the patch, target 0x%0*X",
              S.Layout, Writers == 1 ? "" : "s", Lines.Data, Writers == 1 ? "s" : "", Noun(L),
              WordAddress(L), W, S.After.Computed, W, S.After.Stored);
    else
      Appendf(F.Message,
              "%s: line%s %s write%s into the %s at 0x%04lX: it holds 0x%0*X after the patch, "
              "computed 0x%0*X",
              S.Layout, Writers == 1 ? "" : "s", Lines.Data, Writers == 1 ? "s" : "", Noun(L),
              WordAddress(L), W, S.After.Stored, W, S.After.Computed);
    if (CanFix)
      FixCommand(F, O, S.Layout);
    else
      Append(F.Message, "; no value of the correction word brings it there");
  } else if (S.Before.Known && Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrong);
    if (L.Fix)
      Appendf(F.Message,
              "%s: the patch leaves the sum wrong: it comes to 0x%0*X after the patch, target "
              "0x%0*X (right before it)",
              S.Layout, W, S.After.Computed, W, S.After.Stored);
    else
      Appendf(F.Message,
              "%s: the patch leaves the sum wrong: the %s at 0x%04lX stays 0x%0*X, computed 0x%0*X "
              "after the patch (right before it)",
              S.Layout, Noun(L), WordAddress(L), W, S.After.Stored, W, S.After.Computed);
    if (!CanFix) {
      Append(F.Message, "; no value of the correction word brings it there, and no fix is offered");
    } else {
      Appendf(F.Message, "; once tesvarn has run, tesvarn-sum --fix writes the %s%s",
              L.Fix ? "correction " : "", Noun(L));
      FixCommand(F, O, S.Layout);
    }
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

bool ReadSumLayout(const char *Given, Layout &L, Buffer &Error) {
  tesvarn::Text Line;
  const bool Read = ParseLayout(Given, L, Line);
  if (!Read)
    Appendf(Error, "tesvarn-check: --sum %s: %s", Given, Line.Bytes);
  return Read;
}

bool SumFindings(Engine &En, Report &R, const Options &O, bool ImageReadable) {
  const bool Readable = ImageReadable && R.SizeBefore >= 0;
  bool Unread = !Readable;
  tesvarn::Text Line;
  for (std::size_t I = 0; I < O.Sums.Count; ++I) {
    const Layout &L = O.Sums.Items[I];
    SumResult S = {L.Text, {false, 0, 0, 0}, {false, 0, 0, 0}};
    if (Readable) {
      if (!LayoutFits(L, R.OffSet, static_cast<std::uint64_t>(R.SizeBefore), Line)) {
        Appendf(R.Usage, "tesvarn-check: --sum %s: %s", L.Text, Line.Bytes);
        return false;
      }
      const bool Before = Sum(En, L, R.OffSet, R.SizeBefore, false, S.Before);
      const bool After =
          Before && (R.Status < 0 || Sum(En, L, R.OffSet, R.SizeBefore, true, S.After));
      Unread = Unread || !After;
    }
    R.Sums.Push(S);
    Judge(En, R, O, I, S);
  }
  if (O.Sums.Count == 0)
    return true;
  if (Unread)
    Note(R, "not computed, the image's bytes cannot be read");
  else if (R.Status < 0)
    Note(R, "after the patch not known, as what tesvarn would do is not known");
  return true;
}

void WriteSumsText(const Report &R, const Layout *Layouts, const char *Bold, const char *Off,
                   Buffer &Out) {
  tesvarn::Text Line;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
    if (!S.Before.Known)
      continue; // a note says why
    Appendf(Out, "%sSum%s %s:\n  before: ", Bold, Off, S.Layout);
    FormatCheck(Line, false, Layouts[I], R.OffSet, FactsOf(S.Before));
    Append(Out, Line.Bytes, Line.Len);
    Append(Out, "  after:  ");
    if (S.After.Known) {
      FormatCheck(Line, false, Layouts[I], R.OffSet, FactsOf(S.After));
      Append(Out, Line.Bytes, Line.Len);
    } else {
      Append(Out, "not known\n");
    }
  }
}

void WriteSumsJson(const Report &R, const Layout *Layouts, Buffer &Out) {
  tesvarn::Text Line;
  Append(Out, ",\"sums\":[");
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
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
      FormatCheck(Line, true, Layouts[I], R.OffSet, FactsOf(*States[J]));
      Append(Out, Line.Bytes, Line.Len > 0 ? Line.Len - 1 : 0);
    }
    Append(Out, "}");
  }
  Append(Out, "]");
}

void WriteSumLines(const Report &R, const Layout *Layouts, Buffer &Out) {
  tesvarn::Text Line;
  for (std::size_t I = 0; I < R.Sums.Count; ++I)
    for (const SumState *State : {&R.Sums.Items[I].Before, &R.Sums.Items[I].After}) {
      if (!State->Known) {
        Append(Out, "\n");
        continue;
      }
      FormatCheck(Line, false, Layouts[I], R.OffSet, FactsOf(*State));
      Append(Out, Line.Bytes, Line.Len);
    }
}

} // namespace check
} // namespace tesvarn
