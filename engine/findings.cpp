// The findings: what looks wrong about a patch, read from the facts of the
// run (the records applied, the lines passed over, the bytes written) and
// from the bytes of the files. Each message names its evidence. Here, the
// findings about the arguments, the lines and the files' bytes, each
// function named for the id it raises; those about the bytes the run writes
// are written.cpp's.
#include "findings.h"
#include "hex.h"
#include "sumcheck.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

Finding &Add(Report &R, const Options &O, FindingId Id) {
  Finding F = {
      Id,    Buffer(), Buffer(), false,   0, (O.Accepted >> static_cast<unsigned>(Id) & 1u) != 0,
      false, Buffer(), Buffer(), Buffer()};
  return R.Findings.Push(F);
}

// An offset is offered only when tesvarn's run completes with it: one that
// puts the image where it belongs but fails on the records is no fix.
void Suggest(Engine &En, Finding &F, std::uint32_t OffSet) {
  if (!RunsWith(En, OffSet))
    return;
  const Options &O = *En.O;
  char Arg[16];
  std::snprintf(Arg, sizeof Arg, "0x%04lX", static_cast<unsigned long>(OffSet));
  F.HasOffset = true;
  F.Offset = OffSet;
  if (O.ArgCount >= 3)
    Command(F.Command, O, Arg);
}

namespace {

// A character of an argument, as a person can read it.
void Char(Buffer &T, unsigned char C) {
  if (C > 0x20 && C < 0x7F)
    Appendf(T, "\"%c\"", C);
  else if (C == ' ')
    Append(T, "a blank");
  else
    Appendf(T, "the byte 0x%02X", C);
}

// Tab, LF, VT, FF, CR and the space, the same set under any locale.
bool IsBlank(char C) { return C == ' ' || (C >= '\t' && C <= '\r'); }

// "0x" with no hex digit after it: its 0 is read, and nothing that was
// meant to be a digit.
bool BarePrefix(const Report &R, const char *Arg) {
  const std::size_t Len = std::strlen(Arg);
  const std::size_t Read = R.OffSetRead;
  bool Bare = Read >= 1 && Read < Len && Arg[Read - 1] == '0' &&
              (Arg[Read] == 'x' || Arg[Read] == 'X') && !IsHexDigit(Arg[Read + 1]);
  for (std::size_t I = 0; Bare && I + 1 < Read; ++I)
    Bare = IsBlank(Arg[I]) || Arg[I] == '+' || Arg[I] == '-';
  return Bare;
}

} // namespace

void OffsetNoDigit(Engine &En, Report &R, const Options &O) {
  if (!R.OffSetGiven)
    return;
  const char *Arg = O.Args[1];
  if (BarePrefix(R, Arg)) {
    Finding &F = Add(R, O, FindingId::OffsetNoDigit);
    Appendf(F.Message, "the offset \"%s\" has no hex digit after its 0x: it reads as 0", Arg);
    return;
  }
  if (R.OffSetRead != 0)
    return;
  Finding &F = Add(R, O, FindingId::OffsetNoDigit);
  const std::size_t Len = std::strlen(Arg);
  if (Len == 0)
    Append(F.Message, "the offset is empty: it reads as 0");
  else
    Appendf(F.Message, "the offset \"%s\" has no hex digit where one is read: it reads as 0", Arg);
  // $8000, as some assemblers write hexadecimal.
  std::uint32_t Value = 0;
  if (Arg[0] == '$' && Len <= 9 && ReadHex(Arg + 1, Len - 1, Value, false) == HexRead::Number)
    Suggest(En, F, Value);
}

void OffsetNotAllRead(Report &R, const Options &O) {
  if (!R.OffSetGiven || R.OffSetRead == 0 || BarePrefix(R, O.Args[1]))
    return;
  const char *Arg = O.Args[1];
  const std::size_t Len = std::strlen(Arg);
  std::size_t Rest = R.OffSetRead;
  while (Rest < Len && IsBlank(Arg[Rest]))
    ++Rest;
  if (Rest == Len)
    return;
  Finding &F = Add(R, O, FindingId::OffsetNotAllRead);
  Appendf(F.Message, "the offset \"%s\" is read up to ", Arg);
  Char(F.Message, static_cast<unsigned char>(Arg[R.OffSetRead]));
  Appendf(F.Message, " (character %zu), no hex digit: the offset used is 0x%04lX", R.OffSetRead + 1,
          static_cast<unsigned long>(R.OffSet));
}

