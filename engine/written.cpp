// The findings about the bytes the run writes: the ranges changed, bytes
// that already held their values, a second copy of the image left
// unpatched, protected ranges, bytes that were in use, and the result
// against an expected image. Each function is named for the finding it
// raises.
#include "diff.h"
#include "findings.h"
#include "json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {
// The largest image read for copies: two copies of a 64 KiB chip.
constexpr long long StackedMost = 0x20000;
} // namespace

// First of all, as the findings after it and the report go by the ranges
// and the size after that it sets; it raises no finding of its own.
void ChangedRanges(Engine &En, Report &R) {
  OverlayRestart(En);
  long long Pos = 0, MaxEnd = -1;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  ChangedRange Cur = {0, -2, 0, 0};
  while (OverlayNext(En, Pos, Orig, Known, Now)) {
    ++R.Written;
    if (Pos != Cur.Last + 1) {
      if (Cur.Last >= Cur.First)
        R.Ranges.Push(Cur);
      Cur = ChangedRange{Pos, Pos - 1, static_cast<std::uint32_t>(Pos + R.OffSet), 0};
    }
    Cur.Last = Pos;
    if (!Known)
      Cur.NotFree = -1;
    else if (Cur.NotFree >= 0 && Pos < R.SizeBefore && Orig != R.Free)
      ++Cur.NotFree;
    MaxEnd = Pos;
  }
  if (Cur.Last >= Cur.First)
    R.Ranges.Push(Cur);
  if (R.SizeBefore >= 0)
    R.SizeAfter = MaxEnd + 1 > R.SizeBefore ? MaxEnd + 1 : R.SizeBefore;
}

namespace {

// What the walk over the written bytes tells both: where they lie, whether
// every byte before the run was read, whether each already held its value.
struct WrittenSpan {
  long long Low, High;
  bool Known, Same;
};

WrittenSpan SpanOf(Engine &En, const Report &R) {
  OverlayRestart(En);
  long long Pos = 0;
  unsigned char Orig = 0, Now = 0;
  WrittenSpan W = {-1, -1, true, true};
  while (OverlayNext(En, Pos, Orig, W.Known, Now)) {
    if (!W.Known || Pos >= R.SizeBefore || Orig != Now)
      W.Same = false;
    if (W.Low < 0)
      W.Low = Pos;
    W.High = Pos;
  }
  return W;
}

} // namespace

void AlreadyApplied(Engine &En, Report &R, const Options &O) {
  if (R.Written == 0)
    return;
  const WrittenSpan W = SpanOf(En, R);
  if (!W.Same || !W.Known)
    return;
  Finding &F = Add(R, O, FindingId::AlreadyApplied);
  Appendf(F.Message,
          "every one of the %lld bytes the patch writes already holds its value: the image "
          "may be patched already",
          R.Written);
}

namespace {

// Whether the image holds Count equal copies of Size bytes before the run.
bool EqualCopies(Engine &En, long long Size, unsigned Count) {
  unsigned char A[Block], B[Block];
  for (unsigned Copy = 1; Copy < Count; ++Copy)
    for (long long At = 0; At < Size; At += static_cast<long long>(Block)) {
      const std::size_t N = Clip(Size - At, Block);
      if (!OriginalAt(En, At, A, N) ||
          !OriginalAt(En, static_cast<long long>(Copy) * Size + At, B, N) ||
          std::memcmp(A, B, N) != 0)
        return false;
    }
  return true;
}

// One byte repeated is erased flash, not a copy of anything.
bool OneByte(Engine &En, long long Size) {
  unsigned char A[Block];
  unsigned char First = 0;
  if (!OriginalAt(En, 0, &First, 1))
    return false;
  for (long long At = 0; At < Size; At += static_cast<long long>(Block)) {
    const std::size_t N = Clip(Size - At, Block);
    if (!OriginalAt(En, At, A, N))
      return false;
    for (std::size_t I = 0; I < N; ++I)
      if (A[I] != First)
        return false;
  }
  return true;
}

} // namespace

