#include "json.h"

#include "storage.h"

#include <cstdio>

namespace tesvarn {

namespace {

// The length of the valid UTF-8 sequence at Bytes, or 0.
std::size_t Utf8Length(const unsigned char *Bytes, std::size_t Left) {
  const unsigned char C = Bytes[0];
  if (C < 0x80)
    return 1;
  std::size_t Len = 0;
  unsigned char Low = 0x80, High = 0xBF;
  if (C >= 0xC2 && C <= 0xDF)
    Len = 2;
  else if (C >= 0xE0 && C <= 0xEF) {
    Len = 3;
    Low = C == 0xE0 ? 0xA0 : 0x80;
    High = C == 0xED ? 0x9F : 0xBF;
  } else if (C >= 0xF0 && C <= 0xF4) {
    Len = 4;
    Low = C == 0xF0 ? 0x90 : 0x80;
    High = C == 0xF4 ? 0x8F : 0xBF;
  } else
    return 0;
  if (Left < Len || Bytes[1] < Low || Bytes[1] > High)
    return 0;
  for (std::size_t I = 2; I < Len; ++I)
    if (Bytes[I] < 0x80 || Bytes[I] > 0xBF)
      return 0;
  return Len;
}

void PutInBuffer(void *Sink, const char *Bytes, std::size_t Len) {
  check::Append(*static_cast<check::Buffer *>(Sink), Bytes, Len);
}

void Escape(JsonPut Put, void *Sink, const char *Format, unsigned char C) {
  char Esc[8];
  const int Len = std::snprintf(Esc, sizeof Esc, Format, C);
  Put(Sink, Esc, static_cast<std::size_t>(Len));
}

} // namespace

void WriteJsonString(JsonPut Put, void *Sink, const char *Data, std::size_t Len) {
  const auto *B = reinterpret_cast<const unsigned char *>(Data);
  Put(Sink, "\"", 1);
  for (std::size_t I = 0; I < Len;) {
    const unsigned char C = B[I];
    const std::size_t N = Utf8Length(B + I, Len - I);
    if (N == 0) {
      Escape(Put, Sink, "\\udc%02x", C);
      ++I;
      continue;
    }
    if (C == '"' || C == '\\') {
      const char Esc[2] = {'\\', static_cast<char>(C)};
      Put(Sink, Esc, 2);
    } else if (C == '\n') {
      Put(Sink, "\\n", 2);
    } else if (C == '\r') {
      Put(Sink, "\\r", 2);
    } else if (C == '\t') {
      Put(Sink, "\\t", 2);
    } else if (C < 0x20 || C == 0x7F) {
      Escape(Put, Sink, "\\u%04x", C);
    } else {
      Put(Sink, Data + I, N);
    }
    I += N;
  }
  Put(Sink, "\"", 1);
}

void AppendJsonString(check::Buffer &Out, const char *Data, std::size_t Len) {
  WriteJsonString(PutInBuffer, &Out, Data, Len);
}

} // namespace tesvarn
