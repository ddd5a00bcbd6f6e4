// The image checksums in the pre-flight check. The sum is checksum.cpp's,
// over the image before the patch and over the image as tesvarn would leave
// it (the file's bytes with the overlay laid over them), a block at a time,
// so that the memory is the same whatever the image's size. The lines about
// a sum are checksum.cpp's as well: the report's "after" line is the one
// tesvarn-sum prints once tesvarn has run.
#include "sumcheck.h"

#include "checksum.h"
#include "engine.h"
#include "findings.h"

#include <cstring>

namespace tesvarn {
namespace check {

namespace {

constexpr std::size_t SourceBlock = 4096;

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

// The command that writes the right word once tesvarn has run: the offset
// as given, which tesvarn-sum reads as tesvarn does, or the copy's.
void FixCommand(Finding &F, const Options &O, const SumResult &S) {
  if (O.ArgCount < 3)
    return;
  Append(F.Command, "tesvarn-sum --fix ");
  AppendWord(F.Command, S.Layout);
  Append(F.Command, " ");
  if (S.CopyAt >= 0)
    Appendf(F.Command, "0x%04lX", static_cast<unsigned long>(S.OffSet));
  else
    AppendWord(F.Command, O.Args[1]);
  Append(F.Command, " ");
  AppendWord(F.Command, O.Args[2]);
}

// A layout as the findings name it: as given, and its copy.
void LabelOf(Buffer &T, const SumResult &S) {
  Append(T, S.Layout);
  if (S.CopyAt >= 0)
    Appendf(T, " in the copy at image offset 0x%04llX", static_cast<unsigned long long>(S.CopyAt));
}

// The image as copies of the smallest power of two that holds the layout
// (a 32 KiB image twice in a 27C512, its copies patched or summed apart):
// the copies, by image offset, whose sum is right before the patch,
// named into T; their count. The run's own copy is the one the word is in.
std::size_t RightCopies(Engine &En, const Report &R, const Layout &L, Buffer &T, long long &Copy) {
  ulong Low = L.Word.First, High = L.Word.Last;
  for (std::size_t I = 0; I < L.SumCount; ++I) {
    Low = L.Sums[I].First < Low ? L.Sums[I].First : Low;
    High = L.Sums[I].Last > High ? L.Sums[I].Last : High;
  }
  Copy = 1;
  while (Copy < static_cast<long long>(High - Low) + 1)
    Copy *= 2;
  const long long Size = R.SizeBefore, Count = Size / Copy;
  if (Size % Copy != 0 || Count < 2 || Count > 16)
    return 0;
  const long long Own = static_cast<long long>(PositionOf(L.Word.First, R.OffSet)) / Copy;
  std::size_t Found = 0;
  for (long long C = 0; C < Count; ++C) {
    if (C == Own)
      continue;
    const auto At = static_cast<ulong>(static_cast<long long>(R.OffSet) + (Own - C) * Copy);
    SumState S = {false, 0, 0, 0};
    if (PositionOf(Low, At) >= static_cast<std::uint64_t>(Size) ||
        PositionOf(High, At) >= static_cast<std::uint64_t>(Size))
      continue;
    if (Sum(En, L, At, Size, false, S) && S.Stored == S.Computed)
      Appendf(T, "%s0x%04llX", Found++ ? ", " : "", static_cast<unsigned long long>(C * Copy));
  }
  return Found;
}

unsigned long WordAddress(const Layout &L) { return static_cast<unsigned long>(L.Word.First); }

void Judge(Engine &En, Report &R, const Options &O, const Layout &L, const SumResult &S,
           std::size_t Given) {
  Buffer Label;
  LabelOf(Label, S);
  Buffer Others;
  long long Copy = 0;
  if (S.Before.Known && !Right(S.Before) && S.CopyAt < 0 &&
      RightCopies(En, R, L, Others, Copy) > 0) {
    // Copies patched or fixed apart: the layout is this ECM's, the copy
    // the run names was left wrong.
    Finding &F = Add(R, O, FindingId::SumWrongBefore);
    Appendf(F.Message,
            "%s: the sum is wrong before the patch already in this copy (stored 0x%04X at "
            "0x%04lX, image offset 0x%04llX, computed 0x%04X), and right in the copy at image "
            "offset %s: the copies differ; tesvarn-sum --all-copies checks each",
            Label.Data, S.Before.Stored, WordAddress(L),
            static_cast<unsigned long long>(PositionOf(L.Word.First, S.OffSet)), S.Before.Computed,
            Others.Data);
    // tesvarn-sum's window for these copies: the copy's bytes up to 0xFFFF,
    // when the layout lies in it.
    bool InWindow = Copy <= 0x8000 && L.Word.First >= 0x10000 - Copy;
    for (std::size_t I = 0; I < L.SumCount; ++I)
      InWindow = InWindow && L.Sums[I].First >= 0x10000 - Copy;
    if (O.ArgCount >= 3 && InWindow) {
      Append(F.Command, "tesvarn-sum --all-copies ");
      AppendWord(F.Command, S.Layout);
      Appendf(F.Command, " 0x%04llX ", static_cast<unsigned long long>(0x10000 - Copy));
      AppendWord(F.Command, O.Args[2]);
    }
  } else if (S.Before.Known && !Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrongBefore);
    Appendf(F.Message,
            "%s: the sum is wrong before the patch already (stored 0x%04X at 0x%04lX, computed "
            "0x%04X): the layout may not be this ECM's, or its check is turned off",
            Label.Data, S.Before.Stored, WordAddress(L), S.Before.Computed);
    if (S.After.Known && Right(S.After))
      Append(F.Message, "; after the patch it is right");
    else if (S.After.Known)
      Appendf(F.Message,
              "; after the patch it is wrong too (stored 0x%04X, computed 0x%04X), and no fix is "
              "offered",
              S.After.Stored, S.After.Computed);
  }
  Release(Others);
  if (!S.After.Known || Right(S.After))
    return Release(Label);
  // The records that write into either byte of the word, counted as the
  // run applied them (each copy's are the run's, moved).
  const check::Writers &W = En.Facts.Watches.Items[O.Protect.Count + Given].Hits;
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
            Label.Data, Writers == 1 ? "" : "s", Lines.Data, Writers == 1 ? "s" : "",
            WordAddress(L), S.After.Stored, S.After.Computed);
    FixCommand(F, O, S);
  } else if (S.Before.Known && Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrong);
    Appendf(F.Message,
            "%s: the patch leaves the sum wrong: the word at 0x%04lX stays 0x%04X, computed 0x%04X "
            "after the patch (right before it); once tesvarn has run, tesvarn-sum --fix writes the "
            "word, and tesvarn-check -o FILE writes the image with the word fixed",
            Label.Data, WordAddress(L), S.After.Stored, S.After.Computed);
    FixCommand(F, O, S);
  }
  Release(Lines);
  Release(Label);
}