namespace {

bool PowerOfTwo(long long N) { return N > 0 && (N & (N - 1)) == 0; }

// An image of 2, 4, 8 ... blocks of the 0x10000 - OFFSET bytes that the
// offset gives the ECM (a power of two, 2 KiB to 64 KiB) is a read of a
// larger chip: the ECM reads the block at the chip's top end, where its
// upper address lines are held high, which tesvarn-chip --extract takes.
bool ChipRead(const Report &R) {
  const long long Window = 0x10000 - static_cast<long long>(R.OffSet);
  return R.OffSet != 0 && R.OffSet <= 0xF800 && PowerOfTwo(Window) && R.SizeBefore % Window == 0 &&
         PowerOfTwo(R.SizeBefore / Window) && R.SizeBefore / Window >= 2;
}

void ChipReadBlock(const Report &R, Finding &F) {
  const long long Window = 0x10000 - static_cast<long long>(R.OffSet);
  if (!ChipRead(R))
    return;
  Appendf(F.Fields, ",\"extract\":{\"size\":\"%lldK\",\"block\":%lld,\"bytes\":%lld}",
          Window / 1024, R.SizeBefore / Window - 1, Window);
}

} // namespace

// Larger than the CPU's 64 KiB, no offset puts the end at FFFF: said of a
// chip read only, where the run would patch a block the ECM never reads.
void LargerChipRead(Report &R, const Options &O) {
  const long long Window = 0x10000 - static_cast<long long>(R.OffSet);
  Finding &F = Add(R, O, FindingId::OffsetUnlikely);
  ChipReadBlock(R, F);
  Appendf(
      F.Message,
      "the image is %lld bytes: at offset 0x%04lX its last byte sits at address 0x%llX, not "
      "0xFFFF, and no offset puts it there: it is %lld blocks of %lld bytes, as a read of a "
      "larger chip is, and the ECM reads the last, which tesvarn-chip --extract %lldK takes out",
      R.SizeBefore, static_cast<unsigned long>(R.OffSet),
      static_cast<long long>(R.OffSet) + R.SizeBefore - 1, R.SizeBefore / Window, Window,
      Window / 1024);
  if (R.CopyCount == 0)
    return;
  Append(F.Message, "; the image is equal copies, and the offset may name any of them");
  CheckCommand(F.Command, O, "--all-copies");
  F.Resolved = R.CopiesPatched;
}

void OffsetUnlikely(Engine &En, Report &R, const Options &O) {
  const long long Size = R.SizeBefore;
  if (Size > 0x10000 && ChipRead(R))
    return LargerChipRead(R, O);
  if (Size < 1 || Size > 0x10000 || static_cast<long long>(R.OffSet) + Size == 0x10000)
    return;
  Finding &F = Add(R, O, FindingId::OffsetUnlikely);
  ChipReadBlock(R, F);
  const auto Right = static_cast<std::uint32_t>(0x10000 - Size);
  Appendf(F.Message,
          "the image is %lld byte%s: at offset 0x%04lX its last byte sits at address 0x%04lX, not "
          "0xFFFF; offset 0x%04lX puts it there",
          Size, Size == 1 ? "" : "s", static_cast<unsigned long>(R.OffSet),
          static_cast<unsigned long>(static_cast<std::uint32_t>(R.OffSet + Size - 1)),
          static_cast<unsigned long>(Right));
  // On an image of copies, a run at another offset patches one copy only.
  if (R.CopyCount == 0) {
    Suggest(En, F, Right);
    return;
  }
  Append(F.Message, "; the image is equal copies, and the offset may name any of them");
  CheckCommand(F.Command, O, "--all-copies");
  F.Resolved = R.CopiesPatched;
}

