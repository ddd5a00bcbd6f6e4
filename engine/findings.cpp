// The findings: what looks wrong about a patch, read from the facts of the
// run (the records applied, the lines passed over, the bytes written) and
// from the bytes of the files. Each message names its evidence.
#include "engine.h"
#include "sumcheck.h"

#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

constexpr std::size_t Block = 4096;
// Lines, ranges and records named in a message before "and N more".
constexpr std::size_t Shown = 5;

Finding &Add(Report &R, const Options &O, FindingId Id) {
  Finding F = {Id, Text(), Text(), false, 0, (O.Accepted >> static_cast<unsigned>(Id) & 1u) != 0};
  return R.Findings.Push(F);
}

// The tesvarn command with these arguments, the offset as given or another.
void Command(Text &T, const Options &O, const char *OffSet, const char *Patch = nullptr,
             const char *Image = nullptr) {
  Append(T, "tesvarn ");
  AppendWord(T, Patch ? Patch : O.Args[0]);
  Append(T, " ");
  AppendWord(T, OffSet ? OffSet : O.Args[1]);
  Append(T, " ");
  AppendWord(T, Image ? Image : O.Args[2]);
}

void Suggest(Finding &F, const Options &O, std::uint32_t OffSet) {
  char Arg[16];
  std::snprintf(Arg, sizeof Arg, "0x%04lX", static_cast<unsigned long>(OffSet));
  F.HasOffset = true;
  F.Offset = OffSet;
  if (O.ArgCount >= 3)
    Command(F.Command, O, Arg);
}

// A character of an argument, as a person can read it.
void Char(Text &T, unsigned char C) {
  if (C > 0x20 && C < 0x7F)
    Appendf(T, "\"%c\"", C);
  else if (C == ' ')
    Append(T, "a blank");
  else
    Appendf(T, "the byte 0x%02X", C);
}

bool IsBlank(char C) { return C == ' ' || (C >= '\t' && C <= '\r'); }

