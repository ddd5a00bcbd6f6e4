// The engine: tesvarn's own run (RunPatch) on read-only files, through a
// RunIO of the engine's own that keeps the bytes the run writes in an
// overlay, captures what it prints, and learns from the run's report hook
// what it applied and passed over. The findings are read from those facts
// and from the bytes of the files; no rule of the tool is applied here.
#include "check.h"
#include "checksum.h"
#include "engine.h"
#include "sumcheck.h"

#include "platform.h"
#include "tesvarn.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tesvarn {
namespace check {

void Append(Text &T, const char *Bytes, std::size_t Len) {
  if (T.Len + Len + 1 > T.Cap) {
    std::size_t Cap = T.Cap ? T.Cap : 64;
    while (Cap < T.Len + Len + 1)
      Cap *= 2;
    void *Grown = std::realloc(T.Data, Cap);
    if (!Grown)
      std::abort(); // a report's worth of memory: nothing sensible is left to do
    T.Data = static_cast<char *>(Grown);
    T.Cap = Cap;
  }
  if (Len > 0)
    std::memcpy(T.Data + T.Len, Bytes, Len);
  T.Len += Len;
  T.Data[T.Len] = '\0';
}

void Append(Text &T, const char *String) { Append(T, String, std::strlen(String)); }

namespace {
void AppendV(Text &T, const char *Format, std::va_list Args) {
  std::va_list Again;
  va_copy(Again, Args);
  char Small[256];
  // The analyser loses track of a va_list handed to a function.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int Len = std::vsnprintf(Small, sizeof Small, Format, Args);
  if (Len < 0) {
    va_end(Again);
    return;
  }
  if (static_cast<std::size_t>(Len) < sizeof Small) {
    Append(T, Small, static_cast<std::size_t>(Len));
  } else {
    const auto Need = static_cast<std::size_t>(Len);
    char *Big = static_cast<char *>(std::malloc(Need + 1));
    if (!Big)
      std::abort();
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): copied by va_copy above
    std::vsnprintf(Big, Need + 1, Format, Again);
    Append(T, Big, Need);
    std::free(Big);
  }
  va_end(Again);
}
} // namespace

void Appendf(Text &T, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  std::va_list Args;
  va_start(Args, Format);
  AppendV(T, Format, Args);
  va_end(Args);
}

void Release(Text &T) {
  std::free(T.Data);
  T = Text();
}

const char *IdOf(FindingId Id) {
  static const char *const Ids[FindingCount] = {
      "offset-not-all-read", "offset-no-digit",  "offset-unlikely",    "image-grows",
      "nothing-applied",     "records-not-s1",   "record-passed-over", "records-after-end",
      "cr-line-ends",        "image-is-text",    "patch-is-binary",    "already-applied",
      "stacked-copy",        "protected",        "overwrites-used",    "expect-differs",
      "sum-wrong",           "sum-wrong-before", "sum-word-written"};
  return Ids[static_cast<unsigned>(Id)];
}

namespace {

// --- The command line -------------------------------------------------------

// Hexadecimal digits with an optional 0x, and nothing else: a range or a
// free value is what the check goes by, so no lenient reading.
bool StrictHex(const char *Text, std::uint32_t &Value) {
  const char *P = Text;
  if (P[0] == '0' && (P[1] == 'x' || P[1] == 'X'))
    P += 2;
  if (*P == '\0')
    return false;
  std::uint64_t V = 0;
  for (; *P; ++P) {
    unsigned D = 0;
    if (*P >= '0' && *P <= '9')
      D = static_cast<unsigned>(*P - '0');
    else if (*P >= 'a' && *P <= 'f')
      D = static_cast<unsigned>(*P - 'a' + 10);
    else if (*P >= 'A' && *P <= 'F')
      D = static_cast<unsigned>(*P - 'A' + 10);
    else
      return false;
    V = V * 16 + D;
    if (V > 0xFFFFFFFFu)
      return false;
  }
  Value = static_cast<std::uint32_t>(V);
  return true;
}

bool Wrong(Text &Error, const char *Format, const char *What) {
  Appendf(Error, Format, What);
  return false;
}

bool ParseRange(const char *Arg, AddressRange &Range, Text &Error) {
  const char *Dash = std::strchr(Arg, '-');
  char First[64];
  const std::size_t Len = Dash ? static_cast<std::size_t>(Dash - Arg) : 0;
  if (!Dash || Len >= sizeof First)
    return Wrong(Error, "tesvarn-check: --protect %s: a range is A-B, hexadecimal", Arg);
  std::memcpy(First, Arg, Len);
  First[Len] = '\0';
  if (!StrictHex(First, Range.First) || !StrictHex(Dash + 1, Range.Last))
    return Wrong(Error, "tesvarn-check: --protect %s: a range is A-B, hexadecimal", Arg);
  if (Range.Last < Range.First)
    return Wrong(Error, "tesvarn-check: --protect %s: the range ends before it starts", Arg);
  return true;
}

} // namespace