void FindCopies(Engine &En, Report &R) {
  const long long Size = R.SizeBefore;
  if (!En.ImageReadable || Size < 2 || Size > StackedMost)
    return;
  // The smallest equal copies: 8, then 4 of a power of two bytes, then two
  // halves of any size.
  for (unsigned Count = 8; Count >= 2; Count /= 2) {
    const long long Each = Size / Count;
    if (Size % Count != 0 || Each < 1 || (Count > 2 && (Each & (Each - 1)) != 0))
      continue;
    if (!EqualCopies(En, Each, Count))
      continue;
    if (OneByte(En, Each))
      return;
    R.CopyCount = Count;
    R.CopySize = Each;
    break;
  }
  if (R.CopyCount == 0 || R.Written == 0)
    return;
  const WrittenSpan W = SpanOf(En, R);
  if (W.Known && W.High < Size && W.Low / R.CopySize == W.High / R.CopySize)
    R.CopyPatched = W.Low / R.CopySize;
}

std::uint32_t CopyOffSet(const Report &R, long long Copy) {
  return static_cast<std::uint32_t>(static_cast<long long>(R.OffSet) +
                                    (R.CopyPatched - Copy) * R.CopySize);
}

void AppendOffSets(Buffer &T, const Report &R) {
  for (long long I = 0; I < R.CopyCount; ++I) {
    const std::uint32_t At = CopyOffSet(R, I);
    // An offset below 0 reads as tesvarn reads -8000.
    if (At > 0xFFFF0000u)
      Appendf(T, "%s-0x%04lX", I ? ", " : "", static_cast<unsigned long>(0u - At));
    else
      Appendf(T, "%s0x%04lX", I ? ", " : "", static_cast<unsigned long>(At));
  }
}

void StackedCopy(Report &R, const Options &O) {
  if (R.CopyCount == 0 || R.CopyPatched < 0)
    return;
  Finding &F = Add(R, O, FindingId::StackedCopy);
  Appendf(F.Message, "the image is %u equal copies of %lld bytes, at image offsets", R.CopyCount,
          R.CopySize);
  for (long long I = 0; I < R.CopyCount; ++I)
    Appendf(F.Message, "%s 0x%04llX", I ? "," : "",
            static_cast<unsigned long long>(I * R.CopySize));
  Appendf(F.Message,
          ", and the patch reaches only the one at 0x%04llX: --all-copies runs it in each, at "
          "offsets ",
          static_cast<unsigned long long>(R.CopyPatched * R.CopySize));
  AppendOffSets(F.Message, R);
  // One run at another offset would leave this copy unpatched: the same
  // fault mirrored. Only the command that patches every copy is offered.
  CheckCommand(F.Command, O, "--all-copies");
  F.Resolved = R.CopiesPatched;
}

bool PatchAllCopies(Engine &En, Report &R) {
  OverlayRestart(En);
  long long Pos = 0;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  const long long Own = R.CopyPatched;
  while (OverlayNext(En, Pos, Orig, Known, Now)) {
    // Bytes of other copies on a page of this one, laid there just now.
    if (Pos / R.CopySize != Own)
      continue;
    for (long long I = 0; I < R.CopyCount; ++I)
      if (I != Own && !OverlayPut(En, Pos + (I - Own) * R.CopySize, Now))
        return false;
  }
  R.CopiesPatched = true;
  return true;
}

void Protected(const Engine &En, Report &R, const Options &O) {
  for (std::size_t P = 0; P < O.Protect.Count; ++P) {
    const ProtectedRange &Range = O.Protect.Items[P];
    // Counted as the run applied the records: all of them, and those that
    // --accept protected@A-B leaves standing.
    const Watch &W = En.Facts.Watches.Items[P];
    if (W.Hits.Count > 0) {
      Finding &F = Add(R, O, FindingId::Protected);
      const Writers &Named = W.Standing.Count > 0 ? W.Standing : W.Hits;
      F.Accepted = F.Accepted || W.Standing.Count == 0;
      Appendf(F.Message,
              "%zu record%s write%s into the protected range 0x%04lX-0x%04lX:", Named.Count,
              Named.Count == 1 ? "" : "s", Named.Count == 1 ? "s" : "",
              static_cast<unsigned long>(Range.First), static_cast<unsigned long>(Range.Last));
      for (std::size_t I = 0; I < Named.Count && I < Shown; ++I) {
        Appendf(F.Message, "%s line %zu (", I > 0 ? "," : "", Named.Lines[I]);
        AppendRange(F.Message, Named.First[I], Named.Last[I]);
        Append(F.Message, ")");
      }
      if (Named.Count > Shown)
        Appendf(F.Message, " and %zu more", Named.Count - Shown);
      if (W.Standing.Count > 0 && W.Hits.Count > W.Standing.Count)
        Appendf(F.Message, "; %zu more at accepted addresses", W.Hits.Count - W.Standing.Count);
    }
  }
}

