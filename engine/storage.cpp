// The engine's storage, grown by doubling: a report's texts are a few
// hundred bytes each, and are written once.
#include "storage.h"

#include <cstdio>

namespace tesvarn {
namespace check {

void Append(Buffer &T, const char *Bytes, std::size_t Len) {
  if (T.Len + Len + 1 > T.Cap) {
    std::size_t Cap = T.Cap ? T.Cap : 64;
    while (Cap < T.Len + Len + 1)
      Cap *= 2;
    void *Grown = std::realloc(T.Data, Cap);
    if (!Grown)
      std::abort(); // a report's worth of memory: nothing sensible is left to do
    T.Data = static_cast<char *>(Grown);
    T.Cap = Cap;
  }
  if (Len > 0)
    std::memcpy(T.Data + T.Len, Bytes, Len);
  T.Len += Len;
  T.Data[T.Len] = '\0';
}

void Append(Buffer &T, const char *String) { Append(T, String, std::strlen(String)); }

void AppendV(Buffer &T, const char *Format, std::va_list Args) {
  std::va_list Again;
  va_copy(Again, Args);
  char Small[256];
  // The analyser loses track of a va_list handed to a function.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int Len = std::vsnprintf(Small, sizeof Small, Format, Args);
  if (Len < 0) {
    va_end(Again);
    return;
  }
  if (static_cast<std::size_t>(Len) < sizeof Small) {
    Append(T, Small, static_cast<std::size_t>(Len));
  } else {
    const auto Need = static_cast<std::size_t>(Len);
    char *Big = static_cast<char *>(std::malloc(Need + 1));
    if (!Big)
      std::abort();
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): copied by va_copy above
    std::vsnprintf(Big, Need + 1, Format, Again);
    Append(T, Big, Need);
    std::free(Big);
  }
  va_end(Again);
}

void Appendf(Buffer &T, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  std::va_list Args;
  va_start(Args, Format);
  AppendV(T, Format, Args);
  va_end(Args);
}

void AppendShown(Buffer &T, const char *Bytes, std::size_t Len) {
  for (std::size_t I = 0; I < Len; ++I) {
    const auto C = static_cast<unsigned char>(Bytes[I]);
    if (C >= 0x20 && C < 0x7F)
      Append(T, Bytes + I, 1);
    else
      Appendf(T, "\\x%02X", C);
  }
}

void Release(Buffer &T) {
  std::free(T.Data);
  T = Buffer();
}

} // namespace check
} // namespace tesvarn
