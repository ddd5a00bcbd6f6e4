// The patch run: the command line, reading the S-record file, the loop.
#ifndef TESVARN_TESVARN_H
#define TESVARN_TESVARN_H

#include "patchrun.h"

#include <cstddef>

namespace tesvarn {

enum class ReadStatus { Line, End, Error };

// Reads the next line of Run.fpi into Run.Buf by the DOS text rules: every
// CR dropped, Ctrl-Z ends the file, at most 1023 characters a line (the LF
// included when it fits), the last line needs no LF.
ReadStatus ReadLine(PatchRun &Run);

// Drops the LF that ends the line, if it does, so that a record's length
// is its characters, and a message that prints the line adds the one LF.
void StripLineEnd(char *Buf, std::size_t &Len);

// The whole run over argv; returns the exit status of a complete run and
// ends the process through EndRun on every failure.
int RunPatch(PatchRun &Run, int argc, char *argv[]);

} // namespace tesvarn

#endif