namespace {

// A finding's message from the ranges it names: those that stand, or all
// of them when each is accepted (and then the finding is).
void NameRanges(Finding &F, RangeList &All, RangeList &Standing) {
  Close(All);
  Close(Standing);
  const RangeList &Named = Standing.Bytes > 0 ? Standing : All;
  F.Accepted = F.Accepted || Standing.Bytes == 0;
  Append(F.Message, Named.Names.Data ? Named.Names.Data : "");
  AppendMore(F.Message, Named);
}

void AcceptedPart(Finding &F, const RangeList &All, const RangeList &Standing) {
  if (Standing.Bytes > 0 && All.Bytes > Standing.Bytes)
    Appendf(F.Message, "; %lld more at accepted addresses", All.Bytes - Standing.Bytes);
}

} // namespace

void OverwritesUsed(Engine &En, Report &R, const Options &O) {
  if (!O.FreeGiven)
    return;
  // The bytes that were in use, by CPU address: not the free value before
  // the run, in the image.
  RangeList All, Standing;
  OverlayRestart(En);
  long long Pos = 0;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  while (OverlayNext(En, Pos, Orig, Known, Now)) {
    if (!Known || Pos >= R.SizeBefore || Orig == R.Free)
      continue;
    const long long Address = Pos + R.OffSet;
    Take(All, Address);
    if (!AcceptedAt(O, FindingId::OverwritesUsed, Address))
      Take(Standing, Address);
  }
  if (All.Bytes > 0) {
    Finding &F = Add(R, O, FindingId::OverwritesUsed);
    const long long Total = Standing.Bytes > 0 ? Standing.Bytes : All.Bytes;
    Appendf(F.Message, "%lld byte%s written over bytes that were not 0x%02X:", Total,
            Total == 1 ? "" : "s", R.Free);
    NameRanges(F, All, Standing);
    AcceptedPart(F, All, Standing);
  }
  Release(All.Names);
  Release(Standing.Names);
}

namespace {

// The JSON holds every byte of each range that differs, up to a 27C010's
// whole image of them and as many ranges as records are listed: its size
// is fixed, whatever the files'. A range past the bytes' bound holds its
// first bytes and is cut; ranges past the ranges' bound are counted.
constexpr std::size_t HeldMost = 0x20000;

// The differences as the comparison tells them: the message's lines for
// the first Shown ranges, and the JSON's ranges with their bytes.
struct ExpectReport {
  std::uint64_t OffSet;
  std::size_t Ranges = 0;
  Buffer Lines;
  Buffer Json;
  Buffer ExpectHex, ResultHex; // the open range's bytes, while they fit
  std::size_t Held = 0;
  bool Cut = false;      // the open range's bytes do not all fit
  bool MakesJson = true; // the JSON is made of this one
};

void OnExpectBytes(void *Context, std::uint64_t /*Offset*/, const unsigned char *Expect,
                   const unsigned char *Result, std::size_t Count) {
  auto &X = *static_cast<ExpectReport *>(Context);
  if (!X.MakesJson || X.Ranges >= Listed || X.Cut)
    return;
  if (Count > HeldMost - X.Held) {
    X.Cut = true;
    return;
  }
  diff::AppendDigits(X.ExpectHex, Expect, Count);
  diff::AppendDigits(X.ResultHex, Result, Count);
  X.Held += Count;
}

void OnExpectRange(void *Context, const diff::Range &Range) {
  auto &X = *static_cast<ExpectReport *>(Context);
  const std::uint64_t Count = Range.Last - Range.First + 1;
  const std::size_t N = Count < diff::Shown ? static_cast<std::size_t>(Count) : diff::Shown;
  if (X.Ranges < Shown) {
    Append(X.Lines, "\n  ");
    diff::AppendRange(X.Lines, Range, X.OffSet);
    Append(X.Lines, "  ");
    diff::AppendBytes(X.Lines, "expect", Range.A, N, Count > N);
    Append(X.Lines, "  ");
    diff::AppendBytes(X.Lines, "result", Range.B, N, Count > N);
    // Each line's end is the next one's start: the message ends without one.
    X.Lines.Data[--X.Lines.Len] = '\0';
  }
  if (X.MakesJson && X.Ranges < Listed) {
    Append(X.Json, X.Ranges > 0 ? ",{" : "{");
    diff::AppendPlace(X.Json, Range.First, Range.Last, X.OffSet);
    Append(X.Json, ",\"expect\":\"");
    if (X.Cut)
      diff::AppendDigits(X.Json, Range.A, N);
    else
      Append(X.Json, X.ExpectHex.Data, X.ExpectHex.Len);
    Append(X.Json, "\",\"result\":\"");
    if (X.Cut)
      diff::AppendDigits(X.Json, Range.B, N);
    else
      Append(X.Json, X.ResultHex.Data, X.ResultHex.Len);
    Appendf(X.Json, "\",\"cut\":%s}", X.Cut ? "true" : "false");
  }
  X.ExpectHex.Len = X.ResultHex.Len = 0;
  X.Cut = false;
  ++X.Ranges;
}

void Release(ExpectReport &X) {
  Release(X.Lines);
  Release(X.Json);
  Release(X.ExpectHex);
  Release(X.ResultHex);
}

} // namespace

