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

// Whether an open for reading and writing would be granted: the
// permissions, a read-only file system.
bool MayReadAndWrite(const char *Name);

// Whether anything has that name, a link that leads nowhere included.
bool Exists(const char *Name);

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

} // namespace tesvarn

#endif
