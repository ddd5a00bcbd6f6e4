// Writes well-formed patch cases for the comparison with srec_cat: random
// offsets, image lengths, record lengths and addresses, overlapping records,
// gaps, records past the image's end, LF or CR LF line ends. The same seed
// gives the same cases on every machine.
//
//   usage: peer_gen SEED COUNT FOLDER   (FOLDER/N/{in.s19,img.bin,offset})
#include "s19line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::mt19937 Rng;
unsigned Below(unsigned N) { return static_cast<unsigned>(Rng() % N); }

void Write(const std::string &Path, const std::string &Bytes) {
  std::FILE *F = std::fopen(Path.c_str(), "wb");
  if (!F) {
    std::perror(Path.c_str());
    std::exit(1);
  }
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fclose(F);
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peer_gen SEED COUNT FOLDER\n");
    return 2;
  }
  Rng.seed(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
  const int Count = std::atoi(argv[2]);
  for (int N = 0; N < Count; ++N) {
    const std::string Dir = std::string(argv[3]) + "/" + std::to_string(N);
    if (std::system(("mkdir -p '" + Dir + "'").c_str()) != 0)
      return 1;
    const unsigned Offsets[] = {0, 0x8000, 0x4000, 0x100, Below(0xF000)};
    const unsigned OffSet = Offsets[Below(5)];
    const unsigned ImageLen = Below(4) == 0 ? 0 : Below(2048);
    const bool CrLf = Below(2) != 0;

    std::string Image(ImageLen, '\0');
    for (char &C : Image)
      C = static_cast<char>(Below(256));
    std::string S19 = Below(2) ? std::string("S00600004844521B") + (CrLf ? "\r\n" : "\n") : "";
    unsigned Next = OffSet + Below(64);
    const unsigned Records = 1 + Below(30);
    for (unsigned R = 0; R < Records; ++R) {
      std::vector<std::uint8_t> Data(1 + Below(Below(8) == 0 ? 252 : 40));
      for (std::uint8_t &B : Data)
        B = static_cast<std::uint8_t>(Below(256));
      unsigned Address;
      switch (Below(4)) {
      case 0: // anywhere in or just past the image
        Address = OffSet + Below(ImageLen + 600);
        break;
      case 1: // overlapping what came before
        Address = Next > OffSet + 16 ? Next - 1 - Below(16) : OffSet;
        break;
      default: // right after the last record, or after a gap
        Address = Next + (Below(3) == 0 ? Below(100) : 0);
      }
      if (Address + Data.size() > 0x10000)
        Address = static_cast<unsigned>(0x10000 - Data.size());
      if (Address < OffSet)
        continue;
      S19 += S19Line('1', Address, Data.data(), Data.size(), CrLf ? "\r\n" : "\n");
      Next = Address + static_cast<unsigned>(Data.size());
    }
    S19 += std::string("S9030000FC") + (CrLf ? "\r\n" : "\n");
    char Off[16];
    std::snprintf(Off, sizeof Off, "0x%X", OffSet);
    Write(Dir + "/in.s19", S19);
    Write(Dir + "/img.bin", Image);
    Write(Dir + "/offset", Off);
  }
  return 0;
}
