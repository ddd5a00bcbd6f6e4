// The undo file: S1 records of the bytes the patch overwrites, as they were
// before the whole patch, at the addresses that reach them with the same
// offset; written as a new file is (newfile.h), never half.
#include "findings.h"
#include "hex.h"
#include "newfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

constexpr long long MaxData = 0xFF - 3;
constexpr long long RecordData = 16;

// Whether an S1 record at address A reaches Position with this offset, and
// its address field: four hex digits, or the 4-character negative values
// that tesvarn reads as 0xFFFFF001 to 0xFFFFFFFF.
bool Field(std::uint32_t OffSet, long long Position, char (&Out)[8]) {
  const long long A = Position + OffSet;
  if (A > 0xFFFFFFFFLL)
    return false;
  if (A <= 0xFFFF) {
    std::snprintf(Out, sizeof Out, "%04llX", static_cast<unsigned long long>(A));
    return true;
  }
  if (A >= 0xFFFFF001LL) {
    std::snprintf(Out, sizeof Out, "-%03llX", static_cast<unsigned long long>(0x100000000LL - A));
    return true;
  }
  return false;
}

bool PutRecord(Engine &En, std::FILE *To, std::uint32_t OffSet, long long Start, long long End) {
  char Address[8];
  Field(OffSet, Start, Address);
  const auto A = static_cast<std::uint32_t>(Start + OffSet);
  const auto Count = static_cast<unsigned>(End - Start + 1 + 3);
  unsigned Sum = Count + (A & 0xFF) + (A >> 8 & 0xFF);
  if (std::fprintf(To, "S1%02X%s", Count, Address) < 0)
    return false;
  for (long long P = Start; P <= End; ++P) {
    unsigned char Byte = 0;
    OriginalByte(En, P, Byte);
    Sum += Byte;
    if (std::fprintf(To, "%02X", Byte) < 0)
      return false;
  }
  return std::fprintf(To, "%02X\n", 0xFF - (Sum & 0xFF)) >= 0;
}

// The records for the written run of positions First to Last; false when a
// write failed.
bool PutRun(Engine &En, std::FILE *To, long long First, long long Last) {
  Report &R = *En.R;
  long long Pos = First;
  char Address[8];
  while (Pos <= Last) {
    long long Start = Pos;
    // Past 0xFFFF no address field names the position: a record from an
    // address that has one runs on into it, restoring the bytes between.
    while (Start > Pos - MaxData + 1 && Start > 0 && !Field(R.OffSet, Start, Address))
      --Start;
    unsigned char Byte = 0;
    bool Known = Field(R.OffSet, Start, Address);
    for (long long P = Start; Known && P < Pos; ++P)
      Known = OriginalByte(En, P, Byte) && P < R.SizeBefore;
    if (!Known) {
      ++R.NotUndone;
      ++Pos;
      continue;
    }
    long long End = Start < Pos ? Start + MaxData - 1 : Pos + RecordData - 1;
    if (End > Last)
      End = Last;
    if (!PutRecord(En, To, R.OffSet, Start, End))
      return false;
    ++R.UndoRecords;
    Pos = End + 1;
  }
  return true;
}

// The bytes the patch wrote, 16 to a line, by CPU address with the same
// offset: "; wrote 8019 BD E0 04". tesvarn passes over these lines, and none
// begins with S1 however it is read; tesvarn-check reads them to tell what
// the undo file undoes (ReadUndoFile).
bool PutWritten(Engine &En, std::FILE *To) {
  const Report &R = *En.R;
  OverlayRestart(En);
  long long Pos = 0, Next = -1;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  int OnLine = 0;
  char Address[8];
  while (OverlayNext(En, Pos, Orig, Known, Now)) {
    if (Pos >= R.SizeBefore)
      continue;
    if (Pos != Next || OnLine == 16) {
      if (!Field(R.OffSet, Pos, Address) || Address[0] == '-')
        continue;
      if ((OnLine > 0 && std::fputs("\n", To) < 0) || std::fprintf(To, "; wrote %s", Address) < 0)
        return false;
      OnLine = 0;
    }
    if (std::fprintf(To, " %02X", Now) < 0)
      return false;
    ++OnLine;
    Next = Pos + 1;
  }
  return OnLine == 0 || std::fputs("\n", To) >= 0;
}

bool PutAll(Engine &En, std::FILE *To) {
  Report &R = *En.R;
  // The header's data is UNDO: the file says what it is.
  if (std::fputs("S0070000554E444FC2\n", To) < 0 || !PutWritten(En, To))
    return false;
  OverlayRestart(En);
  long long Pos = 0, First = -1, Last = -2;
  unsigned char Orig = 0, Now = 0;
  bool Known = false;
  while (OverlayNext(En, Pos, Orig, Known, Now)) {
    // Bytes past the image's end were not there to take back.
    if (Pos >= R.SizeBefore) {
      ++R.NotUndone;
      continue;
    }
    if (Pos != Last + 1) {
      if (First >= 0 && !PutRun(En, To, First, Last))
        return false;
      First = Pos;
    }
    Last = Pos;
  }
  if (First >= 0 && !PutRun(En, To, First, Last))
    return false;
  return std::fputs("S9030000FC\n", To) >= 0;
}

} // namespace

