// The run's I/O: every way the run reaches its files and standard output.
// The command line uses the system's (platform.cpp); another front end may
// point the run elsewhere, for instance to read both files and keep what the
// run would write.
#ifndef TESVARN_RUNIO_H
#define TESVARN_RUNIO_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace tesvarn {

struct PatchRun;

struct RunIO {
  // The S-record file, for reading in binary; null when it cannot be opened.
  std::FILE *(*OpenPatch)(PatchRun &Run, const char *Name);
  // The image, for reading and writing in binary, never created or
  // truncated; null when it cannot be opened so.
  std::FILE *(*OpenImage)(PatchRun &Run, const char *Name);
  // Whether two open files are one file.
  bool (*SameFile)(PatchRun &Run, std::FILE *A, std::FILE *B);
  // Whether standard output writes to the file of that name, or to that
  // open file: what the run prints would land in it.
  bool (*OutputOnName)(PatchRun &Run, const char *Name);
  bool (*OutputOnFile)(PatchRun &Run, std::FILE *File);
  // Takes at most Max bytes of File into To, asking the system once, so that
  // the lines of a pipe or a terminal are handled as soon as they arrive.
  // Returns the count taken, 0 at the end of the file, -1 on a read error.
  std::ptrdiff_t (*Read)(PatchRun &Run, std::FILE *File, char *To, std::size_t Max);
  // Positions the image for its first record: an image that cannot be
  // positioned (a pipe, a terminal) fails here, before a byte reaches it.
  bool (*Seek)(PatchRun &Run, std::FILE *File, long long Position);
  // Writes Count bytes at position At; false unless all were written.
  bool (*WriteAt)(PatchRun &Run, std::FILE *File, const unsigned char *Data, std::size_t Count,
                  long long At);
  // Closes a file. A close that fails may be the first word of a write that
  // did not reach the disk (a full disk, a network file): the run reports
  // it as a write error.
  bool (*Close)(PatchRun &Run, std::FILE *File);
  // Prints on standard output: a front end that shows the output elsewhere
  // (the check keeps it for its report) takes the format and its arguments.
  void (*Print)(PatchRun &Run, const char *Format, std::va_list Args);
};

// The system's files and standard output (platform.cpp).
extern const RunIO SystemIO;

} // namespace tesvarn

#endif