void ImageGrows(const Engine &En, Report &R, const Options &O) {
  if (R.SizeBefore < 0 || R.SizeAfter <= R.SizeBefore)
    return;
  Buffer T;
  Appendf(T,
          "the image grows by %lld byte%s: a full disk or a file-size limit would make tesvarn "
          "fail there, which cannot be foreseen",
          R.SizeAfter - R.SizeBefore, R.SizeAfter - R.SizeBefore == 1 ? "" : "s");
  R.Notes.Push(T);
  Finding &F = Add(R, O, FindingId::ImageGrows);
  const std::size_t Line = En.Facts.GrowsLine;
  Appendf(F.Message,
          "records land past the image's end (line %zu first): %lld byte%s before, %lld after",
          Line, R.SizeBefore, R.SizeBefore == 1 ? "" : "s", R.SizeAfter);
}

void NothingApplied(Report &R, const Options &O) {
  if (R.Status != 0 || R.Written != 0)
    return;
  Finding &F = Add(R, O, FindingId::NothingApplied);
  // A record of count 03 is applied, as the summary says, and writes
  // nothing.
  const std::size_t Empty = R.RecordCount;
  if (Empty == 0)
    Append(F.Message, "the run completes and no record is applied:");
  else
    Appendf(F.Message,
            "the run completes and no byte is written: %zu record%s applied without data "
            "(line %zu%s),",
            Empty, Empty == 1 ? "" : "s", R.Records.Items[0].Line, Empty > 1 ? " first" : "");
  Appendf(F.Message, " %zu line%s passed over", R.PassedOver.All, R.PassedOver.All == 1 ? "" : "s");
}

void RecordsNotS1(Report &R, const Options &O) {
  const auto S2Kind = static_cast<std::size_t>(LineKind::S2);
  const auto S3Kind = static_cast<std::size_t>(LineKind::S3);
  const std::size_t S2 = R.PassedOver.OfKind[S2Kind], S3 = R.PassedOver.OfKind[S3Kind];
  std::size_t First = S2 > 0 ? R.PassedOver.First[S2Kind] : R.PassedOver.First[S3Kind];
  if (S2 > 0 && S3 > 0 && R.PassedOver.First[S3Kind] < First)
    First = R.PassedOver.First[S3Kind];
  if (S2 + S3 > 0) {
    Finding &F = Add(R, O, FindingId::RecordsNotS1);
    Append(F.Message, "tesvarn applies S1 records only:");
    if (S2 > 0)
      Appendf(F.Message, " %zu S2 line%s", S2, S2 == 1 ? "" : "s");
    if (S3 > 0)
      Appendf(F.Message, "%s %zu S3 line%s", S2 > 0 ? " and" : "", S3, S3 == 1 ? "" : "s");
    Appendf(F.Message, " passed over (line %zu first)", First);
  }
}

void RecordPassedOver(const Engine &En, Report &R, const Options &O) {
  const LineSet &Missed = En.Facts.Missed;
  const std::size_t Looks = Missed.Count;
  if (Looks == 0)
    return;
  Finding &F = Add(R, O, FindingId::RecordPassedOver);
  Appendf(F.Message, "%zu line%s passed over that would be %s:", Looks, Looks == 1 ? "" : "s",
          Looks == 1 ? "an S1 record" : "S1 records");
  std::size_t Named = 0;
  for (; Named < Looks && Named < Shown; ++Named) {
    const unsigned Why = Missed.Why[Named];
    Appendf(F.Message, "%s line %zu (", Named ? "," : "", Missed.Lines[Named]);
    const char *Sep = "";
    if (Why & AfterRecord) {
      Append(F.Message, "after the record applied on it");
      Sep = ", ";
    }
    if (Why & 1u) {
      Append(F.Message, "a byte-order mark before it");
      Sep = ", ";
    }
    if (Why & 2u) {
      Appendf(F.Message, "%sindented", Sep);
      Sep = ", ";
    }
    if (Why & 4u)
      Appendf(F.Message, "%sa lower-case s", Sep);
    Append(F.Message, ")");
  }
  if (Looks > Named)
    Appendf(F.Message, " and %zu more", Looks - Named);
}

