// The result against an expected image (--expect): expect-differs, each
// range that differs by CPU address with both files' bytes, in the words of
// tesvarn-diff, whose comparison it is.
#include "diff.h"
#include "findings.h"
#include "json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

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
