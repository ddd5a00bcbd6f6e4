// What the system says a file is, and the calls on files that differ
// between systems (filekind.cpp), beside the tool's own (src/platform.h).
#ifndef TESVARN_FILEKIND_H
#define TESVARN_FILEKIND_H

#include <cstddef>
#include <cstdio>

namespace tesvarn {

// Other: none of these, and no regular file either.
enum class FileKind { Missing, Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

// What the name stands for, following links; anything the system does not
// call one of the others is taken as a regular file.
FileKind KindOfName(const char *Name);

// The null device, whose writes vanish and succeed: the one character
// device whose behaviour as the image is known.
bool IsNullDevice(const char *Name);

// Whether tesvarn's open for reading and writing would be granted. The
// permissions and a read-only file system are not all: an append-only
// file, a running program, a file system's own refusal show only in the
// open itself. With Probe (a file or a block device, which takes no notice
// of being opened) the name is opened so and closed unwritten; a FIFO or
// another device, whose open another program may wait for, is asked of its
// permissions only.
bool MayReadAndWrite(const char *Name, bool Probe);

// Whether anything has that name, a link that leads nowhere included.
bool Exists(const char *Name);

// Whether two names reach one file, whether or not it exists yet: the same
// file where both are there, else the same folder and last name, so that
// ./new.bin and new.bin are one name for a file not yet made.
bool SameName(const char *A, const char *B);

// Whether standard output is the FIFO of this name: the report would be
// read from it as an input, or take a reader's place.
bool OutputOnFifo(const char *Name);

bool SeekTo(std::FILE *File, long long Position);
// The size by a seek to the end, -1 when the file cannot be positioned.
long long SizeOf(std::FILE *File);
// The size of a regular file, or -1 for anything else (a pipe, a device).
long long RegularSize(std::FILE *File);

// Reads Count bytes at Position; the count read.
std::size_t ReadAt(std::FILE *File, long long Position, unsigned char *To, std::size_t Count);

// A FIFO or a device opened for reading without waiting for a writer, and
// without becoming the controlling terminal; nothing is read from it.
std::FILE *OpenWithoutWaiting(const char *Name);

// An empty pipe of the check's own, in a FIFO's place: opening the FIFO
// would release a writer that waits in its own open, which then dies of
// SIGPIPE or loses its data. It refuses a seek as the FIFO would.
std::FILE *StandInForFifo();

} // namespace tesvarn

#endif
