// The S-record patch that tesvarn-diff --s19 writes: S1 records of b's
// bytes where they differ from a's, at the CPU addresses that tesvarn puts
// them back at with the same offset, so that tesvarn on a copy of a gives
// b byte for byte.
#ifndef TESVARN_S19PATCH_H
#define TESVARN_S19PATCH_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tesvarn {

constexpr std::size_t RecordData = 32; // data bytes of an S1 record, at most

struct Patch {
  std::FILE *File = nullptr;
  std::uint64_t OffSet = 0;
  unsigned char Data[RecordData] = {};
  std::size_t Len = 0;
  std::uint64_t Start = 0; // the image offset of Data[0]
  std::uint64_t Records = 0;
  bool PastEnd = false;     // a byte to write lies past 0xFFFF: no S1 record reaches it
  std::uint64_t PastAt = 0; // the first of them, by image offset
};

// The S0 header, naming both files as its data.
void StartPatch(Patch &P, const char *AName, const char *BName);

// Bytes to write at image offsets from Offset on, in order of offset; the
// records are cut where the bytes do not follow on, and at 32 bytes.
void PatchBytes(Patch &P, std::uint64_t Offset, const unsigned char *Bytes, std::size_t Count);

// The last record, and S9.
void EndPatch(Patch &P);

} // namespace tesvarn

#endif
