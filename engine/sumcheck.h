// The image checksums in the pre-flight check: each layout given with
// --sum, summed over the image before the patch and over the image as
// tesvarn would leave it (the overlay laid over the file), and the findings
// that come of them. The sums and the lines about them are checksum.h's,
// the same as tesvarn-sum's.
#ifndef TESVARN_SUMCHECK_H
#define TESVARN_SUMCHECK_H

#include "check.h"

namespace tesvarn {
namespace check {

// --sum LAYOUT: a layout that is wrong in itself is a usage error here,
// before anything is run.
bool ParseSumOption(Options &O, const char *Given, Buffer &Error);

// The CPU address of the stored word of a layout that ParseSumOption read.
std::uint32_t SumWordAddress(const char *Given);

// The sums and their findings, once the run has ended; a layout that does
// not fit the image at the run's offset is one of them (sum-outside).
struct Engine;
void SumFindings(Engine &En, Report &R, const Options &O, bool ImageReadable);

// With --output: the word of each layout that sum-wrong names, fixed as
// tesvarn-sum --fix would (in the order given) and laid over the image,
// and those findings resolved; false, with nothing resolved, when a fix
// leaves a sum wrong (a word inside another layout's sum) or finds no
// room in the overlay.
bool FixSums(Engine &En);

// The sums in the report for a person (Bold and Off: the report's style),
// and as the JSON field "sums".
void WriteSumsText(const Report &R, const char *Bold, const char *Off, Buffer &Out);
void WriteSumsJson(const Report &R, Buffer &Out);

} // namespace check
} // namespace tesvarn

#endif
