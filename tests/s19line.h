// Writes S-record lines for the test and benchmark generators.
#ifndef TESVARN_TESTS_S19LINE_H
#define TESVARN_TESTS_S19LINE_H

#include <cstddef>
#include <cstdint>
#include <string>

// The record of Type ('0', '1', '9') for N bytes of Data at Address, with its
// checksum, ended by LineEnd.
inline std::string S19Line(char Type, unsigned Address, const std::uint8_t *Data, std::size_t N,
                           const char *LineEnd = "\r\n") {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Line = {'S', Type};
  unsigned Sum = 0;
  auto Byte = [&](unsigned B) {
    Line += Hex[(B >> 4) & 15];
    Line += Hex[B & 15];
    Sum += B;
  };
  Byte(static_cast<unsigned>(N) + 3);
  Byte(Address >> 8 & 0xFF);
  Byte(Address & 0xFF);
  for (std::size_t I = 0; I < N; ++I)
    Byte(Data[I]);
  Byte(~Sum & 0xFF);
  return Line + LineEnd;
}

#endif
