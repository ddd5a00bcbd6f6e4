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

// The CPU addresses from the layout's lowest byte to its highest: its sum
// ranges, its word, and a target it reads.
void Span(const Layout &L, ulong &Low, ulong &High) {
  Low = L.Word.First;
  High = L.Word.Last;
  auto Widen = [&](const tesvarn::AddressRange &A) {
    Low = A.First < Low ? A.First : Low;
    High = A.Last > High ? A.Last : High;
  };
  for (std::size_t I = 0; I < L.SumCount; ++I)
    Widen(L.Sums[I]);
  if (L.TargetAt)
    Widen(L.TargetWord);
}

// The image as copies of the smallest power of two that holds the layout
// (a 32 KiB image twice in a 27C512, its copies patched or summed apart):
// the copies, by image offset, whose sum is right before the patch,
// named into T; their count. The run's own copy is the one the word is in.
std::size_t RightCopies(Engine &En, const Report &R, const Layout &L, Buffer &T, long long &Copy) {
  ulong Low = 0, High = 0;
  Span(L, Low, High);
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

// The value at the layout's word (fix=ADDR's) that makes the sum right in
// the image as tesvarn would leave it (with the words that -o has laid
// over it): false when none does, as a correction word of a 16-bit sum of
// bytes cannot always.
bool CorrectionAfter(Engine &En, const Layout &L, ulong OffSet, const SumState &After,
                     uint &Value) {
  unsigned char Bytes[2] = {};
  if (!ResultAt(En, static_cast<long long>(PositionOf(L.Word.First, OffSet)), Bytes, WordSize(L)))
    return false;
  SumFacts Facts = FactsOf(After);
  Facts.Held = WordOf(L, Bytes);
  return Correction(L, Facts, Value);
}

// The sum of S, whose word's writers the run's watch after the --protect
// ranges' gathered (each copy's are the run's, moved).
void Judge(Engine &En, Report &R, const Options &O, const SumResult &S) {
  const Layout &L = O.Sums.Items[S.Given];
  Buffer Label;
  LabelOf(Label, S);
  Buffer Others;
  long long Copy = 0;
  if (S.Before.Known && !Right(S.Before) && S.CopyAt < 0 &&
      RightCopies(En, R, L, Others, Copy) > 0) {
    // Copies patched or fixed apart: the layout is this ECM's, the copy
    // the run names was left wrong.
    Finding &F = Add(R, O, FindingId::SumWrongBefore);
    const int W = Digits(L);
    const auto At = static_cast<unsigned long long>(PositionOf(L.Word.First, S.OffSet));
    Appendf(F.Message, "%s: the sum is wrong before the patch already in this copy (", Label.Data);
    if (L.Fix)
      Appendf(F.Message,
              "sum 0x%0*X, target 0x%0*X, the correction at 0x%04lX, image offset 0x%04llX", W,
              S.Before.Computed, W, S.Before.Stored, WordAddress(L), At);
    else
      Appendf(F.Message, "stored 0x%0*X at 0x%04lX, image offset 0x%04llX, computed 0x%0*X", W,
              S.Before.Stored, WordAddress(L), At, W, S.Before.Computed);
    Appendf(F.Message,
            "), and right in the copy at image offset %s: the copies differ; tesvarn-sum "
            "--all-copies checks each",
            Others.Data);
    // tesvarn-sum's window for these copies: the copy's bytes up to 0xFFFF,
    // when the layout lies in it.
    ulong Low = 0, High = 0;
    Span(L, Low, High);
    if (O.ArgCount >= 3 && Copy <= 0x8000 && Low >= 0x10000 - Copy) {
      Append(F.Command, "tesvarn-sum --all-copies ");
      AppendWord(F.Command, S.Layout);
      Appendf(F.Command, " 0x%04llX ", static_cast<unsigned long long>(0x10000 - Copy));
      AppendWord(F.Command, O.Args[2]);
    }
  } else if (S.Before.Known && !Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrongBefore);
    Appendf(F.Message, "%s: the sum is wrong before the patch already (", Label.Data);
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
  Release(Others);
  if (!S.After.Known || Right(S.After))
    return Release(Label);
  // The records that write into a byte of the stored value or correction,
  // counted as the run applied them.
  const check::Writers &Hits = En.Facts.Watches.Items[O.Protect.Count + S.Given].Hits;
  const std::size_t Writers = Hits.Count;
  Buffer Lines;
  for (std::size_t I = 0; I < Writers && I < Shown; ++I)
    Appendf(Lines, "%s%zu", I > 0 ? ", " : "", Hits.Lines[I]);
  if (Writers > Shown)
    Appendf(Lines, " and %zu more", Writers - Shown);
  // Whether tesvarn-sum --fix can make the sum right once tesvarn has run.
  uint Value = 0;
  const bool CanFix = !L.Fix || CorrectionAfter(En, L, S.OffSet, S.After, Value);
  const int W = Digits(L);
  if (Writers > 0) {
    Finding &F = Add(R, O, FindingId::SumWordWritten);
    if (L.Fix)
      Appendf(F.Message,
              "%s: line%s %s write%s into the correction %s at 0x%04lX: the sum comes to 0x%0*X "
              "after the patch, target 0x%0*X",
              Label.Data, Writers == 1 ? "" : "s", Lines.Data, Writers == 1 ? "s" : "", Noun(L),
              WordAddress(L), W, S.After.Computed, W, S.After.Stored);
    else
      Appendf(F.Message,
              "%s: line%s %s write%s into the %s at 0x%04lX: it holds 0x%0*X after the patch, "
              "computed 0x%0*X",
              Label.Data, Writers == 1 ? "" : "s", Lines.Data, Writers == 1 ? "s" : "", Noun(L),
              WordAddress(L), W, S.After.Stored, W, S.After.Computed);
    if (CanFix)
      FixCommand(F, O, S);
    else
      Append(F.Message, "; no value of the correction word brings it there");
  } else if (S.Before.Known && Right(S.Before)) {
    Finding &F = Add(R, O, FindingId::SumWrong);
    if (L.Fix)
      Appendf(F.Message,
              "%s: the patch leaves the sum wrong: it comes to 0x%0*X after the patch, target "
              "0x%0*X (right before it)",
              Label.Data, W, S.After.Computed, W, S.After.Stored);
    else
      Appendf(F.Message,
              "%s: the patch leaves the sum wrong: the %s at 0x%04lX stays 0x%0*X, computed 0x%0*X "
              "after the patch (right before it)",
              Label.Data, Noun(L), WordAddress(L), W, S.After.Stored, W, S.After.Computed);
    if (!CanFix) {
      Append(F.Message, "; no value of the correction word brings it there, and no fix is offered");
    } else {
      const char *What = L.Fix ? "correction " : "";
      Appendf(F.Message,
              "; once tesvarn has run, tesvarn-sum --fix writes the %s%s, and tesvarn-check -o "
              "FILE writes the image with the %s%s fixed",
              What, Noun(L), What, Noun(L));
      FixCommand(F, O, S);
    }
  }
  Release(Lines);
  Release(Label);
}

// A layout that does not fit the image at this offset: a finding, so that
// the others (the offset that is wrong, the files swapped) are still found
// and shown. Its bytes outside the image, merged, by CPU address.
void Outside(Report &R, const Options &O, const Layout &L, std::uint32_t OffSet) {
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
  if (L.TargetAt)
    Cut(L.TargetWord);
  for (std::size_t I = 1; I < Count; ++I)
    for (std::size_t J = I; J > 0 && Pieces[J - 1].First > Pieces[J].First; --J) {
      const Piece T = Pieces[J];
      Pieces[J] = Pieces[J - 1];
      Pieces[J - 1] = T;
    }
  Finding &F = Add(R, O, FindingId::SumOutside);
  Appendf(F.Message, "%s: bytes of the layout lie outside the image, which ", L.Text);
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

bool ReadSumLayout(const char *Given, Layout &L, Buffer &Error) {
  tesvarn::Text Line;
  const bool Read = ParseLayout(Given, L, Line);
  if (!Read)
    Appendf(Error, "tesvarn-check: --sum %s: %s", Given, Line.Bytes);
  return Read;
}

void SumFindings(Engine &En, Report &R, const Options &O, bool ImageReadable) {
  const bool Readable = ImageReadable && R.SizeBefore >= 0;
  bool Unread = !Readable;
  tesvarn::Text Line;
  // With --all-copies, each layout in each copy, at the copy's offset.
  const long long Copies = R.CopiesPatched ? R.CopyCount : 1;
  for (std::size_t I = 0; I < O.Sums.Count; ++I)
    for (long long C = 0; C < Copies; ++C) {
      const Layout &L = O.Sums.Items[I];
      SumResult S = {L.Text,
                     I,
                     {false, 0, 0, 0},
                     {false, 0, 0, 0},
                     R.CopiesPatched ? C * R.CopySize : -1,
                     R.CopiesPatched ? CopyOffSet(R, C) : R.OffSet,
                     false,
                     0};
      if (Readable) {
        if (!LayoutFits(L, S.OffSet, static_cast<std::uint64_t>(R.SizeBefore), Line)) {
          R.Sums.Push(S);
          Outside(R, O, L, S.OffSet);
          continue;
        }
        const bool Before = Sum(En, L, S.OffSet, R.SizeBefore, false, S.Before);
        const bool After =
            Before && (R.Status < 0 || Sum(En, L, S.OffSet, R.SizeBefore, true, S.After));
        Unread = Unread || !After;
      }
      R.Sums.Push(S);
      Judge(En, R, O, S);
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
  const Options &O = *En.O;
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
    // The value tesvarn-sum --fix writes, over the file as it will be.
    const Layout &L = O.Sums.Items[S.Given];
    SumState Now = {false, 0, 0, 0};
    uint Value = 0;
    if (!Sum(En, L, S.OffSet, R.SizeBefore, true, Now))
      return false;
    if (!CorrectionAfter(En, L, S.OffSet, Now, Value))
      continue; // no fix offered: the finding stays
    unsigned char Bytes[2] = {};
    WordBytes(L, Value, Bytes);
    const auto Word = static_cast<long long>(PositionOf(L.Word.First, S.OffSet));
    for (std::size_t B = 0; B < WordSize(L); ++B)
      if (!OverlayPut(En, Word + static_cast<long long>(B), Bytes[B]))
        return false;
    S.Fixed = true;
    S.FixedTo = Value;
  }
  // Every layout that is right in the file, fixed or not, once more over
  // the file as it will be: a word fixed inside another layout's sum
  // would leave that one wrong.
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
    if (!S.After.Known || (!S.Fixed && !Right(S.After)))
      continue;
    SumState Now = {false, 0, 0, 0};
    if (!Sum(En, O.Sums.Items[S.Given], S.OffSet, R.SizeBefore, true, Now) || !Right(Now))
      return false;
  }
  for (std::size_t J = 0; J < R.Findings.Count; ++J)
    for (std::size_t I = 0; I < R.Sums.Count; ++I)
      if (R.Sums.Items[I].Fixed && Names(R.Findings.Items[J], R.Sums.Items[I]))
        R.Findings.Items[J].Resolved = true;
  return true;
}

} // namespace check
} // namespace tesvarn