void ExpectDiffers(Engine &En, Report &R, const Options &O) {
  std::FILE *Expect = En.Expect;
  if (!Expect)
    return;
  if (!En.ImageReadable || R.SizeAfter < 0) {
    Buffer T;
    Appendf(T, "the result is not compared with %s: the image's bytes cannot be read", O.Expect);
    R.Notes.Push(T);
    return;
  }
  unsigned char Got[Block], Want[Block], Masked[Block];
  long long At = 0, ExpectSize = 0;
  // Every range that differs, and with --accept expect-differs@A-B those
  // that stand: compared again with the accepted bytes taken as equal.
  bool Ranged = false;
  for (std::size_t I = 0; I < O.AcceptedRanges.Count; ++I)
    Ranged = Ranged || O.AcceptedRanges.Items[I].Id == FindingId::ExpectDiffers;
  ExpectReport All, Standing;
  All.OffSet = Standing.OffSet = R.OffSet;
  Standing.MakesJson = false;
  const diff::Sink ToAll{&All, OnExpectRange, OnExpectBytes};
  const diff::Sink ToStanding{&Standing, OnExpectRange, OnExpectBytes};
  diff::Stream AllCompared, StandingCompared;
  diff::Totals AllFound, StandingFound;
  bool ExpectEnded = false;
  // One byte past the result tells that the file is longer: a device
  // without end (/dev/zero) is read no further.
  const long long Limit = R.SizeAfter + 1;
  while (At < R.SizeAfter || !ExpectEnded) {
    std::size_t N = 0;
    if (!ExpectEnded) {
      const std::size_t Ask = Clip(Limit - ExpectSize, Block);
      N = Ask > 0 ? std::fread(Want, 1, Ask, Expect) : 0;
      // A read that fails is no end of the file: nothing is compared.
      if (N < Ask && std::ferror(Expect)) {
        Appendf(R.Usage, "tesvarn-check: --expect %s: %s", O.Expect, std::strerror(errno));
        Release(All);
        Release(Standing);
        return;
      }
      ExpectSize += static_cast<long long>(N);
      ExpectEnded = N < Block || ExpectSize == Limit;
    }
    const long long Left = R.SizeAfter - At;
    const std::size_t Have = Clip(Left, Block);
    if (Have > 0 && !ResultAt(En, At, Got, Have))
      break;
    // A block short of either side is the last one compared.
    const std::size_t Both = N < Have ? N : Have;
    diff::Feed(AllCompared, Want, Got, Both, ToAll, AllFound);
    if (Ranged) {
      for (std::size_t I = 0; I < Both; ++I)
        Masked[I] = Got[I] != Want[I] && AcceptedAt(O, FindingId::ExpectDiffers,
                                                    At + static_cast<long long>(I) + R.OffSet)
                        ? Want[I]
                        : Got[I];
      diff::Feed(StandingCompared, Want, Masked, Both, ToStanding, StandingFound);
    }
    if (N == 0 && Have == 0)
      break;
    At += static_cast<long long>(Block);
  }
  diff::End(AllCompared, ToAll, AllFound);
  diff::End(StandingCompared, ToStanding, StandingFound);
  if (!Ranged)
    StandingFound = AllFound;
  const long long Whole = ExpectSize == Limit ? RegularSize(Expect) : ExpectSize;
  const bool SizesDiffer = ExpectSize != R.SizeAfter;
  if (AllFound.Ranges > 0 || SizesDiffer) {
    Finding &F = Add(R, O, FindingId::ExpectDiffers);
    Appendf(F.Message, "the result differs from %s", O.Expect);
    // A size that differs is no range: it stands whatever --accept ID@A-B
    // names. The message names the ranges that stand, or every one when
    // each is accepted.
    const bool OfStanding = Ranged && (StandingFound.Bytes > 0 || SizesDiffer);
    F.Accepted = F.Accepted || (StandingFound.Bytes == 0 && !SizesDiffer);
    const ExpectReport &Named = OfStanding ? Standing : All;
    const diff::Totals &Shows = OfStanding ? StandingFound : AllFound;
    const unsigned long long Bytes = Shows.Bytes, Ranges = Shows.Ranges;
    if (Ranges > 0)
      Appendf(F.Message, " in %llu byte%s, %llu range%s (CPU addresses, image offsets)", Bytes,
              Bytes == 1 ? "" : "s", Ranges, Ranges == 1 ? "" : "s");
    if (Ranges > 0 && AllFound.Bytes > Bytes)
      Appendf(F.Message, "; %llu more at accepted addresses",
              static_cast<unsigned long long>(AllFound.Bytes - Bytes));
    else if (Ranges == 0 && AllFound.Bytes > 0)
      Appendf(F.Message, " in %llu byte%s at accepted addresses",
              static_cast<unsigned long long>(AllFound.Bytes), AllFound.Bytes == 1 ? "" : "s");
    const char *Then = AllFound.Bytes > 0 ? ";" : ":";
    if (SizesDiffer && Whole >= 0)
      Appendf(F.Message, "%s it is %lld byte%s, the result %lld", Then, Whole,
              Whole == 1 ? "" : "s", R.SizeAfter);
    else if (SizesDiffer)
      Appendf(F.Message, "%s it holds more than the result's %lld byte%s", Then, R.SizeAfter,
              R.SizeAfter == 1 ? "" : "s");
    Append(F.Message, Named.Lines.Data ? Named.Lines.Data : "", Named.Lines.Len);
    if (Ranges > Shown)
      Appendf(F.Message, "\n    and %llu more range%s", Ranges - Shown,
              Ranges - Shown == 1 ? "" : "s");
    // The range that only the longer holds, when its end is known.
    const long long Shorter = Whole < R.SizeAfter ? Whole : R.SizeAfter;
    const long long Longer = Whole < R.SizeAfter ? R.SizeAfter : Whole;
    if (SizesDiffer && Whole >= 0) {
      const char *Label = Whole < R.SizeAfter ? "the result" : O.Expect;
      Append(F.Message, "\n    ");
      diff::AppendOnly(F.Message, Label, static_cast<std::uint64_t>(Shorter),
                       static_cast<std::uint64_t>(Longer - Shorter), R.OffSet);
      F.Message.Data[--F.Message.Len] = '\0';
    }
    // The JSON holds every range, those accepted too, and says how many
    // bytes stand.
    const unsigned long long AllRanges = AllFound.Ranges;
    Buffer &J = F.Fields;
    Append(J, ",\"differences\":{\"expect\":{\"name\":");
    AppendJsonString(J, O.Expect, std::strlen(O.Expect));
    Append(J, ",\"size\":");
    if (Whole >= 0)
      Appendf(J, "%lld", Whole);
    else
      Append(J, "null");
    Appendf(J, "},\"result_size\":%lld,\"ranges\":[", R.SizeAfter);
    Append(J, All.Json.Data ? All.Json.Data : "", All.Json.Len);
    Appendf(J,
            "],\"ranges_count\":%llu,\"ranges_more\":%llu,\"bytes\":%llu,"
            "\"accepted_bytes\":%llu,\"only\":",
            AllRanges, AllRanges > Listed ? AllRanges - Listed : 0,
            static_cast<unsigned long long>(AllFound.Bytes),
            static_cast<unsigned long long>(AllFound.Bytes - StandingFound.Bytes));
    if (!SizesDiffer) {
      Append(J, "null");
    } else if (Whole >= 0) {
      Appendf(J, "{\"in\":\"%s\",", Whole < R.SizeAfter ? "result" : "expect");
      diff::AppendPlace(J, static_cast<std::uint64_t>(Shorter),
                        static_cast<std::uint64_t>(Longer - 1), R.OffSet);
      Append(J, "}");
    } else {
      // Longer by how much is not known: where it starts is.
      Appendf(J,
              "{\"in\":\"expect\",\"first\":%llu,\"last\":null,\"offset\":%lld,"
              "\"count\":null}",
              static_cast<unsigned long long>(R.SizeAfter) + R.OffSet, R.SizeAfter);
    }
    Append(J, "}");
  }
  Release(All);
  Release(Standing);
}

} // namespace check
} // namespace tesvarn
