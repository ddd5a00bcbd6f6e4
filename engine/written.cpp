// The findings about the bytes the run writes: the ranges changed, bytes
// that already held their values, a second copy of the image left
// unpatched, protected ranges and bytes that were in use (the result
// against an expected image is expect.cpp's). Each function is named for
// the finding it raises.
#include "findings.h"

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
  Appendf(F.Fields, ",\"copies\":%u", R.CopyCount);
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

} // namespace check
} // namespace tesvarn