namespace {

constexpr int NamedOptions = 6;
const char *const OptionNames[NamedOptions] = {"--free", "--protect", "--accept",
                                               "--undo", "--expect",  "--sum"};

// The option of that name that takes a value, or -1; Value is what follows
// its '=', or null when the value is the next argument.
int WhichOption(const char *A, const char *&Value) {
  int Which = -1;
  for (int N = 0; N < NamedOptions; ++N) {
    const std::size_t Len = std::strlen(OptionNames[N]);
    if (std::strncmp(A, OptionNames[N], Len) == 0 && (A[Len] == '\0' || A[Len] == '=')) {
      Which = N;
      Value = A[Len] == '=' ? A + Len + 1 : nullptr;
    }
  }
  return Which;
}

// Whether --json stands among the options, those after a wrong one
// included: a usage error is then written as JSON, wherever it was found.
bool JsonAmongOptions(int argc, char *argv[]) {
  for (int I = 1; I < argc; ++I) {
    const char *A = argv[I];
    if (std::strcmp(A, "--") == 0 || A[0] != '-' || A[1] == '\0')
      return false;
    if (std::strcmp(A, "--json") == 0)
      return true;
    const char *Value = nullptr;
    if (WhichOption(A, Value) >= 0 && !Value)
      ++I;
  }
  return false;
}

bool ReadOptions(int argc, char *argv[], Options &O, Text &Error) {
  int I = 1;
  for (; I < argc; ++I) {
    const char *A = argv[I];
    if (std::strcmp(A, "--") == 0) {
      ++I;
      break;
    }
    if (A[0] != '-' || A[1] == '\0')
      break;
    if (std::strcmp(A, "--json") == 0) {
      O.Json = true;
      continue;
    }
    const char *const *Names = OptionNames;
    const char *Value = nullptr;
    const int Which = WhichOption(A, Value);
    if (Which < 0)
      return Wrong(Error, "tesvarn-check: unknown option %s", A);
    if (!Value) {
      if (I + 1 >= argc)
        return Wrong(Error, "tesvarn-check: %s needs a value", A);
      Value = argv[++I];
    }
    std::uint32_t V = 0;
    switch (Which) {
    case 0:
      if (O.FreeGiven)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      if (!StrictHex(Value, V) || V > 0xFF)
        return Wrong(Error, "tesvarn-check: --free %s: a byte, hexadecimal (FF)", Value);
      O.Free = V;
      O.FreeGiven = true;
      break;
    case 1: {
      AddressRange Range = {0, 0};
      if (!ParseRange(Value, Range, Error))
        return false;
      O.Protect.Push(Range);
      break;
    }
    case 2: {
      unsigned Id = 0;
      while (Id < FindingCount && std::strcmp(IdOf(static_cast<FindingId>(Id)), Value) != 0)
        ++Id;
      if (Id == FindingCount)
        return Wrong(Error, "tesvarn-check: --accept %s: no finding has this id", Value);
      O.Accepted |= 1u << Id;
      break;
    }
    case 3:
      if (O.Undo)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      O.Undo = Value;
      break;
    case 5:
      if (!ParseSumOption(O, Value, Error))
        return false;
      break;
    default:
      if (O.Expect)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      O.Expect = Value;
      break;
    }
  }
  O.Args = argv + I;
  O.ArgCount = argc - I;
  return true;
}

} // namespace

bool ParseOptions(int argc, char *argv[], Options &O, Text &Error) {
  if (ReadOptions(argc, argv, O, Error))
    return true;
  O.Json = O.Json || JsonAmongOptions(argc, argv);
  return false;
}

bool OutputOnArgument(int argc, char *argv[]) {
  for (int I = 1; I < argc; ++I) {
    const char *A = argv[I];
    const char *Equals = A[0] == '-' && A[1] == '-' ? std::strchr(A, '=') : nullptr;
    if (OutputOnName(A) || (Equals && OutputOnName(Equals + 1)))
      return true;
  }
  return false;
}

void Release(Options &O) {
  O.Protect.Release();
  O.Sums.Release();
}

namespace {

// --- Files, by what the system says they are --------------------------------

enum class FileKind { Missing, Regular, Directory, Fifo, CharDevice, BlockDevice, Socket };

FileKind KindOfName(const char *Name) {
#if defined(_WIN32)
  struct _stat64 St = {};
  if (_stat64(Name, &St) != 0)
    return FileKind::Missing;
  if (St.st_mode & _S_IFDIR)
    return FileKind::Directory;
  if (St.st_mode & _S_IFCHR)
    return FileKind::CharDevice;
  if (St.st_mode & _S_IFIFO)
    return FileKind::Fifo;
  return FileKind::Regular;
#else
  struct stat St = {};
  if (stat(Name, &St) != 0)
    return FileKind::Missing;
  if (S_ISDIR(St.st_mode))
    return FileKind::Directory;
  if (S_ISFIFO(St.st_mode))
    return FileKind::Fifo;
  if (S_ISCHR(St.st_mode))
    return FileKind::CharDevice;
  if (S_ISBLK(St.st_mode))
    return FileKind::BlockDevice;
  if (S_ISSOCK(St.st_mode))
    return FileKind::Socket;
  return FileKind::Regular;
#endif
}

const char *KindName(FileKind Kind) {
  switch (Kind) {
  case FileKind::Fifo:
    return "a FIFO or pipe";
  case FileKind::CharDevice:
    return "a character device (a terminal, the null device)";
  case FileKind::BlockDevice:
    return "a block device";
  case FileKind::Socket:
    return "a socket";
  default:
    return "a file";
  }
}

// The null device, whose writes vanish and succeed: the one character
// device whose behaviour as the image is known.
bool IsNullDevice(const char *Name) {
#if defined(_WIN32)
  return _stricmp(Name, "NUL") == 0 || _stricmp(Name, "\\\\.\\NUL") == 0;
#else
  struct stat St = {}, Null = {};
  return stat(Name, &St) == 0 && stat("/dev/null", &Null) == 0 && S_ISCHR(St.st_mode) &&
         St.st_rdev == Null.st_rdev;
#endif
}

// Whether tesvarn's open for reading and writing would be granted: the
// permissions, a read-only file system.
bool MayReadAndWrite(const char *Name) {
#if defined(_WIN32)
  return _access(Name, 6) == 0;
#elif defined(__EMSCRIPTEN__)
  return access(Name, R_OK | W_OK) == 0;
#else
  return faccessat(AT_FDCWD, Name, R_OK | W_OK, AT_EACCESS) == 0;
#endif
}

bool Exists(const char *Name) {
#if defined(_WIN32)
  struct _stat64 St = {};
  return _stat64(Name, &St) == 0;
#else
  struct stat St = {};
  return lstat(Name, &St) == 0;
#endif
}

bool SeekTo(std::FILE *File, long long Position) {
#if defined(_WIN32)
  return _fseeki64(File, Position, SEEK_SET) == 0;
#else
  return fseeko(File, static_cast<off_t>(Position), SEEK_SET) == 0;
#endif
}

long long SizeOf(std::FILE *File) {
#if defined(_WIN32)
  if (_fseeki64(File, 0, SEEK_END) != 0)
    return -1;
  return _ftelli64(File);
#else
  if (fseeko(File, 0, SEEK_END) != 0)
    return -1;
  return static_cast<long long>(ftello(File));
#endif
}

// Reads Count bytes at Position; the count read.
std::size_t ReadAt(std::FILE *File, long long Position, unsigned char *To, std::size_t Count) {
  if (!SeekTo(File, Position))
    return 0;
  return std::fread(To, 1, Count, File);
}

// A FIFO or a device opened for reading without waiting for a writer, and
// without becoming the controlling terminal; nothing is read from it.
std::FILE *OpenWithoutWaiting(const char *Name) {
#if defined(_WIN32)
  return std::fopen(Name, "rb");
#else
  const int Fd = open(Name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0)
    return nullptr;
  std::FILE *File = fdopen(Fd, "rb");
  if (!File)
    close(Fd);
  return File;
#endif
}

} // namespace

