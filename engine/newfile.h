// A file that the engine writes for its user (the undo file, a chip image,
// a patch): never over a file that is there, whatever its name, and never
// seen half written. It is written aside, synced, then linked into place;
// on any failure the file aside is removed and no name is left behind.
#ifndef TESVARN_NEWFILE_H
#define TESVARN_NEWFILE_H

#include "storage.h"

#include <cstdio>

namespace tesvarn {

struct NewFile {
  std::FILE *File = nullptr; // write here, between OpenNewFile and PlaceNewFile
  const char *Name = nullptr;
  check::Buffer Aside;
};

// Opens a file beside Name, in the same folder, made as any other file (by
// the umask). False with errno set when it cannot be made.
bool OpenNewFile(NewFile &New, const char *Name);

// Closes the file and, when Written, puts it in place under its name; the
// file aside is removed either way. Returns 0, or the system's error number;
// EEXIST when a file took the name meanwhile, EOPNOTSUPP when the file
// system can name it neither by a hard link nor by a rename that never
// replaces a file.
int PlaceNewFile(NewFile &New, bool Written);

} // namespace tesvarn

#endif
