// What the system says a file is, and the calls on files that differ
// between systems (filekind.cpp), beside the tool's own (src/platform.h).
#ifndef TESVARN_FILEKIND_H
#define TESVARN_FILEKIND_H

#include <cstddef>
#include <cstdio>

namespace tesvarn {

// Other: none of these, and no regular file either.
enum class FileKind { Missing, Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

} // namespace tesvarn

#endif