void RecordsAfterEnd(Engine &En, Report &R, const Options &O) {
  const AfterEnd A = AfterEndSeen(En);
  if (A.How == StopKind::None || A.Count == 0)
    return;
  Finding &F = Add(R, O, FindingId::RecordsAfterEnd);
  Appendf(F.Message, "%zu S1 line%s after ", A.Count, A.Count == 1 ? "" : "s");
  const char *Are = A.Count == 1 ? "is" : "are";
  if (A.How == StopKind::S9)
    Appendf(F.Message, "the S9 on line %zu, which ends the run, %s never read:", A.StopLine, Are);
  else
    Appendf(F.Message,
            "the Ctrl-Z at byte %lld (line %zu), which ends the file, %s never read:", A.StopByte,
            A.StopLine, Are);
  Append(F.Message, A.Count == 1 ? " line" : " lines");
  for (std::size_t I = 0; I < A.Count && I < AfterEndShown; ++I)
    Appendf(F.Message, "%s %zu", I ? "," : "", A.Lines[I]);
  if (A.Count > AfterEndShown)
    Appendf(F.Message, " and %zu more", A.Count - AfterEndShown);
}

void CrLineEnds(const Engine &En, Report &R, const Options &O) {
  const PatchBytes B = PatchBytesSeen(En);
  const LineSet &Joined = En.Seen.CrJoined;
  const bool CrFile = B.JoiningCrs > 0 && B.LoneCrs > B.LineFeeds;
  if (!CrFile && Joined.Count == 0)
    return;
  Finding &F = Add(R, O, FindingId::CrLineEnds);
  if (CrFile)
    Appendf(F.Message,
            "the S-record file's lines end in CR alone (%lld CRs, %lld LFs): tesvarn reads them "
            "as one line, and applies at most its first record",
            B.LoneCrs, B.LineFeeds);
  else
    Appendf(F.Message,
            "a CR alone joins %s to the line before it, which tesvarn reads as one line, "
            "applying at most its first record",
            Joined.Count == 1 ? "an S1 record" : "S1 records");
  if (Joined.Count > 0) {
    Appendf(F.Message, "%s line%s", CrFile ? "; S1 records joined on" : ":",
            Joined.Count == 1 ? "" : "s");
    for (std::size_t I = 0; I < Joined.Count && I < Shown; ++I)
      Appendf(F.Message, "%s %zu", I ? "," : "", Joined.Lines[I]);
    if (Joined.Count > Shown)
      Appendf(F.Message, " and %zu more", Joined.Count - Shown);
  }
  // Through a pipe, tesvarn reading each line as it comes: a file of any
  // name could be an input, or one that is there by then.
  if (O.ArgCount >= 3) {
    Append(F.Command, "tr '\\r' '\\n' < ");
    AppendWord(F.Command, O.Args[0]);
    Append(F.Command, " | ");
    Command(F.Command, O, nullptr, "/dev/stdin");
  }
}

void PatchIsBinary(const Engine &En, Report &R, const Options &O) {
  const PatchBytes B = PatchBytesSeen(En);
  if (B.BinaryAt < 0)
    return;
  Finding &F = Add(R, O, FindingId::PatchIsBinary);
  Appendf(F.Message,
          "the S-record file holds the control byte 0x%02X at byte %lld: it is not S-record "
          "text",
          B.BinaryByte, B.BinaryAt);
}

namespace {

// S-record text: printable ASCII and line ends, its first line an S record.
bool LooksLikeSRecords(const unsigned char *Bytes, std::size_t Count) {
  std::size_t I = 0;
  // A UTF-8 byte-order mark would fail the printable test below, so it is stepped over first.
  if (Count >= 3 && std::memcmp(Bytes, "\xEF\xBB\xBF", 3) == 0)
    I = 3;
  while (I < Count && (Bytes[I] == ' ' || Bytes[I] == '\t' || Bytes[I] == '\r' || Bytes[I] == '\n'))
    ++I;
  // Needs two bytes, an S of either case and a digit. Binary data may begin this way by chance, so
  // the scan that follows also wants every later byte to be text.
  if (I + 1 >= Count || (Bytes[I] != 'S' && Bytes[I] != 's') || Bytes[I + 1] < '0' ||
      Bytes[I + 1] > '9')
    return false;
  for (; I < Count; ++I) {
    const unsigned char C = Bytes[I];
    if ((C < 0x20 || C > 0x7E) && C != '\t' && C != '\r' && C != '\n' && C != '\f' && C != 0x1A)
      return false;
  }
  return true;
}

} // namespace

