// The texts written here are what scripts read from tesvarn-diff: a change
// of one is a change of the command's interface. Each is whole, one format.
#include "diff.h"

#include "chip.h"

#include <cstring>

namespace tesvarn {
namespace diff {

using check::Append;
using check::Appendf;

namespace {

using ull = unsigned long long;
// A count or an offset for a %llu, whichever type std::uint64_t is here.
constexpr ull Wide(std::uint64_t V) { return V; }

void Close(Stream &S, const Sink &To, Totals &Found) {
  if (!S.Any)
    return;
  S.R.Last = S.R.First + S.Count - 1;
  ++Found.Ranges;
  if (To.OnRange)
    To.OnRange(To.Context, S.R);
  S.Any = false;
  S.R = Range();
  S.Count = 0;
}

} // namespace

void Feed(Stream &S, const unsigned char *A, const unsigned char *B, std::size_t N, const Sink &To,
          Totals &Found) {
  std::size_t I = 0;
  while (I < N) {
    // Equal bytes in bulk, the common case by far.
    if (!S.Any) {
      while (I < N && A[I] == B[I])
        ++I;
      if (I == N)
        break;
      S.Any = true;
      S.R.First = S.At + I;
    }
    const std::size_t Start = I;
    while (I < N && A[I] != B[I]) {
      if (S.Count < Shown) {
        S.R.A[S.Count] = A[I];
        S.R.B[S.Count] = B[I];
      }
      ++S.Count;
      ++I;
    }
    Found.Bytes += I - Start;
    if (To.OnBytes)
      To.OnBytes(To.Context, S.At + Start, A + Start, B + Start, I - Start);
    if (I < N)
      Close(S, To, Found);
  }
  S.At += N;
}

void End(Stream &S, const Sink &To, Totals &Found) { Close(S, To, Found); }

bool Compare(const Reader &A, std::uint64_t APosition, const Reader &B, std::uint64_t BPosition,
             std::uint64_t Count, Buffers &Work, const Sink &To, Totals &Found) {
  Stream S;
  while (S.At < Count) {
    const std::uint64_t Left = Count - S.At;
    const std::size_t N = Left < CompareBlock ? static_cast<std::size_t>(Left) : CompareBlock;
    if (!A.Read(A.Context, APosition + S.At, Work.A, N) ||
        !B.Read(B.Context, BPosition + S.At, Work.B, N)) {
      End(S, To, Found);
      return false;
    }
    Feed(S, Work.A, Work.B, N, To, Found);
  }
  End(S, To, Found);
  return true;
}

std::int64_t FirstDifference(const Reader &A, std::uint64_t APosition, const Reader &B,
                             std::uint64_t BPosition, std::uint64_t Count, Buffers &Work) {
  for (std::uint64_t At = 0; At < Count;) {
    const std::uint64_t Left = Count - At;
    const std::size_t N = Left < CompareBlock ? static_cast<std::size_t>(Left) : CompareBlock;
    if (!A.Read(A.Context, APosition + At, Work.A, N) ||
        !B.Read(B.Context, BPosition + At, Work.B, N))
      return -1;
    if (std::memcmp(Work.A, Work.B, N) != 0)
      for (std::size_t I = 0;; ++I)
        if (Work.A[I] != Work.B[I])
          return static_cast<std::int64_t>(At + I);
    At += N;
  }
  return static_cast<std::int64_t>(Count);
}

unsigned BlockFactor(std::uint64_t ASize, std::uint64_t BSize) {
  const std::uint64_t Small = ASize < BSize ? ASize : BSize;
  const std::uint64_t Large = ASize < BSize ? BSize : ASize;
  if (Small == 0 || Large > std::uint64_t{128} * 1024 || Large % Small != 0)
    return 0;
  const std::uint64_t Times = Large / Small;
  return Times == 2 || Times == 4 || Times == 8 ? static_cast<unsigned>(Times) : 0;
}

void AppendRange(check::Buffer &Out, const Range &R, std::uint64_t OffSet) {
  const std::uint64_t Count = R.Last - R.First + 1;
  Appendf(Out, "  0x%04llX-0x%04llX  at 0x%04llX-0x%04llX  %llu byte%s\n", Wide(R.First + OffSet),
          Wide(R.Last + OffSet), Wide(R.First), Wide(R.Last), Wide(Count), Count == 1 ? "" : "s");
}

void AppendHex(check::Buffer &Out, const unsigned char *Bytes, std::size_t Count) {
  char Digits[3 * 64 + 1];
  static const char Hex[] = "0123456789ABCDEF";
  // 64 bytes at a time, whatever the count (--all).
  for (std::size_t I = 0; I < Count; ++I) {
    const std::size_t At = I % 64;
    Digits[3 * At] = ' ';
    Digits[3 * At + 1] = Hex[Bytes[I] >> 4];
    Digits[3 * At + 2] = Hex[Bytes[I] & 0xF];
    if (At == 63 || I + 1 == Count)
      Append(Out, Digits, 3 * (At + 1));
  }
}

void AppendBytes(check::Buffer &Out, const char *Side, const unsigned char *Bytes,
                 std::size_t Count, bool More) {
  Appendf(Out, "    %s:", Side);
  AppendHex(Out, Bytes, Count);
  Append(Out, More ? " ...\n" : "\n");
}

void AppendOnly(check::Buffer &Out, const char *Label, std::uint64_t Start, std::uint64_t Length,
                std::uint64_t OffSet) {
  const std::uint64_t Last = Start + Length - 1;
  Appendf(Out, "Only %s holds 0x%04llX-0x%04llX, image offsets 0x%04llX-0x%04llX: %s.\n", Label,
          Wide(Start + OffSet), Wide(Last + OffSet), Wide(Start), Wide(Last), WordsOf(Length).Text);
}

void AppendPlace(check::Buffer &Out, std::uint64_t First, std::uint64_t Last,
                 std::uint64_t OffSet) {
  Appendf(Out, "\"first\":%llu,\"last\":%llu,\"offset\":%llu,\"count\":%llu", Wide(First + OffSet),
          Wide(Last + OffSet), Wide(First), Wide(Last - First + 1));
}

void AppendDigits(check::Buffer &Out, const unsigned char *Bytes, std::size_t Count) {
  static const char Hex[] = "0123456789ABCDEF";
  for (std::size_t I = 0; I < Count; ++I) {
    const char Two[2] = {Hex[Bytes[I] >> 4], Hex[Bytes[I] & 0xF]};
    Append(Out, Two, 2);
  }
}

void AppendTotals(check::Buffer &Out, const Totals &Found, bool SizesDiffer) {
  if (Found.Ranges == 0 && !SizesDiffer) {
    Appendf(Out, "Equal: no byte differs.\n");
    return;
  }
  Appendf(Out, "Differ: %llu range%s, %llu byte%s%s.\n", Wide(Found.Ranges),
          Found.Ranges == 1 ? "" : "s", Wide(Found.Bytes), Found.Bytes == 1 ? "" : "s",
          SizesDiffer ? "; the sizes differ" : "");
}

} // namespace diff
} // namespace tesvarn