long long RegularSize(std::FILE *File) {
#if defined(_WIN32)
  struct _stat64 St = {};
  if (_fstat64(_fileno(File), &St) != 0 || !(St.st_mode & _S_IFREG))
    return -1;
  return static_cast<long long>(St.st_size);
#else
  struct stat St = {};
  if (fstat(fileno(File), &St) != 0 || !S_ISREG(St.st_mode))
    return -1;
  return static_cast<long long>(St.st_size);
#endif
}

namespace {

// --- The overlay: the bytes the run writes, by pages of the image ------------

constexpr std::size_t PageBytes = 256;
// Records reach positions within 64 KiB and 252 bytes of one another (a
// 16-bit address, or one of the 4-character fields' negative values, less
// one offset): a few hundred pages at most.
constexpr std::size_t PagePool = 640;
constexpr std::size_t Slots = 2048;
constexpr std::size_t CrPendingSlots = 64;

struct Page {
  long long Index;
  bool OrigKnown;
  unsigned char Orig[PageBytes]; // the image's bytes before the run; 0 past its end
  unsigned char Now[PageBytes];
  unsigned char Written[PageBytes / 8];
};

struct Engine {
  const Options *O;
  Report *R;
  std::jmp_buf End;
  int EndStatus;
  std::FILE *Patch;
  bool PatchRegular; // its bytes after the point where the run stopped may be read
  std::FILE *Image;
  std::FILE *Expect;
  FileKind ImageKind;
  bool ImageReadable; // its bytes can be read back: a regular file or a block device
  Page Pages[PagePool];
  std::size_t PagesUsed;
  std::uint16_t Slot[Slots]; // a page's index in Pages, plus one; 0 for none
  bool PoolFull;
  // The S-record file's bytes as the run read them, up to a Ctrl-Z.
  bool CtrlZSeen;
  bool AfterCr;
  long long LineFeeds;
  long long LoneCrs;
  long long JoiningCrs; // lone CRs with more text after them
  long long Scanned;
  long long BinaryAt; // the first control byte in the first 4 KiB, or -1
  unsigned char BinaryByte;
  // After a CR alone, the start of the text it joins to its line, to be
  // read as an S1 record or not.
  bool LineHasText; // other than blanks and CRs
  bool Joining;
  std::size_t JoinedLen;
  char Joined[16];
  // The lines where a CR alone joins an S1 record, as Scan found them,
  // ahead of the run's hooks by up to a read block: OnRecord leaves them
  // to cr-line-ends.
  std::size_t CrPending[CrPendingSlots];
  std::size_t CrPendingFirst, CrPendingCount;
  LineSet CrJoined;
  LineSet Missed;
  std::size_t GrowsLine;
  // The ranges that records are watched for: --protect's, then each
  // --sum word's.
  struct Watch {
    bool ByPosition;
    long long First, Last;
    Writers Hits;
  };
  List<Watch> Watches;
};

Engine Active;

alignas(PatchRun) unsigned char RunStorage[sizeof(PatchRun)];

Page *Find(Engine &En, long long Index, bool Make) {
  std::size_t S =
      static_cast<std::size_t>(static_cast<unsigned long long>(Index) * 2654435761u) & (Slots - 1);
  for (;; S = (S + 1) & (Slots - 1)) {
    if (En.Slot[S] == 0)
      break;
    Page &P = En.Pages[En.Slot[S] - 1];
    if (P.Index == Index)
      return &P;
  }
  if (!Make)
    return nullptr;
  if (En.PagesUsed == PagePool) {
    En.PoolFull = true;
    return nullptr;
  }
  Page &P = En.Pages[En.PagesUsed++];
  En.Slot[S] = static_cast<std::uint16_t>(En.PagesUsed);
  P.Index = Index;
  std::memset(P.Orig, 0, sizeof P.Orig);
  std::memset(P.Written, 0, sizeof P.Written);
  const long long Start = Index * static_cast<long long>(PageBytes);
  const long long Size = En.R->SizeBefore;
  P.OrigKnown = En.ImageReadable;
  if (En.ImageReadable && Start < Size) {
    const std::size_t Want = Clip(Size - Start, PageBytes);
    if (ReadAt(En.Image, Start, P.Orig, Want) != Want)
      P.OrigKnown = false;
  }
  std::memcpy(P.Now, P.Orig, sizeof P.Now);
  return &P;
}

bool IsWritten(const Page &P, std::size_t I) { return (P.Written[I / 8] >> (I % 8) & 1u) != 0; }

// The byte at Position before the run, when known.
bool OrigAt(Engine &En, long long Position, unsigned char &Byte) {
  const Page *P = Find(En, Position / static_cast<long long>(PageBytes), true);
  if (!P || !P->OrigKnown)
    return false;
  Byte = P->Orig[static_cast<std::size_t>(Position) % PageBytes];
  return true;
}

// --- The run's I/O --------------------------------------------------------------

Engine &Of(PatchRun &Run) { return *static_cast<Engine *>(Run.Context); }

void Note(const Engine &En, const char *Format, const char *Name, const char *Kind) {
  Text T;
  Appendf(T, Format, Name, Kind);
  En.R->Notes.Push(T);
}

// The run cannot go on without taking bytes that tesvarn would take: what it
// would do is not known.
[[noreturn]] void Unknown(Engine &En) {
  En.EndStatus = -1;
  // The run's frames hold nothing to destroy, and exceptions would cost the
  // page's module its size.
  std::longjmp(En.End, 1); // NOLINT(cert-err52-cpp)
}

std::FILE *CheckOpenPatch(PatchRun &Run, const char *Name) {
  Engine &En = Of(Run);
  if (NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  const FileKind Kind = KindOfName(Name);
  if (Kind == FileKind::Fifo || Kind == FileKind::CharDevice) {
    Note(En,
         "the S-record file %s is %s: reading it here would take the bytes that tesvarn would "
         "read, or wait for them, so what tesvarn would do is not known",
         Name, KindName(Kind));
    Unknown(En);
  }
  std::FILE *File = std::fopen(Name, "rb");
  if (File)
    std::setvbuf(File, nullptr, _IONBF, 0);
  En.Patch = File;
  En.PatchRegular = Kind == FileKind::Regular;
  return File;
}

std::FILE *CheckOpenImage(PatchRun &Run, const char *Name) {
  Engine &En = Of(Run);
  if (NamesMendedStream(Run.MendedStreams, Name))
    return nullptr;
  const FileKind Kind = KindOfName(Name);
  // tesvarn opens the image for reading and writing: a folder, a socket, a
  // file it may not write (its permissions, a read-only file system) fail.
  if (Kind == FileKind::Missing || Kind == FileKind::Directory || Kind == FileKind::Socket ||
      !MayReadAndWrite(Name))
    return nullptr;
  std::FILE *File = nullptr;
  if (Kind == FileKind::Regular || Kind == FileKind::BlockDevice) {
    File = std::fopen(Name, "rb");
  } else {
    File = OpenWithoutWaiting(Name);
  }
  if (!File)
    return nullptr;
  std::setvbuf(File, nullptr, _IONBF, 0);
  En.Image = File;
  En.ImageKind = Kind;
  En.ImageReadable = Kind == FileKind::Regular || Kind == FileKind::BlockDevice;
  if (En.ImageReadable) {
    En.R->SizeBefore = SizeOf(File);
    std::rewind(File);
    if (En.R->SizeBefore < 0)
      En.ImageReadable = false;
  }
  if (Kind == FileKind::CharDevice && !IsNullDevice(Name)) {
    // A terminal takes the bytes, /dev/full refuses them, another device
    // refuses the seek: nothing in its name or bytes tells which.
    Note(En,
         "the image %s is a character device other than the null device: whether it takes the "
         "position and the bytes written cannot be foreseen, so what tesvarn would do is not known",
         Name, "");
    std::fclose(File);
    En.Image = nullptr;
    Unknown(En);
  }
  if (Kind == FileKind::CharDevice)
    Note(En, "the image %s is %s: whether it takes the bytes written cannot be foreseen", Name,
         KindName(Kind));
  if (Kind == FileKind::BlockDevice)
    Note(En,
         "the image %s is %s: a record past its end would fail, and a failing device "
         "cannot be foreseen",
         Name, KindName(Kind));
  return File;
}

bool CheckSameFile(PatchRun & /*Run*/, std::FILE *A, std::FILE *B) { return SameFile(A, B); }

bool CheckOutputOnName(PatchRun &Run, const char *Name) {
  const bool On = OutputOnName(Name);
  if (On)
    Of(Run).R->OutputOnInput = true;
  return On;
}

bool CheckOutputOnFile(PatchRun &Run, std::FILE *File) {
  const bool On = OutputOnFile(File);
  if (On)
    Of(Run).R->OutputOnInput = true;
  return On;
}

// The text after a CR alone is read: an S1 record there is one that
// tesvarn reads as part of the line before it.
void JoinEnds(Engine &En) {
  unsigned char Why = 0;
  En.Joining = false;
  if (!ReadsAsS1(En.Joined, En.JoinedLen, Why))
    return;
  const auto Line = static_cast<std::size_t>(En.LineFeeds) + 1;
  AddLine(En.CrJoined, Line, 0);
  // Past the slots, a line is named by record-passed-over as well.
  if (En.CrPendingCount < CrPendingSlots)
    En.CrPending[(En.CrPendingFirst + En.CrPendingCount++) % CrPendingSlots] = Line;
}

// Whether Scan found a CR alone joining an S1 record on this line; lines
// before it are done with.
bool CrJoinedOn(Engine &En, std::size_t Line) {
  // The line has been read whole: the text after its CR is all there is.
  if (En.Joining && static_cast<std::size_t>(En.LineFeeds) + 1 == Line)
    JoinEnds(En);
  while (En.CrPendingCount > 0 && En.CrPending[En.CrPendingFirst] < Line) {
    En.CrPendingFirst = (En.CrPendingFirst + 1) % CrPendingSlots;
    --En.CrPendingCount;
  }
  return En.CrPendingCount > 0 && En.CrPending[En.CrPendingFirst] == Line;
}

// Looks at the bytes the run reads: the line ends, and control bytes.
void Scan(Engine &En, const char *Bytes, std::size_t Count) {
  for (std::size_t I = 0; I < Count && !En.CtrlZSeen; ++I, ++En.Scanned) {
    const auto C = static_cast<unsigned char>(Bytes[I]);
    if (En.AfterCr && C != '\n') {
      ++En.LoneCrs;
      ++En.JoiningCrs;
      // After blanks alone, the record is the line's own: passed over as
      // indented, or applied.
      if (!En.Joining && En.LineHasText) {
        En.Joining = true;
        En.JoinedLen = 0;
      }
    }
    if (En.Joining && C != '\r' && C != 0x1A) {
      if (C != '\n' && En.JoinedLen < sizeof En.Joined)
        En.Joined[En.JoinedLen++] = static_cast<char>(C);
      if (C == '\n' || En.JoinedLen == sizeof En.Joined)
        JoinEnds(En);
    }
    En.AfterCr = C == '\r';
    if (C == '\n')
      ++En.LineFeeds;
    En.LineHasText = C != '\n' && (En.LineHasText || (C != '\r' && C != ' ' && C != '\t'));
    if (C == 0x1A) {
      En.CtrlZSeen = true;
      break;
    }
    const bool Control =
        (C < 0x20 && C != '\t' && C != '\r' && C != '\n' && C != '\f') || C == 0x7F;
    if (Control && En.BinaryAt < 0 && En.Scanned < 4096) {
      En.BinaryAt = En.Scanned;
      En.BinaryByte = C;
    }
  }
}

std::ptrdiff_t CheckRead(PatchRun &Run, std::FILE *File, char *To, std::size_t Max) {
  const std::ptrdiff_t Got = ReadSystem(File, To, Max);
  if (Got > 0)
    Scan(Of(Run), To, static_cast<std::size_t>(Got));
  return Got;
}

bool CheckSeek(PatchRun & /*Run*/, std::FILE *File, long long Position) {
  // As tesvarn positions its image: the same call, on the same kind of file.
  return std::fseek(File, static_cast<long>(Position), SEEK_SET) == 0;
}

bool CheckWriteAt(PatchRun &Run, std::FILE * /*File*/, const unsigned char *Data, std::size_t Count,
                  long long At) {
  Engine &En = Of(Run);
  for (std::size_t I = 0; I < Count; ++I) {
    const long long Pos = At + static_cast<long long>(I);
    Page *P = Find(En, Pos / static_cast<long long>(PageBytes), true);
    if (!P)
      continue;
    const std::size_t B = static_cast<std::size_t>(Pos) % PageBytes;
    P->Now[B] = Data[I];
    P->Written[B / 8] = static_cast<unsigned char>(P->Written[B / 8] | 1u << (B % 8));
  }
  return true;
}

bool CheckClose(PatchRun &Run, std::FILE *File) {
  const Engine &En = Of(Run);
  // Both stay open for the findings, which read their bytes.
  if (File == En.Image || File == En.Patch)
    return true;
  return std::fclose(File) == 0;
}

void CheckPrint(PatchRun &Run, const char *Format, std::va_list Args) {
  AppendV(Of(Run).R->Output, Format, Args);
}

const RunIO CheckIO = {CheckOpenPatch,    CheckOpenImage, CheckSameFile, CheckOutputOnName,
                       CheckOutputOnFile, CheckRead,      CheckSeek,     CheckWriteAt,
                       CheckClose,        CheckPrint};

// --- The run's report hook ------------------------------------------------------

void OnOffSet(PatchRun &Run, const OffSetEvent &Event) {
  Engine &En = Of(Run);
  Report &R = *En.R;
  R.OffSet = Event.OffSet;
  R.OffSetRead = Event.Read;
  // The sum words' positions follow from the offset.
  for (std::size_t I = En.O->Protect.Count; I < En.Watches.Count; ++I) {
    Engine::Watch &W = En.Watches.Items[I];
    W.First = static_cast<long long>(PositionOf(static_cast<ulong>(W.First), Event.OffSet));
    W.Last = W.First + 1;
  }
}

void OnRecord(PatchRun &Run, const RecordEvent &Event) {
  Engine &En = Of(Run);
  Report &R = *En.R;
  if (R.Records.Count < Listed)
    R.Records.Push(Record{Event.FileLoc, Event.ByteCount, Event.Position, Event.Line});
  ++R.RecordCount;
  R.LastRecordLine = Event.Line;
  if (Event.ByteCount == 0)
    return;
  const long long End = Event.Position + static_cast<long long>(Event.ByteCount);
  if (En.GrowsLine == 0 && R.SizeBefore >= 0 && End > R.SizeBefore)
    En.GrowsLine = Event.Line;
  for (std::size_t I = 0; I < En.Watches.Count; ++I) {
    Engine::Watch &W = En.Watches.Items[I];
    const long long First = W.ByPosition ? Event.Position : Event.FileLoc;
    const long long Last = First + static_cast<long long>(Event.ByteCount) - 1;
    if (Last < W.First || First > W.Last)
      continue;
    if (W.Hits.Count < LinesShown) {
      W.Hits.Lines[W.Hits.Count] = Event.Line;
      W.Hits.First[W.Hits.Count] = First;
      W.Hits.Last[W.Hits.Count] = Last;
    }
    ++W.Hits.Count;
  }
}

// A record that follows the one applied on its line is never applied: the
// rest of a line after its checksum is not read. One that a CR alone
// joined is cr-line-ends'.
void AfterRecordOnLine(PatchRun &Run, const RecordEvent &Event) {
  Engine &En = Of(Run);
  const std::size_t End = 2 * static_cast<std::size_t>(Event.ByteCount) + 10;
  unsigned char Why = 0;
  if (Run.BufLen > End && ReadsAsS1(Run.Buf + End, Run.BufLen - End, Why) &&
      !CrJoinedOn(En, Event.Line))
    AddLine(En.Missed, Event.Line, static_cast<unsigned char>(Why | AfterRecord));
}

void OnApplied(PatchRun &Run, const RecordEvent &Event) {
  OnRecord(Run, Event);
  AfterRecordOnLine(Run, Event);
}

void OnPassed(PatchRun &Run, const LineEvent &Event) {
  Engine &En = Of(Run);
  Report &R = *En.R;
  if (R.Passed.Count < Listed)
    R.Passed.Push(PassedLine{Event.Kind, Event.Line});
  const auto K = static_cast<std::size_t>(Event.Kind);
  if (R.PassedOver.OfKind[K]++ == 0)
    R.PassedOver.First[K] = Event.Line;
  ++R.PassedOver.All;
  unsigned char Why = 0;
  // A line that begins with S1 is applied: one passed over that reads as
  // S1 has something before it, or a lower-case s.
  if (ReadsAsS1(Event.Text, Event.Length, Why) && Why != 0)
    AddLine(En.Missed, Event.Line, Why);
}

const RunReport CheckHooks = {OnOffSet, OnApplied, OnPassed};

[[noreturn]] void OnEnd(int Status) {
  Active.EndStatus = Status;
  std::longjmp(Active.End, 1); // NOLINT(cert-err52-cpp): as in Unknown
}

} // namespace

namespace {

// Walks the written positions in order.
struct Walker {
  std::size_t Order[PagePool];
  std::size_t Count = 0;
  std::size_t At = 0; // in Order
  std::size_t Byte = 0;
};
Walker Walk;

void StartWalk() {
  const Engine &En = Active;
  Walk.Count = En.PagesUsed;
  for (std::size_t I = 0; I < Walk.Count; ++I)
    Walk.Order[I] = I;
  // Insertion sort: a few hundred pages, mostly in order already.
  for (std::size_t I = 1; I < Walk.Count; ++I) {
    const std::size_t Item = Walk.Order[I];
    std::size_t J = I;
    for (; J > 0 && En.Pages[Walk.Order[J - 1]].Index > En.Pages[Item].Index; --J)
      Walk.Order[J] = Walk.Order[J - 1];
    Walk.Order[J] = Item;
  }
  Walk.At = 0;
  Walk.Byte = 0;
}

} // namespace

bool OverlayNext(long long &Position, unsigned char &Orig, bool &OrigKnown, unsigned char &Now) {
  Engine &En = Active;
  for (; Walk.At < Walk.Count; ++Walk.At, Walk.Byte = 0) {
    const Page &P = En.Pages[Walk.Order[Walk.At]];
    for (; Walk.Byte < PageBytes; ++Walk.Byte)
      if (IsWritten(P, Walk.Byte)) {
        Position = P.Index * static_cast<long long>(PageBytes) + static_cast<long long>(Walk.Byte);
        Orig = P.Orig[Walk.Byte];
        OrigKnown = P.OrigKnown;
        Now = P.Now[Walk.Byte];
        ++Walk.Byte;
        return true;
      }
  }
  return false;
}

void OverlayRestart() { StartWalk(); }

// The image after the run, Count bytes from Position, as tesvarn would leave
// it; false when the image's bytes cannot be read.
bool ResultAt(long long Position, unsigned char *To, std::size_t Count) {
  Engine &En = Active;
  if (!En.ImageReadable)
    return false;
  std::memset(To, 0, Count);
  const long long Size = En.R->SizeBefore;
  if (Position < Size) {
    const std::size_t Want = Clip(Size - Position, Count);
    if (ReadAt(En.Image, Position, To, Want) != Want)
      return false;
  }
  const long long End = Position + static_cast<long long>(Count);
  for (long long Index = Position / static_cast<long long>(PageBytes);
       Index * static_cast<long long>(PageBytes) < End; ++Index) {
    const Page *P = Find(En, Index, false);
    if (!P)
      continue;
    for (std::size_t B = 0; B < PageBytes; ++B) {
      const long long Pos = Index * static_cast<long long>(PageBytes) + static_cast<long long>(B);
      if (Pos >= Position && Pos < End && IsWritten(*P, B))
        To[Pos - Position] = P->Now[B];
    }
  }
  return true;
}

// The image's bytes before the run, for the findings that read them.
bool OriginalAt(long long Position, unsigned char *To, std::size_t Count) {
  Engine &En = Active;
  return En.ImageReadable && ReadAt(En.Image, Position, To, Count) == Count;
}

bool OriginalByte(long long Position, unsigned char &Byte) {
  return OrigAt(Active, Position, Byte);
}

// What the engine saw of the S-record file's bytes, for the findings.
PatchBytes PatchBytesSeen() {
  const Engine &En = Active;
  return PatchBytes{En.LineFeeds, En.LoneCrs + (En.AfterCr ? 1 : 0), En.JoiningCrs, En.BinaryAt,
                    En.BinaryByte};
}

void AddLine(LineSet &Set, std::size_t Line, unsigned char Why) {
  if (Set.Count < LinesShown) {
    Set.Lines[Set.Count] = Line;
    Set.Why[Set.Count] = Why;
  }
  ++Set.Count;
}

bool ReadsAsS1(const char *Text, std::size_t Length, unsigned char &Why) {
  // The UTF-8 forms of what shows as nothing or as a blank: U+FEFF, then
  // U+00A0, U+2000 to U+200B, U+202F, U+205F, U+2060 and U+3000.
  static const char *const Marks[] = {
      "\xEF\xBB\xBF", "\xC2\xA0",     "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE2\x81\xA0", "\xE3\x80\x80"};
  Why = 0;
  std::size_t I = 0;
  while (I < Length) {
    const char C = Text[I];
    if (C == '\r') {
      ++I;
      continue;
    }
    if (C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\xA0') {
      Why = static_cast<unsigned char>(Why | 2u);
      ++I;
      continue;
    }
    // Each of the marks begins with a byte past ASCII.
    std::size_t Mark = 0;
    for (const char *M : Marks) {
      if (static_cast<unsigned char>(C) < 0x80)
        break;
      const std::size_t Len = std::strlen(M);
      if (Length - I >= Len && std::memcmp(Text + I, M, Len) == 0) {
        Mark = Len;
        Why = static_cast<unsigned char>(Why | (M == Marks[0] ? 1u : 2u));
        break;
      }
    }
    if (Mark == 0)
      break;
    I += Mark;
  }
  if (I + 1 >= Length || (Text[I] != 'S' && Text[I] != 's') || Text[I + 1] != '1') {
    Why = 0;
    return false;
  }
  if (Text[I] == 's')
    Why = static_cast<unsigned char>(Why | 4u);
  return true;
}

const LineSet &MissedRecords() { return Active.Missed; }
const LineSet &CrJoinedLines() { return Active.CrJoined; }
const Writers &ProtectWriters(std::size_t Range) { return Active.Watches.Items[Range].Hits; }
const Writers &SumWordWriters(std::size_t Layout) {
  return Active.Watches.Items[Active.O->Protect.Count + Layout].Hits;
}
std::size_t FirstLineGrowing() { return Active.GrowsLine; }

namespace {

// Counts the lines of Bytes that read as S1 records (ReadsAsS1), as
// record-passed-over reads a line.
struct S1Lines {
  AfterEnd &Out;
  std::size_t Line;
  std::size_t Len = 0;
  char Start[64] = {}; // the line's first bytes
  void Feed(const unsigned char *Bytes, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) {
      if (Bytes[I] == '\n') {
        End();
        ++Line;
      } else if (Len < sizeof Start) {
        Start[Len++] = static_cast<char>(Bytes[I]);
      }
    }
  }
  void End() {
    unsigned char Why = 0;
    if (ReadsAsS1(Start, Len, Why) && Out.Count++ < AfterEndShown)
      Out.Lines[Out.Count - 1] = Line;
    Len = 0;
  }
};

} // namespace

