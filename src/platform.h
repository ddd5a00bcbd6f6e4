// The system's side of the run: the standard streams, opening files, their
// identity, reads and positioned writes. The run reaches them through
// SystemIO (runio.h); the tests reach them here.
#ifndef TESVARN_PLATFORM_H
#define TESVARN_PLATFORM_H

#include "patchrun.h"

#include <cstddef>
#include <cstdio>

namespace tesvarn {

// Opens each standard stream that is closed on the null device, setting bit
// N of Mended for descriptor N, and lets a write past a file-size limit fail
// in place of ending the process. False when a stream could not be mended.
bool PrepareProcess(unsigned &Mended);

// Whether Name, its links followed one by one, is the entry of a standard
// stream that was closed at the start (bit N of Mended for descriptor N):
// /dev/stdin, /dev/fd/1, /proc/self/fd/2 (by any mount of /proc) and any
// link to them. The null device that stands in for the stream is not one,
// whatever its name.
bool NamesMendedStream(unsigned Mended, const char *Name);

// Whether the two open files are one regular file, FIFO, pipe, socket or
// block device (same device and inode; on Windows same volume and file
// index). A character device, as the null device or a terminal, is not
// judged: reading and writing it as two files is harmless.
bool SameFile(std::FILE *A, std::FILE *B);

// Whether standard output is open for writing on the regular file or block
// device of that name.
bool OutputOnName(const char *Name);

// Whether standard output is open for writing on the open file, judged as
// SameFile judges two files.
bool OutputOnFile(std::FILE *File);

// One read of the system, at most Max bytes: see RunIO::Read.
std::ptrdiff_t ReadSystem(std::FILE *File, char *To, std::size_t Max);

// Writes Count bytes at position At of File.
bool WriteAtSystem(std::FILE *File, const unsigned char *Data, std::size_t Count, long long At);

} // namespace tesvarn

#endif
