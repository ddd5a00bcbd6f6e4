// The overlay: the bytes the run writes, kept by pages of the image in a
// fixed pool with an open-addressed index, so that the check never writes
// to the image and its memory stays the same whatever the image's size.
// Each page holds the image's bytes before the run beside the written ones.
#include "engine.h"

#include <cstring>

namespace tesvarn {
namespace check {

namespace {

Page *Find(Engine &En, long long Index, bool Make) {
  Overlay &Ov = En.Written;
  std::size_t S =
      static_cast<std::size_t>(static_cast<unsigned long long>(Index) * 2654435761u) & (Slots - 1);
  for (;; S = (S + 1) & (Slots - 1)) {
    if (Ov.Slot[S] == 0)
      break;
    Page &P = Ov.Pages[Ov.Slot[S] - 1];
    if (P.Index == Index)
      return &P;
  }
  if (!Make)
    return nullptr;
  if (Ov.PagesUsed == PagePool) {
    Ov.PoolFull = true;
    return nullptr;
  }
  Page &P = Ov.Pages[Ov.PagesUsed++];
  Ov.Slot[S] = static_cast<std::uint16_t>(Ov.PagesUsed);
  P.Index = Index;
  std::memset(P.Orig, 0, sizeof P.Orig);
  std::memset(P.Written, 0, sizeof P.Written);
  const long long Start = Index * static_cast<long long>(PageBytes);
  const long long Size = En.R->SizeBefore;
  P.OrigKnown = En.ImageReadable;
  if (En.ImageReadable && Start < Size) {
    const std::size_t Want = Clip(Size - Start, PageBytes);
    if (ReadAt(En.Image, Start, P.Orig, Want) != Want)
      P.OrigKnown = false;
  }
  std::memcpy(P.Now, P.Orig, sizeof P.Now);
  return &P;
}

bool IsWritten(const Page &P, std::size_t I) { return (P.Written[I / 8] >> (I % 8) & 1u) != 0; }

} // namespace

void OverlayClear(Overlay &Ov) {
  Ov.PagesUsed = 0;
  std::memset(Ov.Slot, 0, sizeof Ov.Slot);
  Ov.PoolFull = false;
  Ov.WalkCount = Ov.WalkAt = Ov.WalkByte = 0;
}

void OverlayWrite(Engine &En, long long Position, unsigned char Byte) {
  Page *P = Find(En, Position / static_cast<long long>(PageBytes), true);
  if (!P)
    return;
  const std::size_t B = static_cast<std::size_t>(Position) % PageBytes;
  P->Now[B] = Byte;
  P->Written[B / 8] = static_cast<unsigned char>(P->Written[B / 8] | 1u << (B % 8));
}

bool OverlayPut(Engine &En, long long Position, unsigned char Byte) {
  if (!Find(En, Position / static_cast<long long>(PageBytes), true))
    return false;
  OverlayWrite(En, Position, Byte);
  return true;
}

void OverlayRestart(Engine &En) {
  Overlay &Ov = En.Written;
  Ov.WalkCount = Ov.PagesUsed;
  for (std::size_t I = 0; I < Ov.WalkCount; ++I)
    Ov.Order[I] = I;
  // Insertion sort: a few hundred pages, mostly in order already.
  for (std::size_t I = 1; I < Ov.WalkCount; ++I) {
    const std::size_t Item = Ov.Order[I];
    std::size_t J = I;
    for (; J > 0 && Ov.Pages[Ov.Order[J - 1]].Index > Ov.Pages[Item].Index; --J)
      Ov.Order[J] = Ov.Order[J - 1];
    Ov.Order[J] = Item;
  }
  Ov.WalkAt = 0;
  Ov.WalkByte = 0;
}

bool OverlayNext(Engine &En, long long &Position, unsigned char &Orig, bool &OrigKnown,
                 unsigned char &Now) {
  Overlay &Ov = En.Written;
  for (; Ov.WalkAt < Ov.WalkCount; ++Ov.WalkAt, Ov.WalkByte = 0) {
    const Page &P = Ov.Pages[Ov.Order[Ov.WalkAt]];
    for (; Ov.WalkByte < PageBytes; ++Ov.WalkByte)
      if (IsWritten(P, Ov.WalkByte)) {
        Position =
            P.Index * static_cast<long long>(PageBytes) + static_cast<long long>(Ov.WalkByte);
        Orig = P.Orig[Ov.WalkByte];
        OrigKnown = P.OrigKnown;
        Now = P.Now[Ov.WalkByte];
        ++Ov.WalkByte;
        return true;
      }
  }
  return false;
}

bool ResultAt(Engine &En, long long Position, unsigned char *To, std::size_t Count) {
  if (!En.ImageReadable)
    return false;
  std::memset(To, 0, Count);
  const long long Size = En.R->SizeBefore;
  if (Position < Size) {
    const std::size_t Want = Clip(Size - Position, Count);
    if (ReadAt(En.Image, Position, To, Want) != Want)
      return false;
  }
  const long long End = Position + static_cast<long long>(Count);
  for (long long Index = Position / static_cast<long long>(PageBytes);
       Index * static_cast<long long>(PageBytes) < End; ++Index) {
    const Page *P = Find(En, Index, false);
    if (!P)
      continue;
    for (std::size_t B = 0; B < PageBytes; ++B) {
      const long long Pos = Index * static_cast<long long>(PageBytes) + static_cast<long long>(B);
      if (Pos >= Position && Pos < End && IsWritten(*P, B))
        To[Pos - Position] = P->Now[B];
    }
  }
  return true;
}

bool OriginalAt(Engine &En, long long Position, unsigned char *To, std::size_t Count) {
  return En.ImageReadable && ReadAt(En.Image, Position, To, Count) == Count;
}

// From the page, which keeps the byte once it was read: the undo file asks
// for the bytes one at a time.
bool OriginalByte(Engine &En, long long Position, unsigned char &Byte) {
  const Page *P = Find(En, Position / static_cast<long long>(PageBytes), true);
  if (!P || !P->OrigKnown)
    return false;
  Byte = P->Orig[static_cast<std::size_t>(Position) % PageBytes];
  return true;
}

} // namespace check
} // namespace tesvarn
