// The engine's side of the run's I/O seam and its report hook: the files
// opened for reading only, judged by their kind first; the bytes written
// kept in the overlay; what is printed captured; the S-record file's bytes
// looked at as the run reads them; the records and lines the run reports
// kept for the findings.
#include "checksum.h"
#include "engine.h"

#include "platform.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

const char *KindName(FileKind Kind) {
  switch (Kind) {
  case FileKind::Fifo:
    return "a FIFO or pipe";
  case FileKind::CharacterDevice:
    return "a character device (a terminal, the null device)";
  case FileKind::BlockDevice:
    return "a block device";
  case FileKind::Socket:
    return "a socket";
  default:
    return "a file";
  }
}

void Note(const Engine &En, const char *Format, const char *Name, const char *Kind) {
  Buffer T;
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
  // With --output the check's run is the job, and no tesvarn comes after
  // it to read the pipe: it reads the lines as tesvarn would.
  if ((Kind == FileKind::Fifo && !En.O->Output) || Kind == FileKind::CharacterDevice) {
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
  // file it may not write (its permissions, a read-only file system, an
  // append-only file, a running program) fail.
  const bool Probe = Kind == FileKind::Regular || Kind == FileKind::BlockDevice;
  if (Kind == FileKind::Missing || Kind == FileKind::Folder || Kind == FileKind::Socket ||
      !MayReadAndWrite(Name, Probe))
    return nullptr;
  std::FILE *File = nullptr;
  if (Probe) {
    File = std::fopen(Name, "rb");
  } else if (Kind == FileKind::Fifo) {
    File = StandInForFifo();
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
  if (Kind == FileKind::CharacterDevice && !IsNullDevice(Name)) {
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
  if (Kind == FileKind::CharacterDevice)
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
void JoinEnds(PatchScan &Seen) {
  unsigned char Why = 0;
  Seen.Joining = false;
  if (!ReadsAsS1(Seen.Joined, Seen.JoinedLen, Why))
    return;
  const auto Line = static_cast<std::size_t>(Seen.LineFeeds) + 1;
  AddLine(Seen.CrJoined, Line, 0);
  // Past the slots, a line is named by record-passed-over as well.
  if (Seen.CrPendingCount < CrPendingSlots)
    Seen.CrPending[(Seen.CrPendingFirst + Seen.CrPendingCount++) % CrPendingSlots] = Line;
}

// Whether the scan found a CR alone joining an S1 record on this line;
// lines before it are done with.
bool CrJoinedOn(PatchScan &Seen, std::size_t Line) {
  // The line has been read whole: the text after its CR is all there is.
  if (Seen.Joining && static_cast<std::size_t>(Seen.LineFeeds) + 1 == Line)
    JoinEnds(Seen);
  while (Seen.CrPendingCount > 0 && Seen.CrPending[Seen.CrPendingFirst] < Line) {
    Seen.CrPendingFirst = (Seen.CrPendingFirst + 1) % CrPendingSlots;
    --Seen.CrPendingCount;
  }
  return Seen.CrPendingCount > 0 && Seen.CrPending[Seen.CrPendingFirst] == Line;
}

// Looks at the bytes the run reads: the line ends, the CRs that join text
// to a line, and control bytes.
void Scan(Engine &En, const char *Bytes, std::size_t Count) {
  PatchScan &Seen = En.Seen;
  for (std::size_t I = 0; I < Count && !En.Seen.CtrlZSeen; ++I, ++En.Seen.Scanned) {
    const auto C = static_cast<unsigned char>(Bytes[I]);
    if (En.Seen.AfterCr && C != '\n') {
      ++En.Seen.LoneCrs;
      ++En.Seen.JoiningCrs;
      // After blanks alone, the record is the line's own: passed over as
      // indented, or applied.
      if (!Seen.Joining && Seen.LineHasText) {
        Seen.Joining = true;
        Seen.JoinedLen = 0;
      }
    }
    if (Seen.Joining && C != '\r' && C != 0x1A) {
      if (C != '\n' && Seen.JoinedLen < sizeof Seen.Joined)
        Seen.Joined[Seen.JoinedLen++] = static_cast<char>(C);
      if (C == '\n' || Seen.JoinedLen == sizeof Seen.Joined)
        JoinEnds(Seen);
    }
    En.Seen.AfterCr = C == '\r';
    if (C == '\n')
      ++En.Seen.LineFeeds;
    Seen.LineHasText = C != '\n' && (Seen.LineHasText || (C != '\r' && C != ' ' && C != '\t'));
    if (C == 0x1A) {
      En.Seen.CtrlZSeen = true;
      break;
    }
    const bool Control =
        (C < 0x20 && C != '\t' && C != '\r' && C != '\n' && C != '\f') || C == 0x7F;
    if (Control && En.Seen.BinaryAt < 0 && En.Seen.Scanned < 4096) {
      En.Seen.BinaryAt = En.Seen.Scanned;
      En.Seen.BinaryByte = C;
    }
  }
}

std::ptrdiff_t CheckRead(PatchRun &Run, std::FILE *File, char *To, std::size_t Max) {
  const std::ptrdiff_t Got = ReadSystem(File, To, Max);
  if (Got > 0)
    Scan(Of(Run), To, static_cast<std::size_t>(Got));
  return Got;
}

bool CheckWriteAt(PatchRun &Run, std::FILE * /*File*/, const unsigned char *Data, std::size_t Count,
                  long long At) {
  Engine &En = Of(Run);
  // A device ends at its size: the bytes before the end go in, and the
  // write fails there, as the system's write does.
  const bool Ends = En.ImageKind == FileKind::BlockDevice && En.R->SizeBefore >= 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const long long Pos = At + static_cast<long long>(I);
    if (Ends && Pos >= En.R->SizeBefore)
      return false;
    OverlayWrite(En, Pos, Data[I]);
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

void OnOffSet(PatchRun &Run, const OffSetEvent &Event) {
  Engine &En = Of(Run);
  Report &R = *En.R;
  R.OffSet = Event.OffSet;
  R.OffSetRead = Event.Read;
  // The sum words' positions follow from the offset.
  for (std::size_t I = En.O->Protect.Count; I < En.Facts.Watches.Count; ++I) {
    Watch &W = En.Facts.Watches.Items[I];
    const long long Span = W.Last - W.First;
    W.First = static_cast<long long>(PositionOf(static_cast<ulong>(W.First), Event.OffSet));
    W.Last = W.First + Span;
  }
}

void AddWriter(Writers &W, std::size_t Line, long long First, long long Last) {
  if (W.Count < LinesShown) {
    W.Lines[W.Count] = Line;
    W.First[W.Count] = First;
    W.Last[W.Count] = Last;
  }
  ++W.Count;
}

void Counted(Engine &En, const RecordEvent &Event) {
  Report &R = *En.R;
  if (R.Records.Count < Listed)
    R.Records.Push(Record{Event.FileLoc, Event.ByteCount, Event.Position, Event.Line});
  ++R.RecordCount;
  R.LastRecordLine = Event.Line;
  if (Event.ByteCount == 0)
    return;
  const long long End = Event.Position + static_cast<long long>(Event.ByteCount);
  if (En.Facts.GrowsLine == 0 && R.SizeBefore >= 0 && End > R.SizeBefore)
    En.Facts.GrowsLine = Event.Line;
  for (std::size_t I = 0; I < En.Facts.Watches.Count; ++I) {
    Watch &W = En.Facts.Watches.Items[I];
    const long long First = W.ByPosition ? Event.Position : Event.FileLoc;
    const long long Last = First + static_cast<long long>(Event.ByteCount) - 1;
    if (Last < W.First || First > W.Last)
      continue;
    AddWriter(W.Hits, Event.Line, First, Last);
    if (W.ByPosition)
      continue;
    // A record stands unless each of its bytes in the range is accepted.
    bool Accepted = true;
    for (long long A = First > W.First ? First : W.First; A <= Last && A <= W.Last && Accepted; ++A)
      Accepted = AcceptedAt(*En.O, FindingId::Protected, A);
    if (!Accepted)
      AddWriter(W.Standing, Event.Line, First, Last);
  }
}

void OnRecord(PatchRun &Run, const RecordEvent &Event) {
  Engine &En = Of(Run);
  Counted(En, Event);
  // A record that follows the one applied on its line is never applied:
  // the rest of a line after its checksum is not read. One that a CR alone
  // joined is cr-line-ends'.
  const std::size_t End = 2 * static_cast<std::size_t>(Event.ByteCount) + 10;
  unsigned char Why = 0;
  if (Run.BufLen > End && ReadsAsS1(Run.Buf + End, Run.BufLen - End, Why) &&
      !CrJoinedOn(En.Seen, Event.Line))
    AddLine(En.Facts.Missed, Event.Line, static_cast<unsigned char>(Why | AfterRecord));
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
    AddLine(En.Facts.Missed, Event.Line, Why);
}

} // namespace

bool CheckSeek(PatchRun & /*Run*/, std::FILE *File, long long Position) {
  // As tesvarn positions its image: the same call, on the same kind of file.
  return std::fseek(File, static_cast<long>(Position), SEEK_SET) == 0;
}

const RunIO CheckIO = {CheckOpenPatch,    CheckOpenImage, CheckSameFile, CheckOutputOnName,
                       CheckOutputOnFile, CheckRead,      CheckSeek,     CheckWriteAt,
                       CheckClose,        CheckPrint};

const RunReport CheckHooks = {OnOffSet, OnRecord, OnPassed};

[[noreturn]] void OnEnd(PatchRun &Run, int Status) {
  Engine &En = Of(Run);
  En.EndStatus = Status;
  std::longjmp(En.End, 1); // NOLINT(cert-err52-cpp): as in Unknown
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

void StartFacts(Engine &En) {
  PatchScan &Seen = En.Seen;
  Seen.CtrlZSeen = Seen.AfterCr = false;
  Seen.LineFeeds = Seen.LoneCrs = Seen.JoiningCrs = Seen.Scanned = 0;
  Seen.BinaryAt = -1;
  Seen.BinaryByte = 0;
  Seen.LineHasText = Seen.Joining = false;
  Seen.JoinedLen = 0;
  Seen.CrPendingFirst = Seen.CrPendingCount = 0;
  Seen.CrJoined = LineSet{0, {}, {}};
  En.Facts.Missed = LineSet{0, {}, {}};
  En.Facts.GrowsLine = 0;
  En.Facts.Watches = List<Watch>();
  const Options &O = *En.O;
  for (std::size_t I = 0; I < O.Protect.Count; ++I)
    En.Facts.Watches.Push(Watch{false, O.Protect.Items[I].First, O.Protect.Items[I].Last, {}, {}});
  // Positions once the offset is read (OnOffSet).
  for (std::size_t I = 0; I < O.Sums.Count; ++I)
    En.Facts.Watches.Push(
        Watch{true, O.Sums.Items[I].Word.First, O.Sums.Items[I].Word.Last, {}, {}});
}

void EndFacts(Engine &En) {
  if (En.Seen.Joining)
    JoinEnds(En.Seen);
}

PatchBytes PatchBytesSeen(const Engine &En) {
  return PatchBytes{En.Seen.LineFeeds, En.Seen.LoneCrs + (En.Seen.AfterCr ? 1 : 0),
                    En.Seen.JoiningCrs, En.Seen.BinaryAt, En.Seen.BinaryByte};
}

} // namespace check
} // namespace tesvarn
