// The engine's storage: a run of bytes and a list of plain values, each
// growing as it is written to. Plain storage from malloc, so that the
// engine needs no C++ runtime.
#ifndef TESVARN_STORAGE_H
#define TESVARN_STORAGE_H

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace tesvarn {
namespace check {

// Messages, the tool's output, the writers' results.
struct Buffer {
  char *Data = nullptr;
  std::size_t Len = 0;
  std::size_t Cap = 0;
};
void Append(Buffer &T, const char *Bytes, std::size_t Len);
void Append(Buffer &T, const char *String);
// mingw checks printf formats as Microsoft's unless told they are the C
// library's, which the engine's build uses there (%zu, %lld).
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#else
[[gnu::format(printf, 2, 3)]]
#endif
void Appendf(Buffer &T, const char *Format, ...);
void AppendV(Buffer &T, const char *Format, std::va_list Args);
void Release(Buffer &T);

// Bytes as every line of the tools shows them, a file name's among them:
// whole, each byte that is not printable ASCII as \xHH, so that a name
// cannot end the line, start another or reach the terminal as a control
// sequence. Showing a shown text again changes nothing. (JSON keeps a
// name's bytes instead: json.h.)
void AppendShown(Buffer &T, const char *Bytes, std::size_t Len);

// Items are moved byte for byte when the list grows, and never destroyed.
template <typename T> struct List {
  static_assert(std::is_trivially_copyable<T>::value, "List<T> copies its items with memcpy");
  T *Items = nullptr;
  std::size_t Count = 0;
  std::size_t Cap = 0;
  T &Push(const T &Item) {
    if (Count == Cap) {
      const std::size_t NewCap = Cap ? 2 * Cap : 8;
      void *Grown = std::realloc(static_cast<void *>(Items), NewCap * sizeof(T));
      if (!Grown)
        std::abort(); // a few records' worth of memory: nothing sensible is left to do
      Items = static_cast<T *>(Grown);
      Cap = NewCap;
    }
    std::memcpy(static_cast<void *>(Items + Count), &Item, sizeof(T));
    return Items[Count++];
  }
  void Release() {
    std::free(static_cast<void *>(Items));
    Items = nullptr;
    Count = Cap = 0;
  }
};

} // namespace check
} // namespace tesvarn

#endif
