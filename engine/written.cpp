// The findings about the bytes the run writes: the ranges changed, bytes
// that already held their values, a second copy of the image left
// unpatched, protected ranges, bytes that were in use, and the result
// against an expected image. Each function is named for the finding it
// raises.
#include "findings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {
// The largest image that stacked-copy reads: two copies of a 64 KiB chip.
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

void StackedCopy(Engine &En, Report &R, const Options &O) {
  if (R.Written == 0)
    return;
  const WrittenSpan W = SpanOf(En, R);
  const long long Low = W.Low, High = W.High;
  const bool Known = W.Known;
  // Two equal halves, not one byte repeated, and the patch in one of them;
  // a stacked copy fills a 64 KiB chip at most, so a larger image is never
  // read through for one.
  const long long Size = R.SizeBefore;
  const long long Half = Size / 2;
  if (Size < 2 || Size % 2 != 0 || Size > StackedMost || !Known)
    return;
  const bool Lower = High < Half, Upper = Low >= Half && High < Size;
  if (!Lower && !Upper)
    return;
  unsigned char A[Block], B[Block];
  bool OneByte = true;
  unsigned char First = 0;
  for (long long At = 0; At < Half; At += static_cast<long long>(Block)) {
    const std::size_t N = Clip(Half - At, Block);
    if (!OriginalAt(En, At, A, N) || !OriginalAt(En, Half + At, B, N) || std::memcmp(A, B, N) != 0)
      return;
    if (At == 0)
      First = A[0];
    // One byte repeated through the whole half, not block by block.
    for (std::size_t I = 0; I < N && OneByte; ++I)
      OneByte = A[I] == First;
  }
  if (OneByte)
    return;
  Finding &F = Add(R, O, FindingId::StackedCopy);
  const long long Other = Lower ? Half : 0;
  Appendf(F.Message,
          "the image is two equal halves of %lld bytes, and the patch reaches only the %s one: "
          "the other copy starts at image offset 0x%04llX",
          Half, Lower ? "lower" : "upper", static_cast<unsigned long long>(Other));
  // Records reach the other copy at an offset Half lower or higher.
  const long long OffSet = static_cast<long long>(R.OffSet) + (Lower ? -Half : Half);
  if (OffSet >= 0 && OffSet <= 0xFFFF) {
    Appendf(F.Message, "; offset 0x%04llX patches it, as well as this run",
            static_cast<unsigned long long>(OffSet));
    // Both copies need the patch: the other run alone would leave this
    // one unpatched, the same fault mirrored.
    Suggest(En, F, static_cast<std::uint32_t>(OffSet));
    if (F.Command.Len > 0) {
      Buffer Both;
      Command(Both, O, nullptr);
      Append(Both, " && ");
      Append(Both, F.Command.Data, F.Command.Len);
      Release(F.Command);
      F.Command = Both;
    }
  }
}

void Protected(const Engine &En, Report &R, const Options &O) {
  for (std::size_t P = 0; P < O.Protect.Count; ++P) {
    const ProtectedRange &Range = O.Protect.Items[P];
    // Counted as the run applied the records.
    const Writers &W = En.Facts.Watches.Items[P].Hits;
    const std::size_t Hits = W.Count;
    Buffer List;
    for (std::size_t I = 0; I < Hits && I < Shown; ++I) {
      Appendf(List, "%s line %zu (", I > 0 ? "," : "", W.Lines[I]);
      AppendRange(List, W.First[I], W.Last[I]);
      Append(List, ")");
    }
    if (Hits > 0) {
      Finding &F = Add(R, O, FindingId::Protected);
      Appendf(F.Message, "%zu record%s write%s into the protected range 0x%04lX-0x%04lX:%s", Hits,
              Hits == 1 ? "" : "s", Hits == 1 ? "s" : "", static_cast<unsigned long>(Range.First),
              static_cast<unsigned long>(Range.Last), List.Data);
      if (Hits > Shown)
        Appendf(F.Message, " and %zu more", Hits - Shown);
    }
    Release(List);
  }
}

void OverwritesUsed(Report &R, const Options &O) {
  if (!O.FreeGiven)
    return;
  long long Total = 0;
  std::size_t Named = 0, Ranges = 0;
  Buffer List;
  for (std::size_t I = 0; I < R.Ranges.Count; ++I) {
    const ChangedRange &C = R.Ranges.Items[I];
    if (C.NotFree <= 0)
      continue;
    Total += C.NotFree;
    if (++Ranges <= Shown) {
      Append(List, Named ? ", " : " ");
      AppendRange(List, C.Address, C.Address + (C.Last - C.First));
      Appendf(List, " (%lld)", C.NotFree);
      ++Named;
    }
  }
  if (Total > 0) {
    Finding &F = Add(R, O, FindingId::OverwritesUsed);
    Appendf(F.Message, "%lld byte%s written over bytes that were not 0x%02X:%s", Total,
            Total == 1 ? "" : "s", R.Free, List.Data);
    if (Ranges > Named)
      Appendf(F.Message, " and %zu more range%s", Ranges - Named, Ranges - Named == 1 ? "" : "s");
  }
  Release(List);
}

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
  unsigned char Got[Block], Want[Block];
  long long At = 0, Differ = 0, First = -1, Last = -2, ExpectSize = 0;
  std::size_t Ranges = 0;
  Buffer List;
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
        Release(List);
        return;
      }
      ExpectSize += static_cast<long long>(N);
      ExpectEnded = N < Block || ExpectSize == Limit;
    }
    const long long Left = R.SizeAfter - At;
    const std::size_t Have = Clip(Left, Block);
    if (Have > 0 && !ResultAt(En, At, Got, Have))
      break;
    const std::size_t Both = N < Have ? N : Have;
    for (std::size_t I = 0; I < Both; ++I) {
      if (Got[I] == Want[I])
        continue;
      const long long Pos = At + static_cast<long long>(I);
      ++Differ;
      if (Pos != Last + 1) {
        if (Last >= First && First >= 0 && ++Ranges <= Shown) {
          Append(List, Ranges > 1 ? ", " : " ");
          AppendRange(List, First + R.OffSet, Last + R.OffSet);
        }
        First = Pos;
      }
      Last = Pos;
    }
    if (N == 0 && Have == 0)
      break;
    At += static_cast<long long>(Block);
  }
  if (First >= 0 && ++Ranges <= Shown) {
    Append(List, Ranges > 1 ? ", " : " ");
    AppendRange(List, First + R.OffSet, Last + R.OffSet);
  }
  if (Differ > 0 || ExpectSize != R.SizeAfter) {
    Finding &F = Add(R, O, FindingId::ExpectDiffers);
    Appendf(F.Message, "the result differs from %s", O.Expect);
    if (Differ > 0)
      Appendf(F.Message, " in %lld byte%s, at CPU addresses%s%s", Differ, Differ == 1 ? "" : "s",
              List.Data, Ranges > Shown ? " and more" : "");
    const long long Whole = ExpectSize == Limit ? RegularSize(Expect) : ExpectSize;
    if (ExpectSize != R.SizeAfter && Whole >= 0)
      Appendf(F.Message, "%s it is %lld byte%s, the result %lld", Differ > 0 ? ";" : ":", Whole,
              Whole == 1 ? "" : "s", R.SizeAfter);
    else if (ExpectSize != R.SizeAfter)
      Appendf(F.Message, "%s it holds more than the result's %lld byte%s", Differ > 0 ? ";" : ":",
              R.SizeAfter, R.SizeAfter == 1 ? "" : "s");
  }
  Release(List);
}

} // namespace check
} // namespace tesvarn