void WriteUndo(Engine &En) {
  Report &R = *En.R;
  const Options &O = *En.O;
  if (R.Status < 0) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: what tesvarn would write is not known", O.Undo);
    return;
  }
  if (R.Written > 0 && !En.ImageReadable) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: the image's bytes cannot be read", O.Undo);
    return;
  }
  NewFile New;
  if (!OpenNewFile(New, O.Undo)) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: %s", O.Undo, std::strerror(errno));
    return;
  }
  const bool Written = PutAll(En, New.File);
  const int Error = PlaceNewFile(New, Written);
  const bool Done = Error == 0;
  if (!Done && Error == EOPNOTSUPP) {
    Appendf(R.Usage,
            "tesvarn-check: --undo %s: the file system has no hard links, nor a rename that "
            "never replaces a file: the undo file cannot be put in place safely",
            O.Undo);
    R.UndoRecords = 0;
  } else if (!Done) {
    Appendf(R.Usage, "tesvarn-check: --undo %s: %s", O.Undo, std::strerror(Error));
    R.UndoRecords = 0;
  } else {
    R.UndoWritten = true;
  }
}

namespace {

// One "; wrote AAAA HH HH ..." line: its address and bytes; false for any
// other line.
bool WroteLine(const char *Line, std::uint32_t &Address, unsigned char *Bytes, std::size_t &Count) {
  if (std::strncmp(Line, "; wrote ", 8) != 0)
    return false;
  const char *P = Line + 8;
  if (ReadHex(P, 4, Address, false) != HexRead::Number)
    return false;
  P += 4;
  Count = 0;
  std::uint32_t Byte = 0;
  while (P[0] == ' ' && Count < 16 && ReadHex(P + 1, 2, Byte, false) == HexRead::Number) {
    Bytes[Count++] = static_cast<unsigned char>(Byte);
    P += 3;
  }
  return Count > 0;
}

// Whether the S-record file is an undo file that tesvarn-check wrote: its
// first line the header that says UNDO.
bool IsUndoFile(Engine &En) {
  char Line[64] = {};
  if (!En.Patch || !En.PatchRegular || !SeekTo(En.Patch, 0) ||
      !std::fgets(Line, sizeof Line, En.Patch))
    return false;
  return std::strncmp(Line, "S0070000554E444FC2", 18) == 0;
}

} // namespace

void UndoFindings(Engine &En, Report &R, const Options &O) {
  if (!IsUndoFile(En)) {
    if (O.UndoOnlyIntact)
      Appendf(R.Usage, "tesvarn-check: --undo-only-intact: %s is no undo file of tesvarn-check",
              O.Args[0]);
    return;
  }
  // The bytes the patch wrote, against the image before this run: those
  // that are no longer the patch's were changed by a later one.
  RangeList All, Standing;
  long long Wrote = 0, Intact = 0;
  char Line[256];
  bool LineStart = true;
  SeekTo(En.Patch, 0);
  while (std::fgets(Line, sizeof Line, En.Patch)) {
    const bool Starts = LineStart;
    LineStart = std::strchr(Line, '\n') != nullptr;
    std::uint32_t Address = 0;
    unsigned char Bytes[16];
    std::size_t Count = 0;
    if (!Starts || !WroteLine(Line, Address, Bytes, Count))
      continue;
    for (std::size_t I = 0; I < Count; ++I) {
      const long long A = static_cast<long long>(Address) + static_cast<long long>(I);
      const long long Pos = A - R.OffSet;
      unsigned char Now = 0;
      if (Pos < 0 || Pos >= R.SizeBefore || !OriginalByte(En, Pos, Now))
        continue;
      ++Wrote;
      if (Now == Bytes[I]) {
        ++Intact;
        continue;
      }
      Take(All, A);
      if (!AcceptedAt(O, FindingId::UndoStale, A))
        Take(Standing, A);
      // --undo-only-intact: the later patch's byte stays.
      if (O.UndoOnlyIntact && !OverlayPut(En, Pos, Now)) {
        Append(R.Usage, "tesvarn-check: --undo-only-intact: the check keeps fewer of the written "
                        "bytes than the undo takes");
        return;
      }
    }
  }
  if (Wrote > 0 && Intact == 0) {
    Finding &F = Add(R, O, FindingId::UndoNotApplied);
    Appendf(F.Message,
            "none of the %lld bytes that this undo file's patch wrote is in the image: it is "
            "undone already, or the image is another",
            Wrote);
  } else if (All.Bytes > 0) {
    Finding &F = Add(R, O, FindingId::UndoStale);
    Close(All);
    Close(Standing);
    const RangeList &Named = Standing.Bytes > 0 ? Standing : All;
    F.Accepted = F.Accepted || Standing.Bytes == 0;
    Appendf(F.Message,
            "%lld of the %lld bytes that this undo file's patch wrote %s no longer its, at CPU "
            "addresses%s",
            Named.Bytes, Wrote, Named.Bytes == 1 ? "is" : "are", Named.Names.Data);
    AppendMore(F.Message, Named);
    if (Standing.Bytes > 0 && All.Bytes > Standing.Bytes)
      Appendf(F.Message, "; %lld more at accepted addresses", All.Bytes - Standing.Bytes);
    Append(F.Message, ": a later patch changed them, and the undo would put the bytes from before "
                      "the patch back under it");
    CheckCommand(F.Command, O, "--undo-only-intact");
    F.Resolved = O.UndoOnlyIntact;
  }
  Release(All.Names);
  Release(Standing.Names);
}

} // namespace check
} // namespace tesvarn