void OffSetFindings(Report &R, const Options &O) {
  if (!R.OffSetGiven)
    return;
  const char *Arg = O.Args[1];
  const std::size_t Len = std::strlen(Arg);
  // "0x" with no hex digit after it: its 0 is read, and nothing that was
  // meant to be a digit.
  const std::size_t Read = R.OffSetRead;
  bool BarePrefix =
      Read >= 1 && Read < Len && Arg[Read - 1] == '0' && (Arg[Read] == 'x' || Arg[Read] == 'X') &&
      (Arg[Read + 1] == '\0' || std::strchr("0123456789abcdefABCDEF", Arg[Read + 1]) == nullptr);
  for (std::size_t I = 0; BarePrefix && I + 1 < Read; ++I)
    BarePrefix = IsBlank(Arg[I]) || Arg[I] == '+' || Arg[I] == '-';
  if (BarePrefix) {
    Finding &F = Add(R, O, FindingId::OffsetNoDigit);
    Appendf(F.Message, "the offset \"%s\" has no hex digit after its 0x: it reads as 0", Arg);
    return;
  }
  if (R.OffSetRead == 0) {
    Finding &F = Add(R, O, FindingId::OffsetNoDigit);
    if (Len == 0)
      Append(F.Message, "the offset is empty: it reads as 0");
    else
      Appendf(F.Message, "the offset \"%s\" has no hex digit where one is read: it reads as 0",
              Arg);
    // $8000, as some assemblers write hexadecimal.
    std::uint32_t Value = 0;
    const char *P = Arg[0] == '$' ? Arg + 1 : nullptr;
    bool Hex = P && *P;
    for (const char *Q = P; Hex && *Q; ++Q)
      Hex = std::strchr("0123456789abcdefABCDEF", *Q) != nullptr;
    if (Hex && std::strlen(P) <= 8) {
      for (const char *Q = P; *Q; ++Q)
        Value =
            Value * 16 + static_cast<std::uint32_t>(*Q <= '9' ? *Q - '0' : (*Q | 0x20) - 'a' + 10);
      Suggest(F, O, Value);
    }
    return;
  }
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

void OffSetUnlikely(Report &R, const Options &O) {
  const long long Size = R.SizeBefore;
  if (Size < 1 || Size > 0x10000 || static_cast<long long>(R.OffSet) + Size == 0x10000)
    return;
  Finding &F = Add(R, O, FindingId::OffsetUnlikely);
  const auto Right = static_cast<std::uint32_t>(0x10000 - Size);
  Appendf(F.Message,
          "the image is %lld bytes: at offset 0x%04lX its last byte sits at address 0x%04lX, not "
          "0xFFFF; offset 0x%04lX puts it there",
          Size, static_cast<unsigned long>(R.OffSet),
          static_cast<unsigned long>(static_cast<std::uint32_t>(R.OffSet + Size - 1)),
          static_cast<unsigned long>(Right));
  Suggest(F, O, Right);
}

// The ranges written, and the size after.
void ChangedRanges(Report &R) {
  OverlayRestart();
  long long Pos = 0, MaxEnd = -1;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  ChangedRange Cur = {0, -2, 0, 0};
  while (OverlayNext(Pos, Orig, Known, Now)) {
    ++R.Written;
    if (Pos != Cur.Last + 1) {
      if (Cur.Last >= Cur.First)
        R.Ranges.Push(Cur);
      Cur = ChangedRange{Pos, Pos - 1, static_cast<std::uint32_t>(Pos + R.OffSet), 0};
    }
    Cur.Last = Pos;
    if (!Known)
      Cur.NotFree = -1;
    else if (Cur.NotFree >= 0 && Pos < R.SizeBefore && Orig != R.Free)
      ++Cur.NotFree;
    MaxEnd = Pos;
  }
  if (Cur.Last >= Cur.First)
    R.Ranges.Push(Cur);
  if (R.SizeBefore >= 0)
    R.SizeAfter = MaxEnd + 1 > R.SizeBefore ? MaxEnd + 1 : R.SizeBefore;
}

void Grows(Report &R, const Options &O) {
  if (R.SizeBefore < 0 || R.SizeAfter <= R.SizeBefore)
    return;
  Text T;
  Appendf(T,
          "the image grows by %lld bytes: a full disk or a file-size limit would make tesvarn "
          "fail there, which cannot be foreseen",
          R.SizeAfter - R.SizeBefore);
  R.Notes.Push(T);
  Finding &F = Add(R, O, FindingId::ImageGrows);
  const std::size_t Line = FirstLineGrowing();
  Appendf(F.Message,
          "records land past the image's end (line %zu first): %lld bytes before, %lld after", Line,
          R.SizeBefore, R.SizeAfter);
}

void Lines(Report &R, const Options &O) {
  if (R.Status == 0 && R.Written == 0) {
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
    Appendf(F.Message, " %zu line%s passed over", R.PassedOver.All,
            R.PassedOver.All == 1 ? "" : "s");
  }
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
  const LineSet &Missed = MissedRecords();
  const std::size_t Looks = Missed.Count;
  if (Looks == 0)
    return;
  Finding &F = Add(R, O, FindingId::RecordPassedOver);
  Appendf(F.Message, "%zu line%s passed over that would be %s:", Looks, Looks == 1 ? "" : "s",
          Looks == 1 ? "an S1 record" : "S1 records");
  std::size_t Named = 0;
  for (; Named < Looks && Named < LinesShown; ++Named) {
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

void AfterEndFindings(Report &R, const Options &O) {
  const AfterEnd A = AfterEndSeen();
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

void PatchFindings(Report &R, const Options &O) {
  const PatchBytes B = PatchBytesSeen();
  const LineSet &Joined = CrJoinedLines();
  const bool CrFile = B.JoiningCrs > 0 && B.LoneCrs > B.LineFeeds;
  if (CrFile || Joined.Count > 0) {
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
      for (std::size_t I = 0; I < Joined.Count && I < LinesShown; ++I)
        Appendf(F.Message, "%s %zu", I ? "," : "", Joined.Lines[I]);
      if (Joined.Count > LinesShown)
        Appendf(F.Message, " and %zu more", Joined.Count - LinesShown);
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
  if (B.BinaryAt >= 0) {
    Finding &F = Add(R, O, FindingId::PatchIsBinary);
    Appendf(F.Message,
            "the S-record file holds the control byte 0x%02X at byte %lld: it is not S-record "
            "text",
            B.BinaryByte, B.BinaryAt);
  }
}

// S-record text: printable ASCII and line ends, its first line an S record.
bool LooksLikeSRecords(const unsigned char *Bytes, std::size_t Count) {
  std::size_t I = 0;
  if (Count >= 3 && std::memcmp(Bytes, "\xEF\xBB\xBF", 3) == 0)
    I = 3;
  while (I < Count && (Bytes[I] == ' ' || Bytes[I] == '\t' || Bytes[I] == '\r' || Bytes[I] == '\n'))
    ++I;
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

void ImageFindings(Report &R, const Options &O) {
  if (R.SizeBefore <= 0)
    return;
  unsigned char Head[Block];
  const std::size_t Count = Clip(R.SizeBefore, Block);
  if (OriginalAt(0, Head, Count) && LooksLikeSRecords(Head, Count)) {
    Finding &F = Add(R, O, FindingId::ImageIsText);
    Appendf(F.Message, "the image %s is S-record text: the two files may be swapped", O.Args[2]);
    Command(F.Command, O, nullptr, O.Args[2], O.Args[0]);
  }
}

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
    F.HasOffset = false;
  }
}

void Written(Report &R, const Options &O) {
  if (R.Written == 0)
    return;
  OverlayRestart();
  long long Pos = 0, Low = -1, High = -1;
  unsigned char Orig = 0, Now = 0;
  bool Known = true, Same = true;
  while (OverlayNext(Pos, Orig, Known, Now)) {
    if (!Known || Pos >= R.SizeBefore || Orig != Now)
      Same = false;
    if (Low < 0)
      Low = Pos;
    High = Pos;
  }
  if (Same && Known) {
    Finding &F = Add(R, O, FindingId::AlreadyApplied);
    Appendf(F.Message,
            "every one of the %lld bytes the patch writes already holds its value: the image "
            "may be patched already",
            R.Written);
  }
  // Two equal halves, not one byte repeated, and the patch in one of them.
  const long long Size = R.SizeBefore;
  const long long Half = Size / 2;
  if (Size < 2 || Size % 2 != 0 || !Known)
    return;
  const bool Lower = High < Half, Upper = Low >= Half && High < Size;
  if (!Lower && !Upper)
    return;
  unsigned char A[Block], B[Block];
  bool OneByte = true;
  for (long long At = 0; At < Half; At += static_cast<long long>(Block)) {
    const std::size_t N = Clip(Half - At, Block);
    if (!OriginalAt(At, A, N) || !OriginalAt(Half + At, B, N) || std::memcmp(A, B, N) != 0)
      return;
    for (std::size_t I = 0; I < N && OneByte; ++I)
      OneByte = A[I] == A[0];
  }
  unsigned char First = 0;
  if (OneByte && OriginalAt(0, &First, 1))
    return;
  Finding &F = Add(R, O, FindingId::StackedCopy);
  const long long Other = Lower ? Half : 0;
  Appendf(F.Message,
          "the image is two equal halves of %lld bytes, and the patch reaches only the %s one: "
          "the other copy starts at image offset 0x%04llX",
          Half, Lower ? "lower" : "upper", static_cast<unsigned long long>(Other));
  // Records reach the other copy at an offset Half lower or higher.
  const long long OffSet = static_cast<long long>(R.OffSet) + (Lower ? -Half : Half);
  if (OffSet >= 0 && OffSet <= 0xFFFF) {
    Appendf(F.Message, "; offset 0x%04llX patches it, as well as this run",
            static_cast<unsigned long long>(OffSet));
    // Both copies need the patch: the other run alone would leave this
    // one unpatched, the same fault mirrored.
    Suggest(F, O, static_cast<std::uint32_t>(OffSet));
    if (F.Command.Len > 0) {
      Text Both;
      Command(Both, O, nullptr);
      Append(Both, " && ");
      Append(Both, F.Command.Data, F.Command.Len);
      Release(F.Command);
      F.Command = Both;
    }
  }
}

void Protect(Report &R, const Options &O) {
  for (std::size_t P = 0; P < O.Protect.Count; ++P) {
    const AddressRange &Range = O.Protect.Items[P];
    const Writers &W = ProtectWriters(P);
    const std::size_t Hits = W.Count;
    Text List;
    for (std::size_t I = 0; I < Hits && I < Shown; ++I) {
      Appendf(List, "%s line %zu (", I > 0 ? "," : "", W.Lines[I]);
      AppendRange(List, W.First[I], W.Last[I]);
      Append(List, ")");
    }
    if (Hits > 0) {
      Finding &F = Add(R, O, FindingId::Protected);
      Appendf(F.Message, "%zu record%s write%s into the protected range 0x%04lX-0x%04lX:%s", Hits,
              Hits == 1 ? "" : "s", Hits == 1 ? "s" : "", static_cast<unsigned long>(Range.First),
              static_cast<unsigned long>(Range.Last), List.Data);
      if (Hits > Shown)
        Appendf(F.Message, " and %zu more", Hits - Shown);
    }
    Release(List);
  }
}

void Used(Report &R, const Options &O) {
  if (!O.FreeGiven)
    return;
  long long Total = 0;
  std::size_t Named = 0, Ranges = 0;
  Text List;
  for (std::size_t I = 0; I < R.Ranges.Count; ++I) {
    const ChangedRange &C = R.Ranges.Items[I];
    if (C.NotFree <= 0)
      continue;
    Total += C.NotFree;
    if (++Ranges <= Shown) {
      Append(List, Named ? ", " : " ");
      AppendRange(List, C.Address, C.Address + (C.Last - C.First));
      Appendf(List, " (%lld)", C.NotFree);
      ++Named;
    }
  }
  if (Total > 0) {
    Finding &F = Add(R, O, FindingId::OverwritesUsed);
    Appendf(F.Message, "%lld byte%s written over bytes that were not 0x%02X:%s", Total,
            Total == 1 ? "" : "s", R.Free, List.Data);
    if (Ranges > Named)
      Appendf(F.Message, " and %zu more ranges", Ranges - Named);
  }
  Release(List);
}

void Expected(Report &R, const Options &O, bool ImageReadable, std::FILE *Expect) {
  if (!Expect)
    return;
  if (!ImageReadable || R.SizeAfter < 0) {
    Text T;
    Appendf(T, "the result is not compared with %s: the image's bytes cannot be read", O.Expect);
    R.Notes.Push(T);
    return;
  }
  unsigned char Got[Block], Want[Block];
  long long At = 0, Differ = 0, First = -1, Last = -2, ExpectSize = 0;
  std::size_t Ranges = 0;
  Text List;
  bool ExpectEnded = false;
  // One byte past the result tells that the file is longer: a device
  // without end (/dev/zero) is read no further.
  const long long Limit = R.SizeAfter + 1;
  while (At < R.SizeAfter || !ExpectEnded) {
    std::size_t N = 0;
    if (!ExpectEnded) {
      const std::size_t Ask = Clip(Limit - ExpectSize, Block);
      N = Ask > 0 ? std::fread(Want, 1, Ask, Expect) : 0;
      ExpectSize += static_cast<long long>(N);
      ExpectEnded = N < Block || ExpectSize == Limit;
    }
    const long long Left = R.SizeAfter - At;
    const std::size_t Have = Clip(Left, Block);
    if (Have > 0 && !ResultAt(At, Got, Have))
      break;
    const std::size_t Both = N < Have ? N : Have;
    for (std::size_t I = 0; I < Both; ++I) {
      if (Got[I] == Want[I])
        continue;
      const long long Pos = At + static_cast<long long>(I);
      ++Differ;
      if (Pos != Last + 1) {
        if (Last >= First && First >= 0 && ++Ranges <= Shown) {
          Append(List, Ranges > 1 ? ", " : " ");
          AppendRange(List, First + R.OffSet, Last + R.OffSet);
        }
        First = Pos;
      }
      Last = Pos;
    }
    if (N == 0 && Have == 0)
      break;
    At += static_cast<long long>(Block);
  }
  if (First >= 0 && ++Ranges <= Shown) {
    Append(List, Ranges > 1 ? ", " : " ");
    AppendRange(List, First + R.OffSet, Last + R.OffSet);
  }
  if (Differ > 0 || ExpectSize != R.SizeAfter) {
    Finding &F = Add(R, O, FindingId::ExpectDiffers);
    Appendf(F.Message, "the result differs from %s", O.Expect);
    if (Differ > 0)
      Appendf(F.Message, " in %lld byte%s, at CPU addresses%s%s", Differ, Differ == 1 ? "" : "s",
              List.Data, Ranges > Shown ? " and more" : "");
    const long long Whole = ExpectSize == Limit ? RegularSize(Expect) : ExpectSize;
    if (ExpectSize != R.SizeAfter && Whole >= 0)
      Appendf(F.Message, "%s it is %lld bytes, the result %lld", Differ > 0 ? ";" : ":", Whole,
              R.SizeAfter);
    else if (ExpectSize != R.SizeAfter)
      Appendf(F.Message, "%s it holds more than the result's %lld bytes", Differ > 0 ? ";" : ":",
              R.SizeAfter);
  }
  Release(List);
}

} // namespace

void WriteUndo(Report &R, const Options &O, bool ImageReadable);

void Analyse(Report &R, const Options &O, bool ImageReadable, std::FILE *Expect) {
  ChangedRanges(R);
  OffSetFindings(R, O);
  if (R.Status >= 0) {
    OffSetUnlikely(R, O);
    Grows(R, O);
    Lines(R, O);
  }
  if (R.Status == 0)
    AfterEndFindings(R, O);
  PatchFindings(R, O);
  if (R.Status >= 0) {
    ImageFindings(R, O);
    Written(R, O);
  }
  SwappedPair(R);
  Protect(R, O);
  Used(R, O);
  Expected(R, O, ImageReadable, Expect);
  if (!SumFindings(R, O, ImageReadable))
    return;
  // The findings in the order of their ids, as the manual lists them.
  for (std::size_t I = 1; I < R.Findings.Count; ++I)
    for (std::size_t J = I; J > 0 && static_cast<unsigned>(R.Findings.Items[J - 1].Id) >
                                         static_cast<unsigned>(R.Findings.Items[J].Id);
         --J) {
      Finding T = R.Findings.Items[J];
      R.Findings.Items[J] = R.Findings.Items[J - 1];
      R.Findings.Items[J - 1] = T;
    }
  if (O.Undo)
    WriteUndo(R, O, ImageReadable);
}

} // namespace check
} // namespace tesvarn