AfterEnd AfterEndSeen() {
  Engine &En = Active;
  const auto *Run = reinterpret_cast<const PatchRun *>(RunStorage);
  AfterEnd A = {StopKind::None, 0, -1, 0, {}};
  if (Run->Line > 0 && std::strncmp(Run->Buf, "S9", 2) == 0) {
    A.How = StopKind::S9;
    A.StopLine = Run->Line;
  } else if (En.CtrlZSeen) {
    A.How = StopKind::CtrlZ;
    A.StopByte = En.Scanned;
    A.StopLine = static_cast<std::size_t>(En.LineFeeds) + 1;
  } else {
    return A;
  }
  if (!En.Patch || !En.PatchRegular || !SeekTo(En.Patch, 0))
    return A;
  // The rest starts after the S9's line feed, or after the Ctrl-Z, within
  // its line.
  S1Lines Lines = {A, A.StopLine + (A.How == StopKind::S9 ? 1 : 0)};
  long long At = 0, Feeds = 0;
  const long long Start = A.How == StopKind::CtrlZ ? A.StopByte + 1 : -1;
  unsigned char Block[4096];
  for (;;) {
    const std::size_t Got = std::fread(Block, 1, sizeof Block, En.Patch);
    if (Got == 0)
      break;
    std::size_t From = 0;
    if (Start >= 0) {
      if (At + static_cast<long long>(Got) > Start)
        From = At >= Start ? 0 : static_cast<std::size_t>(Start - At);
      else
        From = Got;
    } else {
      while (From < Got && Feeds < static_cast<long long>(A.StopLine))
        Feeds += Block[From++] == '\n' ? 1 : 0;
      if (Feeds < static_cast<long long>(A.StopLine))
        From = Got;
    }
    Lines.Feed(Block + From, Got - From);
    At += static_cast<long long>(Got);
  }
  Lines.End();
  return A;
}

