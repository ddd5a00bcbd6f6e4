// The patch run: the command line, reading the S-record file, the loop.
#ifndef TESVARN_TESVARN_H
#define TESVARN_TESVARN_H

#include "patchrun.h"

#include <cstddef>
#include <cstdio>

namespace tesvarn {

enum class ReadStatus { Line, End, Error };

// Reads the next line of Run.fpi into Run.Buf by the DOS text rules: every
// CR dropped, Ctrl-Z ends the file, at most 1023 characters a line (the LF
// included when it fits), the last line needs no LF.
ReadStatus ReadLine(PatchRun &Run);

// Drops the LF that ends the line, if it does.
void StripLineEnd(char *Buf, std::size_t &Len);

// Whether Name, its links followed one by one, is the entry of a standard
// stream that was closed at the start (bit N of Mended for descriptor N):
// /dev/stdin, /dev/fd/1, /proc/self/fd/2 and any link to them. The null
// device that stands in for the stream is not one, whatever its name.
bool NamesMendedStream(unsigned Mended, const char *Name);

// Whether the two open files are one regular file, FIFO, pipe, socket or
// block device (same device and inode; on Windows same volume and file
// index). A character device, as the null device or a terminal, is not
// judged: reading and writing it as two files is harmless.
bool SameFile(std::FILE *A, std::FILE *B);

// Whether Name is the regular file or block device that standard output
// writes to.
bool IsStandardOutput(const char *Name);

// The whole run over argv; returns the exit status of a complete run and
// ends the process through EndRun on every failure.
int RunPatch(PatchRun &Run, int argc, char *argv[]);

} // namespace tesvarn

#endif
