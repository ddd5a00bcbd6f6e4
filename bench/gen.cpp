// Writes the benchmark inputs into a folder, the same bytes on every run:
//   image.bin    a 32 KiB image to patch
//   typical.s19  a typical patch: 10 records, 262 data bytes
//   full.s19     the whole 32 KiB at 8000-FFFF in 1,024 records of 32 bytes
//   big.s19      full.s19's records repeated 1,285 times (about 100 MB)
// All with S0 and S9 records and CR LF line ends.
#include "s19line.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::uint32_t Seed = 2026;
std::uint8_t NextByte() {
  Seed = Seed * 1664525u + 1013904223u;
  return static_cast<std::uint8_t>(Seed >> 24);
}

std::string Header() {
  const std::uint8_t Name[] = {'b', 'e', 'n', 'c', 'h'};
  return S19Line('0', 0, Name, sizeof Name);
}

bool Write(const std::string &Path, const std::string &Bytes, int Times = 1,
           const std::string &Tail = "") {
  std::FILE *F = std::fopen(Path.c_str(), "wb");
  if (!F)
    return false;
  for (int I = 0; I < Times; ++I)
    std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fwrite(Tail.data(), 1, Tail.size(), F);
  return std::fclose(F) == 0;
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen FOLDER\n");
    return 2;
  }
  const std::string Dir = std::string(argv[1]) + "/";
  const std::string End = S19Line('9', 0, nullptr, 0);

  static std::uint8_t Image[0x8000];
  for (std::uint8_t &B : Image)
    B = NextByte();

  std::string Full;
  for (unsigned A = 0; A < 0x8000; A += 32)
    Full += S19Line('1', 0x8000 + A, Image + A, 32);

  std::string Typical = Header();
  const unsigned Sizes[] = {32, 32, 32, 32, 32, 32, 32, 32, 4, 2};
  unsigned Address = 0x8100;
  for (unsigned N : Sizes) {
    std::uint8_t Data[32];
    for (unsigned I = 0; I < N; ++I)
      Data[I] = NextByte();
    Typical += S19Line('1', Address, Data, N);
    Address += 0x230;
  }

  // The image to patch differs from the one the records carry everywhere.
  for (std::uint8_t &B : Image)
    B = static_cast<std::uint8_t>(~B);
  const bool Ok = Write(Dir + "image.bin", std::string(Image, Image + sizeof Image)) &&
                  Write(Dir + "typical.s19", Typical + End) &&
                  Write(Dir + "full.s19", Header() + Full + End) &&
                  Write(Dir + "big.s19", Header() + Full, 1285, End);
  if (!Ok)
    std::perror(argv[1]);
  return Ok ? 0 : 1;
}
