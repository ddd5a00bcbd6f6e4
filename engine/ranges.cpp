// The ranges of CPU addresses that findings name, and --accept ID@A-B,
// which accepts a finding for some of them.
#include "findings.h"

namespace tesvarn {
namespace check {

bool AcceptedAt(const Options &O, FindingId Id, long long Address) {
  for (std::size_t I = 0; I < O.AcceptedRanges.Count; ++I) {
    const AcceptedRange &A = O.AcceptedRanges.Items[I];
    if (A.Id == Id && Address >= A.First && Address <= A.Last)
      return true;
  }
  return false;
}

void Take(RangeList &L, long long Address) {
  ++L.Bytes;
  if (Address != L.Last + 1) {
    Close(L);
    L.First = Address;
  }
  L.Last = Address;
}

void Close(RangeList &L) {
  if (L.First < 0 || L.Last < L.First)
    return;
  if (++L.Count <= Shown) {
    Append(L.Names, L.Count > 1 ? ", " : " ");
    AppendRange(L.Names, L.First, L.Last);
  }
  L.First = -1;
  L.Last = -2;
}

void AppendMore(Buffer &T, const RangeList &L) {
  if (L.Count > Shown)
    Appendf(T, " and %zu more range%s", L.Count - Shown, L.Count - Shown == 1 ? "" : "s");
}

} // namespace check
} // namespace tesvarn
