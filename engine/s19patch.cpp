#include "s19patch.h"

#include <cstring>

namespace tesvarn {

namespace {

// One record: its count covers the address, the data and the checksum, the
// ones' complement of the low byte of the sum of count, address and data.
void PutRecord(std::FILE *File, unsigned Type, unsigned Address, const unsigned char *Data,
               std::size_t Len) {
  static const char Hex[] = "0123456789ABCDEF";
  char Line[2 + 2 + 4 + 2 * 252 + 2 + 2];
  const auto Count = static_cast<unsigned>(Len + 3);
  const unsigned Sum = Count + (Address >> 8) + (Address & 0xFF);
  std::snprintf(Line, sizeof Line, "S%u%02X%04X", Type, Count, Address);
  std::size_t At = 8;
  unsigned All = Sum;
  for (std::size_t I = 0; I < Len; ++I) {
    All += Data[I];
    Line[At++] = Hex[Data[I] >> 4];
    Line[At++] = Hex[Data[I] & 0xF];
  }
  const unsigned Check = 0xFF - (All & 0xFF);
  Line[At++] = Hex[Check >> 4];
  Line[At++] = Hex[Check & 0xF];
  Line[At++] = '\n';
  std::fwrite(Line, 1, At, File);
}

void EndRecord(Patch &P) {
  if (P.Len == 0)
    return;
  PutRecord(P.File, 1, static_cast<unsigned>(P.Start + P.OffSet), P.Data, P.Len);
  ++P.Records;
  P.Len = 0;
}

} // namespace

void StartPatch(Patch &P, const char *AName, const char *BName) {
  // An ordinary header: a line of a few dozen characters, whatever the
  // names' lengths.
  char Names[64];
  const int Len = std::snprintf(Names, sizeof Names, "%s %s", AName, BName);
  const std::size_t N = Len < 0 ? 0
                        : static_cast<std::size_t>(Len) < sizeof Names
                            ? static_cast<std::size_t>(Len)
                            : sizeof Names - 1;
  PutRecord(P.File, 0, 0, reinterpret_cast<const unsigned char *>(Names), N);
}

void PatchBytes(Patch &P, std::uint64_t Offset, const unsigned char *Bytes, std::size_t Count) {
  for (std::size_t I = 0; I < Count && !P.PastEnd; ++I) {
    const std::uint64_t At = Offset + I;
    if (At + P.OffSet > 0xFFFF) {
      P.PastEnd = true;
      P.PastAt = At;
      return;
    }
    if (P.Len == RecordData || (P.Len > 0 && At != P.Start + P.Len))
      EndRecord(P);
    if (P.Len == 0)
      P.Start = At;
    P.Data[P.Len++] = Bytes[I];
  }
}

void EndPatch(Patch &P) {
  EndRecord(P);
  PutRecord(P.File, 9, 0, nullptr, 0);
}

} // namespace tesvarn
