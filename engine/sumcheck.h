// The image checksums in the pre-flight check: each layout given with
// --sum, summed over the image before the patch and over the image as
// tesvarn would leave it (the overlay laid over the file), and the findings
// that come of them. The sums and the lines about them are checksum.h's,
// the same as tesvarn-sum's.
#ifndef TESVARN_SUMCHECK_H
#define TESVARN_SUMCHECK_H

#include "check.h"
#include "checksum.h"

namespace tesvarn {
namespace check {

// --sum LAYOUT, read once with the options: a layout that is wrong in
// itself is a usage error here, before anything is run; Error then holds
// its line.
bool ReadSumLayout(const char *Given, Layout &L, Text &Error);

// The functions below take the layouts so read: Layouts[I] is the layout of
// O.Sums.Items[I], and of R.Sums.Items[I] once the sums are found.
//
// The sums and their findings, once the run has ended. False when a layout
// does not fit the image at the run's offset: then R.Usage holds the line,
// and nothing else is to be done.
bool SumFindings(Report &R, const Options &O, const Layout *Layouts, bool ImageReadable);

// The sums in the report for a person (Bold and Off: the report's style),
// and as the JSON field "sums".
void WriteSumsText(const Report &R, const Layout *Layouts, const char *Bold, const char *Off,
                   Text &Out);
void WriteSumsJson(const Report &R, const Layout *Layouts, Text &Out);

// The same over the layouts' texts (O.Sums, R.Sums' Layout), each read again
// on each call, for callers that keep the texts alone.
bool ParseSumOption(Options &O, const char *Given, Text &Error);
bool SumFindings(Report &R, const Options &O, bool ImageReadable);
void WriteSumsText(const Report &R, const char *Bold, const char *Off, Text &Out);
void WriteSumsJson(const Report &R, Text &Out);

} // namespace check
} // namespace tesvarn

#endif