// A layout that does not fit the image at this offset: a finding, so that
// the others (the offset that is wrong, the files swapped) are still found
// and shown. Its bytes outside the image, merged, by CPU address.
void Outside(Report &R, const Options &O, const Layout &L, const char *Given,
             std::uint32_t OffSet) {
  const std::uint64_t Low = OffSet;
  const auto Size = static_cast<std::uint64_t>(R.SizeBefore);
  struct Piece {
    std::uint64_t First, Last;
  } Pieces[2 * (MaxSumRanges + MaxSkipRanges + 1)];
  std::size_t Count = 0;
  auto Cut = [&](const tesvarn::AddressRange &A) {
    if (Size == 0) {
      Pieces[Count++] = {A.First, A.Last};
      return;
    }
    if (A.First < Low)
      Pieces[Count++] = {A.First, A.Last < Low ? A.Last : Low - 1};
    if (A.Last > Low + Size - 1)
      Pieces[Count++] = {A.First > Low + Size - 1 ? A.First : Low + Size, A.Last};
  };
  for (std::size_t I = 0; I < L.SumCount; ++I)
    Cut(L.Sums[I]);
  for (std::size_t I = 0; I < L.SkipCount; ++I)
    Cut(L.Skips[I]);
  Cut(L.Word);
  for (std::size_t I = 1; I < Count; ++I)
    for (std::size_t J = I; J > 0 && Pieces[J - 1].First > Pieces[J].First; --J) {
      const Piece T = Pieces[J];
      Pieces[J] = Pieces[J - 1];
      Pieces[J - 1] = T;
    }
  Finding &F = Add(R, O, FindingId::SumOutside);
  Appendf(F.Message, "%s: bytes of the layout lie outside the image, which ", Given);
  if (Size == 0)
    Append(F.Message, "is empty");
  else
    Appendf(F.Message, "holds 0x%04llX-0x%04llX at offset 0x%04llX",
            static_cast<unsigned long long>(Low), static_cast<unsigned long long>(Low + Size - 1),
            static_cast<unsigned long long>(Low));
  Append(F.Message, ":");
  std::size_t Named = 0, Merged = 0;
  for (std::size_t I = 0; I < Count;) {
    std::uint64_t Last = Pieces[I].Last;
    std::size_t J = I + 1;
    for (; J < Count && Pieces[J].First <= Last + 1; ++J)
      Last = Pieces[J].Last > Last ? Pieces[J].Last : Last;
    if (++Merged <= Shown) {
      Append(F.Message, Named++ ? ", " : " ");
      AppendRange(F.Message, static_cast<long long>(Pieces[I].First), static_cast<long long>(Last));
    }
    I = J;
  }
  if (Merged > Shown)
    Appendf(F.Message, " and %zu more", Merged - Shown);
  Append(F.Message, "; it is not summed");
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

void SumFindings(Engine &En, Report &R, const Options &O, bool ImageReadable) {
  const bool Readable = ImageReadable && R.SizeBefore >= 0;
  Layout Parsed;
  tesvarn::Text Line;
  bool Unread = !Readable;
  // With --all-copies, each layout in each copy, at the copy's offset.
  const long long Copies = R.CopiesPatched ? R.CopyCount : 1;
  for (std::size_t I = 0; I < O.Sums.Count; ++I)
    for (long long C = 0; C < Copies; ++C) {
      const char *Given = O.Sums.Items[I];
      SumResult S = {Given,
                     {false, 0, 0, 0},
                     {false, 0, 0, 0},
                     R.CopiesPatched ? C * R.CopySize : -1,
                     R.CopiesPatched ? CopyOffSet(R, C) : R.OffSet,
                     false,
                     0};
      // It was read whole with the options.
      ParseLayout(Given, Parsed, Line);
      if (Readable) {
        if (!LayoutFits(Parsed, S.OffSet, static_cast<std::uint64_t>(R.SizeBefore), Line)) {
          R.Sums.Push(S);
          Outside(R, O, Parsed, Given, S.OffSet);
          continue;
        }
        const bool Before = Sum(En, Parsed, S.OffSet, R.SizeBefore, false, S.Before);
        const bool After =
            Before && (R.Status < 0 || Sum(En, Parsed, S.OffSet, R.SizeBefore, true, S.After));
        Unread = Unread || !After;
      }
      R.Sums.Push(S);
      Judge(En, R, O, Parsed, S, I);
    }
  if (O.Sums.Count == 0)
    return;
  if (Unread)
    Note(R, "not computed, the image's bytes cannot be read");
  else if (R.Status < 0)
    Note(R, "after the patch not known, as what tesvarn would do is not known");
}

namespace {

// Whether Finding F, a sum-wrong, is about the layout (and copy) of S.
bool Names(const Finding &F, const SumResult &S) {
  Buffer Label;
  LabelOf(Label, S);
  const bool Same = F.Id == FindingId::SumWrong &&
                    std::strncmp(F.Message.Data, Label.Data, Label.Len) == 0 &&
                    F.Message.Data[Label.Len] == ':';
  Release(Label);
  return Same;
}

} // namespace

bool FixSums(Engine &En) {
  Report &R = *En.R;
  Layout Parsed;
  tesvarn::Text Line;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    SumResult &S = R.Sums.Items[I];
    // sum-wrong's case: right before, wrong after, the word not written.
    if (!S.Before.Known || !S.After.Known || !Right(S.Before) || Right(S.After))
      continue;
    bool Named = false;
    for (std::size_t J = 0; J < R.Findings.Count; ++J)
      Named = Named || Names(R.Findings.Items[J], S);
    if (!Named)
      continue;
    ParseLayout(S.Layout, Parsed, Line);
    SumState Now = {false, 0, 0, 0};
    if (!Sum(En, Parsed, S.OffSet, R.SizeBefore, true, Now))
      return false;
    unsigned char Bytes[2] = {};
    WordBytes(Parsed, static_cast<uint>(Now.Computed), Bytes);
    if (!OverlayPut(En, static_cast<long long>(PositionOf(Parsed.Word.First, S.OffSet)),
                    Bytes[0]) ||
        !OverlayPut(En, static_cast<long long>(PositionOf(Parsed.Word.Last, S.OffSet)), Bytes[1]))
      return false;
    S.Fixed = true;
    S.FixedTo = Now.Computed;
  }
  // Every layout that is right in the file, fixed or not, once more over
  // the file as it will be: a word fixed inside another layout's sum
  // would leave that one wrong.
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
    if (!S.After.Known || (!S.Fixed && !Right(S.After)))
      continue;
    ParseLayout(S.Layout, Parsed, Line);
    SumState Now = {false, 0, 0, 0};
    if (!Sum(En, Parsed, S.OffSet, R.SizeBefore, true, Now) || !Right(Now))
      return false;
  }
  for (std::size_t J = 0; J < R.Findings.Count; ++J)
    for (std::size_t I = 0; I < R.Sums.Count; ++I)
      if (R.Sums.Items[I].Fixed && Names(R.Findings.Items[J], R.Sums.Items[I]))
        R.Findings.Items[J].Resolved = true;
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
    Appendf(Out, "%sSum%s %s", Bold, Off, S.Layout);
    if (S.CopyAt >= 0)
      Appendf(Out, " in the copy at image offset 0x%04llX",
              static_cast<unsigned long long>(S.CopyAt));
    Append(Out, ":\n  before: ");
    FormatCheck(Line, false, Parsed, S.OffSet, FactsOf(S.Before));
    Append(Out, Line.Bytes, Line.Len);
    Append(Out, "  after:  ");
    if (S.After.Known) {
      FormatCheck(Line, false, Parsed, S.OffSet, FactsOf(S.After));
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
    if (S.CopyAt >= 0)
      Appendf(Out, ",\"copy_at\":%lld,\"offset\":%lu", S.CopyAt,
              static_cast<unsigned long>(S.OffSet));
    const SumState *States[2] = {&S.Before, &S.After};
    for (int J = 0; J < 2; ++J) {
      Append(Out, J == 0 ? ",\"before\":" : ",\"after\":");
      if (!States[J]->Known) {
        Append(Out, "null");
        continue;
      }
      // tesvarn-sum's object, as --json prints it, without its line end.
      FormatCheck(Line, true, Parsed, S.OffSet, FactsOf(*States[J]));
      Append(Out, Line.Bytes, Line.Len > 0 ? Line.Len - 1 : 0);
    }
    Append(Out, "}");
  }
  Append(Out, "]");
}

} // namespace check
} // namespace tesvarn
