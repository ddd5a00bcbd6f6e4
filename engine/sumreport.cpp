// The sums in the check's reports: the lines of tesvarn-sum (sumtext.cpp)
// for each layout before the patch and after it, in the report for a
// person, in the JSON report and alone for the page.
#include "sumcheck.h"

#include <initializer_list>

namespace tesvarn {
namespace check {

SumFacts FactsOf(const SumState &S) {
  SumFacts Facts;
  Facts.Sum = static_cast<uint>(S.Sum);
  Facts.Stored = static_cast<uint>(S.Stored);
  Facts.Computed = static_cast<uint>(S.Computed);
  return Facts;
}

void WriteSumsText(const Report &R, const Layout *Layouts, const char *Bold, const char *Off,
                   Buffer &Out) {
  tesvarn::Text Line;
  for (std::size_t I = 0; I < R.Sums.Count; ++I) {
    const SumResult &S = R.Sums.Items[I];
    if (!S.Before.Known)
      continue; // a note says why
    const Layout &L = Layouts[S.Given];
    Appendf(Out, "%sSum%s %s", Bold, Off, S.Layout);
    if (S.CopyAt >= 0)
      Appendf(Out, " in the copy at image offset 0x%04llX",
              static_cast<unsigned long long>(S.CopyAt));
    Append(Out, ":\n  before: ");
    FormatCheck(Line, false, L, S.OffSet, FactsOf(S.Before));
    Append(Out, Line.Bytes, Line.Len);
    Append(Out, "  after:  ");
    if (S.After.Known) {
      FormatCheck(Line, false, L, S.OffSet, FactsOf(S.After));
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
      FormatCheck(Line, true, Layouts[S.Given], S.OffSet, FactsOf(*States[J]));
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
      const SumResult &S = R.Sums.Items[I];
      FormatCheck(Line, false, Layouts[S.Given], S.OffSet, FactsOf(*State));
      Append(Out, Line.Bytes, Line.Len);
    }
}

} // namespace check
} // namespace tesvarn
