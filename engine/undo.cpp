// The undo file: S1 records of the bytes the patch overwrites, as they were
// before the whole patch, at the addresses that reach them with the same
// offset. Written aside and synced, then put in place only where no file is
// (link, a rename that never replaces where there are no hard links, or
// rename on Windows, which never replaces), and removed on any failure.
#include "engine.h"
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

bool PutAll(Engine &En, std::FILE *To) {
  Report &R = *En.R;
  if (std::fputs("S00600004844521B\n", To) < 0)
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

} // namespace check
} // namespace tesvarn
