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

// --sum LAYOUT, read once with the options (into Options::Sums): a layout
// that is wrong in itself is a usage error here, before anything is run;
// Error then holds its line.
bool ReadSumLayout(const char *Given, Layout &L, Buffer &Error);

// The sums of O.Sums and their findings, once the run has ended: R.Sums
// then holds one result for each (with --all-copies, for each in each
// copy), in their order; a layout that does not fit the image at the run's
// offset is one of them (sum-outside).
struct Engine;
void SumFindings(Engine &En, Report &R, const Options &O, bool ImageReadable);

// With --output: the word of each layout that sum-wrong names, fixed as
// tesvarn-sum --fix would (in the order given) and laid over the image,
// and those findings resolved (a correction that no value solves is not
// written, and its finding stays); false, with nothing resolved, when a
// fix leaves a sum wrong (a word inside another layout's sum) or finds no
// room in the overlay.
bool FixSums(Engine &En);

// A state of a sum as tesvarn-sum's texts take it.
SumFacts FactsOf(const SumState &S);

// The sums in the report for a person (Bold and Off: the report's style),
// and as the JSON field "sums". Layouts[S.Given] is the layout of each
// result S (O.Sums.Items of the check that found them).
void WriteSumsText(const Report &R, const Layout *Layouts, const char *Bold, const char *Off,
                   Buffer &Out);
void WriteSumsJson(const Report &R, const Layout *Layouts, Buffer &Out);

// The lines alone, for a face that shows them its own way (the page): for
// each of R.Sums, the line before the patch and the one after, as
// tesvarn-sum prints them, an empty line for one not known.
void WriteSumLines(const Report &R, const Layout *Layouts, Buffer &Out);

} // namespace check
} // namespace tesvarn

#endif