void Check(const Options &O, Report &R) {
  R.Free = O.Free;
  const char *PatchName = O.ArgCount > 0 ? O.Args[0] : nullptr;
  const char *ImageName = O.ArgCount > 2 ? O.Args[2] : nullptr;
  // The undo file: standard output on it, a file that is there, an input.
  if (O.Undo) {
    if (OutputOnName(O.Undo)) {
      R.Silent = true;
      return;
    }
    if ((PatchName && std::strcmp(O.Undo, PatchName) == 0) ||
        (ImageName && std::strcmp(O.Undo, ImageName) == 0)) {
      Appendf(R.Usage, "tesvarn-check: --undo %s names an input", O.Undo);
      return;
    }
    if (Exists(O.Undo)) {
      Appendf(R.Usage, "tesvarn-check: --undo %s: the file exists, and is never replaced", O.Undo);
      return;
    }
  }
  std::FILE *Expect = nullptr;
  if (O.Expect) {
    const FileKind Kind = KindOfName(O.Expect);
    // A FIFO is read as a pipe is, once its writer comes: opened without
    // waiting, it would read as empty until then. A device is opened as
    // the image is, never as a controlling terminal.
    Expect =
        Kind == FileKind::CharDevice ? OpenWithoutWaiting(O.Expect) : std::fopen(O.Expect, "rb");
    if (!Expect || Kind == FileKind::Directory) {
      Appendf(R.Usage, "tesvarn-check: --expect %s: %s", O.Expect,
              Kind == FileKind::Directory ? "a folder, not a file" : std::strerror(errno));
      if (Expect)
        std::fclose(Expect);
      return;
    }
#if !defined(_WIN32)
    // A pipe is read as it comes: waiting for its writer is what was asked.
    fcntl(fileno(Expect), F_SETFL, fcntl(fileno(Expect), F_GETFL) & ~O_NONBLOCK);
#endif
  }

  Engine &En = Active;
  En.O = &O;
  En.R = &R;
  En.EndStatus = 0;
  En.Patch = En.Image = nullptr;
  En.PatchRegular = false;
  En.Expect = Expect;
  En.ImageKind = FileKind::Missing;
  En.ImageReadable = false;
  En.PagesUsed = 0;
  std::memset(En.Slot, 0, sizeof En.Slot);
  En.PoolFull = false;
  En.CtrlZSeen = En.AfterCr = false;
  En.LineFeeds = En.LoneCrs = En.JoiningCrs = En.Scanned = 0;
  En.BinaryAt = -1;
  En.BinaryByte = 0;
  En.LineHasText = En.Joining = false;
  En.JoinedLen = 0;
  En.CrPendingFirst = En.CrPendingCount = 0;
  En.CrJoined = En.Missed = LineSet{0, {}, {}};
  En.GrowsLine = 0;
  En.Watches.Release();
  for (std::size_t I = 0; I < O.Protect.Count; ++I)
    En.Watches.Push(Engine::Watch{false, O.Protect.Items[I].First, O.Protect.Items[I].Last, {}});
  for (std::size_t I = 0; I < O.Sums.Count; ++I)
    En.Watches.Push(Engine::Watch{true, SumWordAddress(O.Sums.Items[I]), 0, {}});

  // tesvarn's argv: its name, then the arguments as given.
  char Name[] = "tesvarn";
  char *Argv[4] = {Name, nullptr, nullptr, nullptr};
  const int Argc = 1 + (O.ArgCount < 3 ? O.ArgCount : 3);
  for (int I = 1; I < Argc; ++I)
    Argv[I] = O.Args[I - 1];
  R.OffSetGiven = O.ArgCount > 1;

  PatchRun *Run = new (RunStorage) PatchRun();
  Run->IO = &CheckIO;
  Run->ReportHook = &CheckHooks;
  Run->EndHook = OnEnd;
  Run->Context = &En;
  Run->MendedStreams = O.MendedStreams;
  // The run's frames hold nothing to destroy: leaving them by longjmp from
  // EndHook is as ending the process.
  if (setjmp(En.End) == 0) // NOLINT(cert-err52-cpp): see Unknown
    En.EndStatus = RunPatch(*Run, Argc, Argv);
  if (En.Joining)
    JoinEnds(En);
  R.Status = En.EndStatus;
  if (R.Status < 0) {
    // The banner was held for a file that was not read: tesvarn's output is
    // not known either.
    R.Output.Len = 0;
    if (R.Output.Data)
      R.Output.Data[0] = '\0';
  }
  if (En.PoolFull) {
    Text T;
    Append(T, "records reach farther apart than the check keeps: some written bytes are not "
              "in the report");
    R.Notes.Push(T);
  }
  if (R.OutputOnInput) {
    R.Silent = true;
  } else {
    Analyse(R, O, En.ImageReadable, Expect);
  }
  if (En.Patch)
    std::fclose(En.Patch);
  En.Patch = nullptr;
  if (En.Image)
    std::fclose(En.Image);
  En.Image = nullptr;
  if (Expect)
    std::fclose(Expect);
  En.Watches.Release();
}

int ExitStatus(const Report &R) {
  if (R.Silent || R.Usage.Len > 0)
    return 2;
  if (R.Status != 0)
    return 1;
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    if (!R.Findings.Items[I].Accepted)
      return 1;
  return 0;
}

void Release(Report &R) {
  Release(R.Usage);
  Release(R.Output);
  for (std::size_t I = 0; I < R.Findings.Count; ++I) {
    Release(R.Findings.Items[I].Message);
    Release(R.Findings.Items[I].Command);
  }
  for (std::size_t I = 0; I < R.Notes.Count; ++I)
    Release(R.Notes.Items[I]);
  R.Records.Release();
  R.Passed.Release();
  R.Ranges.Release();
  R.Findings.Release();
  R.Notes.Release();
  R.Sums.Release();
}

} // namespace check
} // namespace tesvarn
