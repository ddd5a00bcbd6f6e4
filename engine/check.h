// The pre-flight check of a patch: what `tesvarn patch.s19 0xOffSet
// image.bin` would do to the image, and what looks wrong, found by running
// the tool's own run on read-only files with the bytes it writes kept aside.
// The command line (tesvarn-check.cpp) and the page's module call it:
// options in, a report out, and writers of the report as text and as JSON.
#ifndef TESVARN_CHECK_H
#define TESVARN_CHECK_H

#include "checksum.h"
#include "patchrun.h"
#include "storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tesvarn {
namespace check {

// The findings, in the order the report lists them, each with its id. The
// ids are an interface, like the tool's messages: scripts and --accept name
// them, and tests/contract reads them from this list.
#define TESVARN_FINDINGS(X)                                                                        \
  X(OffsetNotAllRead, "offset-not-all-read")                                                       \
  X(OffsetNoDigit, "offset-no-digit")                                                              \
  X(OffsetUnlikely, "offset-unlikely")                                                             \
  X(ImageGrows, "image-grows")                                                                     \
  X(NothingApplied, "nothing-applied")                                                             \
  X(RecordsNotS1, "records-not-s1")                                                                \
  X(RecordPassedOver, "record-passed-over")                                                        \
  X(RecordsAfterEnd, "records-after-end")                                                          \
  X(CrLineEnds, "cr-line-ends")                                                                    \
  X(ImageIsText, "image-is-text")                                                                  \
  X(PatchIsBinary, "patch-is-binary")                                                              \
  X(AlreadyApplied, "already-applied")                                                             \
  X(StackedCopy, "stacked-copy")                                                                   \
  X(Protected, "protected")                                                                        \
  X(OverwritesUsed, "overwrites-used")                                                             \
  X(ExpectDiffers, "expect-differs")                                                               \
  X(SumWrong, "sum-wrong")                                                                         \
  X(SumWrongBefore, "sum-wrong-before")                                                            \
  X(SumWordWritten, "sum-word-written")                                                            \
  X(SumOutside, "sum-outside")                                                                     \
  X(UndoStale, "undo-stale")                                                                       \
  X(UndoNotApplied, "undo-not-applied")

#define TESVARN_FINDING_NAME(Name, Id) Name,
enum class FindingId : unsigned { TESVARN_FINDINGS(TESVARN_FINDING_NAME) Count };
#undef TESVARN_FINDING_NAME
constexpr unsigned FindingCount = static_cast<unsigned>(FindingId::Count);
const char *IdOf(FindingId Id);

// A range given with --protect: CPU addresses, both ends included.
struct ProtectedRange {
  std::uint32_t First;
  std::uint32_t Last;
};

// --accept ID@A-B: a finding that names ranges, accepted for these CPU
// addresses only (both ends included).
struct AcceptedRange {
  FindingId Id;
  std::uint32_t First;
  std::uint32_t Last;
};
// Whether the finding names its evidence by CPU address ranges, so that a
// part of it can be accepted.
bool NamesRanges(FindingId Id);

struct Options {
  // tesvarn's own arguments, as given after the options: Args[0] to
  // Args[ArgCount - 1], read exactly as tesvarn reads them. (The fields
  // go by their size, widest first: no padding between them.)
  char **Args = nullptr;
  const char *Undo = nullptr;
  const char *Expect = nullptr;
  const char *Output = nullptr; // --output, -o: the image as the whole job leaves it
  // The options as given, argv[1] to argv[OptionWords], for the commands
  // that repeat them.
  char **Argv = nullptr;
  List<ProtectedRange> Protect;
  List<AcceptedRange> AcceptedRanges;
  List<Layout> Sums; // the --sum layouts, each read once here (sumcheck.h)
  int ArgCount = 0;
  unsigned Free = 0xFF;
  std::uint32_t Accepted = 0; // bit N for FindingId N
  int OptionWords = 0;
  // The standard streams that were closed at the start (PrepareProcess):
  // named as a file, they fail to open, as they do for tesvarn.
  unsigned MendedStreams = 0;
  bool Json = false;
  bool FreeGiven = false;
  bool Help = false;           // --help: the help is the whole output
  bool AllCopies = false;      // --all-copies: the patch run in each equal copy
  bool UndoOnlyIntact = false; // --undo-only-intact: an undo of the bytes still the patch's
  bool EndGiven = false;       // the options ended at `--`, the last of the OptionWords
};

// Reads tesvarn-check's command line: options first, up to `--` or the first
// argument that is not one. False on a usage error, with its one line in
// Error; O.Json is then set when --json is anywhere among the options.
bool ParseOptions(int argc, char *argv[], Options &O, Buffer &Error);

// Whether standard output is on a file that an argument names (the value
// of an --option=value too). A usage error is found before the arguments
// are known to be an input or not: printed there, it could land in one.
bool OutputOnArgument(int argc, char *argv[]);

// Whether the option word A takes the next word as its value (--undo FILE,
// -o FILE, not --undo=FILE): a command that repeats the options reads them
// as the check did.
bool TakesNextWord(const char *A);

// Records applied and lines passed over are kept up to Listed each, and
// counted past it, so that the check's memory does not grow with the file.
constexpr std::size_t Listed = 1000;

struct Record {
  std::uint32_t Address;
  unsigned Count; // data bytes
  long long Position;
  std::size_t Line;
};

struct PassedLine {
  LineKind Kind;
  std::size_t Line;
};

// Of the lines passed over, how many of each kind (by LineKind), and the
// first of each.
constexpr std::size_t LineKinds = 6;
struct PassedCounts {
  std::size_t All;
  std::size_t OfKind[LineKinds];
  std::size_t First[LineKinds];
};

// Bytes the run wrote, by image position (inclusive), with the CPU address
// of the first one; NotFree counts those written over bytes that were not
// the free value (-1 when the image's bytes could not be read).
struct ChangedRange {
  long long First;
  long long Last;
  std::uint32_t Address;
  long long NotFree;
};

struct Finding {
  FindingId Id;
  Buffer Message;
  Buffer Command; // the command that would be right, when there is one
  bool HasOffset;
  std::uint32_t Offset; // the offset that would be right
  bool Accepted;
  // With --output: the file written resolves it (a sum-wrong word fixed),
  // and the tesvarn-check command that does the whole job with Command's
  // arguments.
  bool Resolved;
  Buffer Whole;
  // With --output: the one command that does the whole job into the -o
  // file (Whole, the tesvarn-check command offered, or cr-line-ends'
  // pipeline into tesvarn-check), when the remedy can be so done.
  Buffer WholeJob;
  // More of the finding for --json, as members of its object, each after a
  // comma: what the message shows only the first of.
  Buffer Fields;
};

// What a layout given with --sum says of the image, before the patch and
// as tesvarn would leave it (sumcheck.h).
struct SumState {
  bool Known; // false: the image's bytes cannot be read, or the run is not known
  unsigned Sum;
  unsigned Stored;
  unsigned Computed;
};
struct SumResult {
  const char *Layout; // as given
  std::size_t Given;  // its layout: Options::Sums.Items[Given]
  SumState Before;
  SumState After;
  // With --all-copies: the image offset of the copy, and the offset that
  // puts the layout's addresses in it; else -1 and the run's offset.
  long long CopyAt;
  std::uint32_t OffSet;
  bool Fixed; // with --output: the word written fixed in the file
  unsigned FixedTo;
};

struct Report {
  // The usage error, when there was one: then nothing else holds.
  Buffer Usage;
  // Standard output is on an input or on the undo file: tesvarn-check
  // prints nothing (status 2).
  bool Silent = false;
  // tesvarn's exit status, and what it prints, byte for byte; -1 when it
  // cannot be known from the files (Notes says why).
  int Status = -1;
  Buffer Output;
  bool OutputOnInput = false; // tesvarn's standard output is on one of the files
  bool OffSetGiven = false;
  std::uint32_t OffSet = 0;
  std::size_t OffSetRead = 0;
  long long SizeBefore = -1; // -1: not known (no image, or one that has no size)
  long long SizeAfter = -1;
  unsigned Free = 0xFF;
  List<Record> Records; // the first Listed
  std::size_t RecordCount = 0;
  std::size_t LastRecordLine = 0;
  List<PassedLine> Passed; // the first Listed
  PassedCounts PassedOver = {0, {}, {}};
  List<ChangedRange> Ranges;
  long long Written = 0; // bytes written, each position once
  List<Finding> Findings;
  List<Buffer> Notes; // what could not be checked or foreseen
  List<SumResult> Sums;
  // The undo file, when one was asked for and written.
  bool UndoWritten = false;
  std::size_t UndoRecords = 0;
  long long NotUndone = 0; // bytes written past the image's end: they stay
  // The image before the run as CopyCount equal copies of CopySize bytes
  // (0: it is not), the one the patch reaches (-1: none, or more than one),
  // and whether --all-copies wrote the patch into each.
  unsigned CopyCount = 0;
  long long CopySize = 0;
  long long CopyPatched = -1;
  bool CopiesPatched = false;
  // --output: whether the file was written, and why not when it was not.
  bool OutputAsked = false;
  bool OutputWritten = false;
  long long OutputSize = 0;
  Buffer OutputWhy;
};

// Runs the check. Both files are opened for reading only and nothing is
// written to either; the undo file, when asked for, is the one file written.
void Check(const Options &O, Report &R);

// 0 when tesvarn would complete and no finding stands, 1 when it would fail
// (or that cannot be known) or a finding stands, 2 after a usage error.
int ExitStatus(const Report &R);

// The report for a person (Colour: ANSI colours, for a terminal), and as one
// JSON object.
void WriteText(const Options &O, const Report &R, bool Colour, Buffer &Out);
void WriteJson(const Options &O, const Report &R, Buffer &Out);
// The report's last line alone, without colour, for a face that says the
// verdict in its own layout (the page).
void WriteVerdict(const Report &R, Buffer &Out);

// The synopsis and a line for each option (--help).
void WriteHelp(Buffer &Out);

void Release(Report &R);
void Release(Options &O);

} // namespace check
} // namespace tesvarn

#endif