void ImageIsText(Engine &En, Report &R, const Options &O) {
  if (R.SizeBefore <= 0)
    return;
  unsigned char Head[Block];
  const std::size_t Count = Clip(R.SizeBefore, Block);
  if (OriginalAt(En, 0, Head, Count) && LooksLikeSRecords(Head, Count)) {
    Finding &F = Add(R, O, FindingId::ImageIsText);
    Appendf(F.Message, "the image %s is S-record text: the two files may be swapped", O.Args[2]);
    Command(F.Command, O, nullptr, O.Args[2], O.Args[0]);
  }
}

namespace {

// With the files swapped, an offset that fits the S-record file's size
// as an image is no fix: its command would patch the S-record file.
void SwappedPair(Report &R) {
  bool Swapped = false;
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    Swapped |= R.Findings.Items[I].Id == FindingId::ImageIsText && !R.Findings.Items[I].Accepted;
  for (std::size_t I = 0; Swapped && I < R.Findings.Count; ++I) {
    Finding &F = R.Findings.Items[I];
    if (F.Id != FindingId::OffsetUnlikely)
      continue;
    Release(F.Command);
    Release(F.Fields);
    F.HasOffset = false;
  }
}

} // namespace

void Analyse(Engine &En) {
  Report &R = *En.R;
  const Options &O = *En.O;
  ChangedRanges(En, R);
  if (R.Status >= 0)
    FindCopies(En, R);
  if (O.AllCopies && R.Status == 0 && (R.CopyCount == 0 || R.CopyPatched < 0)) {
    Appendf(R.Usage, "tesvarn-check: --all-copies: %s",
            R.CopyCount == 0 ? "the image is not 2, 4 or 8 equal copies before the patch"
                             : "the patch does not lie in one copy of the image");
    return;
  }
  // Before the copies are patched: the bytes that --undo-only-intact
  // leaves are left in each copy, as in the one the run patched.
  if (R.Status == 0) {
    UndoFindings(En, R, O);
    if (R.Usage.Len > 0)
      return;
  }
  if (O.AllCopies && R.Status == 0 && !PatchAllCopies(En, R)) {
    Append(R.Usage, "tesvarn-check: --all-copies: the check keeps fewer of the written bytes "
                    "than the copies take");
    return;
  }
  OffsetNoDigit(En, R, O);
  OffsetNotAllRead(R, O);
  if (R.Status >= 0) {
    OffsetUnlikely(En, R, O);
    ImageGrows(En, R, O);
    NothingApplied(R, O);
    RecordsNotS1(R, O);
    RecordPassedOver(En, R, O);
  }
  if (R.Status == 0)
    RecordsAfterEnd(En, R, O);
  CrLineEnds(En, R, O);
  PatchIsBinary(En, R, O);
  if (R.Status >= 0) {
    ImageIsText(En, R, O);
    AlreadyApplied(En, R, O);
    StackedCopy(R, O);
  }
  SwappedPair(R);
  Protected(En, R, O);
  OverwritesUsed(En, R, O);
  if (O.Expect) {
    if (!OpenExpect(En))
      return;
    ExpectDiffers(En, R, O);
    if (R.Usage.Len > 0)
      return;
  }
  SumFindings(En, R, O, En.ImageReadable);
  // The findings in the order of their ids, as the manual lists them.
  for (std::size_t I = 1; I < R.Findings.Count; ++I)
    for (std::size_t J = I; J > 0 && static_cast<unsigned>(R.Findings.Items[J - 1].Id) >
                                         static_cast<unsigned>(R.Findings.Items[J].Id);
         --J) {
      Finding T = R.Findings.Items[J];
      R.Findings.Items[J] = R.Findings.Items[J - 1];
      R.Findings.Items[J - 1] = T;
    }
  // With --output, the undo file is the job's: written with the output.
  if (O.Undo && !O.Output)
    WriteUndo(En);
}

} // namespace check
} // namespace tesvarn
