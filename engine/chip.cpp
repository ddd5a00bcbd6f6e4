// The texts written here are what scripts read from tesvarn-chip: a change
// of one is a change of the command's interface. Each is whole, one format.
#include "chip.h"

#include "platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tesvarn {

using check::Appendf;

namespace {

constexpr int Equal = 0, Differs = 1, Refused = 2;
using ull = unsigned long long;
// A count or an offset for a %llu, whichever type std::uint64_t is here.
constexpr ull Wide(std::uint64_t V) { return V; }

const char Usage[] = "usage: tesvarn-chip [--fill copies|FF] CHIP image.bin chip.bin, or "
                     "tesvarn-chip --extract SIZE [--block N] chip.bin image.bin";

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
bool IsLetter(char C) { return Upper(C) >= 'A' && Upper(C) <= 'Z'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Decimal digits and nothing else, at most Max.
bool Decimal(const char *Text, std::size_t Len, std::uint64_t Max, std::uint64_t &Value) {
  if (Len == 0)
    return false;
  Value = 0;
  for (std::size_t I = 0; I < Len; ++I) {
    if (!IsDigit(Text[I]))
      return false;
    Value = Value * 10 + static_cast<unsigned>(Text[I] - '0');
    if (Value > Max)
      return false;
  }
  return true;
}

// The 27 family's sizes, by the digits after the family's and its letters:
// kilobits, 010 for the megabit chip.
struct Family {
  const char *Digits;
  std::uint64_t Bytes;
};
constexpr Family Families[] = {{"16", 2048},   {"32", 4096},   {"64", 8192},   {"128", 16384},
                               {"256", 32768}, {"512", 65536}, {"010", 131072}};

bool ChipName(const char *Text, std::uint64_t &Bytes) {
  const char *P = Text;
  // A maker's letters (W, AT), the family (27, 29), the kind's (C, SF).
  for (int N = 0; N < 3 && IsLetter(*P); ++N)
    ++P;
  if (P[0] != '2' || (P[1] != '7' && P[1] != '9'))
    return false;
  P += 2;
  for (int N = 0; N < 2 && IsLetter(*P); ++N)
    ++P;
  for (const Family &Each : Families)
    if (std::strcmp(P, Each.Digits) == 0) {
      Bytes = Each.Bytes;
      return true;
    }
  return false;
}

bool SameAs(const char *Text, const char *Word) { return std::strcmp(Text, Word) == 0; }

[[gnu::format(printf, 2, 3)]] int Refuse(ChipRun &Run, const char *Format, ...);

int Refuse(ChipRun &Run, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  check::Buffer Line;
  va_list Args;
  va_start(Args, Format);
  // The analyser takes the va_list started here for one never started.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  check::AppendV(Line, Format, Args);
  va_end(Args);
  // The names in it as a line shows them.
  check::AppendShown(Run.Out, Line.Data, Line.Len);
  check::Release(Line);
  check::Append(Run.Out, "\n");
  Flush(Run.Out);
  return Refused;
}

int RefuseLine(ChipRun &Run, const Text &Line) { return Refuse(Run, "%s", Line.Bytes); }

// Puts the new file in place, or says why it is not.
bool Place(ChipRun &Run, bool Written) {
  const int Error = PlaceNewFile(Run.Made, Written);
  if (Error == 0)
    return true;
  if (Error == EEXIST)
    Refuse(Run, "refused: %s is there already; the file written is always a new one",
           ShownName(Run.Made.Name).Bytes);
  else if (Error == EOPNOTSUPP)
    Refuse(Run,
           "cannot write %s: the file system has no hard links, nor a rename that never "
           "replaces a file; nothing written",
           ShownName(Run.Made.Name).Bytes);
  else
    Refuse(Run, "cannot write %s: %s; nothing written", ShownName(Run.Made.Name).Bytes,
           std::strerror(Error));
  return false;
}

bool ReadChip(void *Context, std::uint64_t Position, unsigned char *To, std::size_t Count) {
  return ReadAt(*static_cast<ImageFile *>(Context), Position, To, Count);
}

// Copies Count bytes of the input from Position into the new file.
bool Copy(ChipRun &Run, std::uint64_t Position, std::uint64_t Count) {
  while (Count > 0) {
    const std::size_t N =
        Count < sizeof Run.Work.A ? static_cast<std::size_t>(Count) : sizeof Run.Work.A;
    if (!ReadAt(Run.In, Position, Run.Work.A, N) ||
        std::fwrite(Run.Work.A, 1, N, Run.Made.File) != N)
      return false;
    Position += N;
    Count -= N;
  }
  return true;
}

bool Fill(ChipRun &Run, std::uint64_t Count) {
  std::memset(Run.Work.A, 0xFF, sizeof Run.Work.A);
  while (Count > 0) {
    const std::size_t N =
        Count < sizeof Run.Work.A ? static_cast<std::size_t>(Count) : sizeof Run.Work.A;
    if (std::fwrite(Run.Work.A, 1, N, Run.Made.File) != N)
      return false;
    Count -= N;
  }
  return true;
}

// The file that a run writes: never one that is there, nor standard output.
bool Make(ChipRun &Run, const char *Name) {
  if (Exists(Name)) {
    Refuse(Run, "refused: %s is there already; the file written is always a new one",
           ShownName(Name).Bytes);
    return false;
  }
  if (!OpenNewFile(Run.Made, Name)) {
    Refuse(Run, "cannot write %s: %s; nothing written", ShownName(Name).Bytes,
           std::strerror(errno));
    return false;
  }
  return true;
}

// A failure while the new file is written: a read names the input.
int Failed(ChipRun &Run, const char *InName) {
  const int ReadError = Run.In.ReadError, WriteError = errno;
  const bool Reading = std::ferror(Run.Made.File) == 0;
  PlaceNewFile(Run.Made, false);
  if (Reading) {
    Text Line;
    FormatCannotRead(Line, InName, ReadError);
    return Refuse(Run, "%s; nothing written", Line.Bytes);
  }
  return Refuse(Run, "cannot write %s: %s; nothing written", ShownName(Run.Made.Name).Bytes,
                std::strerror(WriteError));
}

int Fit(ChipRun &Run, const char *ChipText, const ChipSize &Chip, bool Copies,
        const char *ImageName, const char *ChipName) {
  const std::uint64_t Size = Run.In.Size, Bytes = Chip.Bytes;
  const Text ImageShown = ShownName(ImageName), ChipShown = ShownName(ChipName);
  if (Size == 0)
    return Refuse(Run, "refused: %s is empty", ImageShown.Bytes);
  if (Bytes < Size)
    return Refuse(Run, "refused: %s (%s) is smaller than %s (%s)", ChipText, WordsOf(Chip).Text,
                  ImageShown.Bytes, WordsOf(Size).Text);
  if (Copies && Bytes % Size != 0)
    return Refuse(Run,
                  "refused: %s (%s) is not a whole number of copies of %s (%s); --fill FF puts "
                  "the image at the chip's end and FF below it",
                  ChipText, WordsOf(Chip).Text, ImageShown.Bytes, WordsOf(Size).Text);
  if (!Make(Run, ChipName))
    return Refused;
  const std::uint64_t Below = Bytes - Size;
  bool Written = true;
  if (!Copies)
    Written = Fill(Run, Below);
  for (std::uint64_t At = 0; Copies && Written && At < Below; At += Size)
    Written = Copy(Run, 0, Size);
  if (!(Written && Copy(Run, 0, Size)))
    return Failed(Run, ImageName);
  if (!Place(Run, true))
    return Refused;
  Appendf(Run.Out, "%s: %s\n", ChipText, WordsOf(Chip).Text);
  Appendf(Run.Out, "%s: %s\n", ImageShown.Bytes, WordsOf(Size).Text);
  const std::uint64_t Count = Below / Size;
  if (!Copies && Below > 0)
    Appendf(Run.Out, "  0x%04llX-0x%04llX  FF\n", 0ull, Wide(Below - 1));
  else if (Count > 16)
    Appendf(Run.Out, "  0x%04llX-0x%04llX  copies 1-%llu of %s, one every 0x%04llX bytes\n", 0ull,
            Wide(Below - 1), Wide(Count), ImageShown.Bytes, Wide(Size));
  else
    for (std::uint64_t N = 0; N < Count; ++N)
      Appendf(Run.Out, "  0x%04llX-0x%04llX  copy %llu of %s\n", Wide(N * Size),
              Wide(N * Size + Size - 1), Wide(N + 1), ImageShown.Bytes);
  Appendf(Run.Out, "  0x%04llX-0x%04llX  %s, at the chip's end, where the ECM reads it\n",
          Wide(Below), Wide(Bytes - 1), ImageShown.Bytes);
  Appendf(Run.Out, "Wrote %s: %s.\n", ChipShown.Bytes, WordsOf(Bytes).Text);
  Flush(Run.Out);
  return Equal;
}

int Extract(ChipRun &Run, const char *SizeText, const ChipSize &Block, bool BlockGiven,
            std::uint64_t Number, const char *ChipName, const char *ImageName) {
  const std::uint64_t Size = Block.Bytes, ChipBytes = Run.In.Size;
  const Text ImageShown = ShownName(ImageName), ChipShown = ShownName(ChipName);
  if (ChipBytes < Size)
    return Refuse(Run, "refused: %s (%s) is smaller than a block of %s (%s)", ChipShown.Bytes,
                  WordsOf(ChipBytes).Text, SizeText, WordsOf(Block).Text);
  if (ChipBytes % Size != 0)
    return Refuse(Run, "refused: %s (%s) is not a whole number of blocks of %s (%s)",
                  ChipShown.Bytes, WordsOf(ChipBytes).Text, SizeText, WordsOf(Block).Text);
  const std::uint64_t Count = ChipBytes / Size;
  if (!BlockGiven)
    Number = Count - 1;
  if (Number >= Count)
    return Refuse(Run, "refused: block %llu is past the chip's end: %s holds blocks 0 to %llu",
                  Wide(Number), ChipShown.Bytes, Wide(Count - 1));
  if (!Make(Run, ImageName))
    return Refused;
  if (!Copy(Run, Number * Size, Size))
    return Failed(Run, ChipName);
  Appendf(Run.Out, "%s: %s\n", SizeText, WordsOf(Block).Text);
  Appendf(Run.Out, "%s: %s: %llu block%s of %s\n", ChipShown.Bytes, WordsOf(ChipBytes).Text,
          Wide(Count), Count == 1 ? "" : "s", SizeText);
  std::uint64_t Differ = 0;
  for (std::uint64_t N = 0; N < Count; ++N) {
    if (N == Number)
      continue;
    const diff::Reader Chip{&Run.In, ReadChip};
    const std::int64_t At =
        diff::FirstDifference(Chip, Number * Size, Chip, N * Size, Size, Run.Work);
    if (At < 0) {
      PlaceNewFile(Run.Made, false);
      Text Line;
      FormatCannotRead(Line, ChipName, Run.In.ReadError);
      return Refuse(Run, "%s; nothing written", Line.Bytes);
    }
    if (static_cast<std::uint64_t>(At) == Size)
      continue;
    ++Differ;
    Appendf(Run.Out, "  block %llu, 0x%04llX-0x%04llX: differs, first at chip offset 0x%04llX\n",
            Wide(N), Wide(N * Size), Wide(N * Size + Size - 1),
            Wide(N * Size + static_cast<std::uint64_t>(At)));
    if (Run.Out.Len >= ReadBlock)
      Flush(Run.Out);
  }
  if (!Place(Run, true))
    return Refused;
  Appendf(Run.Out, "Wrote %s: block %llu, chip offsets 0x%04llX-0x%04llX.\n", ImageShown.Bytes,
          Wide(Number), Wide(Number * Size), Wide(Number * Size + Size - 1));
  if (Differ == 0)
    Appendf(Run.Out, "Every block is equal to block %llu.\n", Wide(Number));
  else
    Appendf(Run.Out,
            "%llu of %llu other blocks differ from block %llu: a chip of several images, or a bad "
            "read.\n",
            Wide(Differ), Wide(Count - 1), Wide(Number));
  Flush(Run.Out);
  return Differ == 0 ? Equal : Differs;
}

} // namespace

void WriteChipNames(check::Buffer &Out) {
  for (const Family &Each : Families)
    check::Appendf(Out, "27C%s %llu\n", Each.Digits, Wide(Each.Bytes));
}

bool ParseChipSize(const char *Text, ChipSize &Size) {
  std::size_t Digits = 0;
  while (IsDigit(Text[Digits]))
    ++Digits;
  const char *Unit = Text + Digits;
  std::uint64_t N = 0;
  // At most 1 TiB, so that no size overflows.
  const bool Number = Decimal(Text, Digits, std::uint64_t{1} << 30, N) && N > 0;
  if (Number && (SameAs(Unit, "K") || SameAs(Unit, "KiB"))) {
    Size = {N * 1024, SizeGiven::KiB};
    return true;
  }
  if (Number && (SameAs(Unit, "Kbit") || SameAs(Unit, "kbit"))) {
    Size = {N * 128, SizeGiven::Kbit};
    return true;
  }
  std::uint64_t Bytes = 0;
  if (!ChipName(Text, Bytes))
    return false;
  Size = {Bytes, SizeGiven::Chip};
  return true;
}

SizeWords WordsOf(std::uint64_t Bytes) {
  ChipSize Plain;
  Plain.Bytes = Bytes;
  Plain.How = SizeGiven::KiB;
  return WordsOf(Plain);
}

SizeWords WordsOf(const ChipSize &Size) {
  SizeWords W = {};
  const auto B = Wide(Size.Bytes);
  const bool Bits = Size.How != SizeGiven::KiB;
  if (B % 1024 == 0 && Bits)
    std::snprintf(W.Text, sizeof W.Text, "%llu Kbit, %llu bytes, %llu KiB", B / 128, B, B / 1024);
  else if (B % 1024 == 0)
    std::snprintf(W.Text, sizeof W.Text, "%llu bytes, %llu KiB", B, B / 1024);
  else if (Bits)
    std::snprintf(W.Text, sizeof W.Text, "%llu Kbit, %llu bytes, %llu.%02llu KiB", B / 128, B,
                  B / 1024, B % 1024 * 100 / 1024);
  else
    std::snprintf(W.Text, sizeof W.Text, "%llu byte%s, %llu.%02llu KiB", B, B == 1 ? "" : "s",
                  B / 1024, B % 1024 * 100 / 1024);
  return W;
}

int RunChip(ChipRun &Run, int argc, char *argv[]) {
  const char *FillText = nullptr, *ExtractText = nullptr, *BlockText = nullptr;
  int First = 1;
  for (; First < argc; ++First) {
    const char *A = argv[First];
    if (SameAs(A, "--")) {
      ++First;
      break;
    }
    if (A[0] != '-' || A[1] == '\0')
      break;
    const char **Value = SameAs(A, "--fill")      ? &FillText
                         : SameAs(A, "--extract") ? &ExtractText
                         : SameAs(A, "--block")   ? &BlockText
                                                  : nullptr;
    if (!Value)
      return Refuse(Run, "unknown option '%s'; %s", A, Usage);
    if (First + 1 >= argc)
      return Refuse(Run, "%s takes a value; %s", A, Usage);
    *Value = argv[++First];
  }
  const int Given = argc - First;
  char **Args = argv + First;
  const bool Extracting = ExtractText != nullptr;
  // Standard output on either file: nothing could be printed, a refusal
  // included, without writing into it.
  for (int I = Extracting ? 0 : 1; I < Given && I < 3; ++I)
    if (OutputOnName(Args[I]))
      return Refused;

  const int Wanted = Extracting ? 2 : 3;
  if (Extracting && FillText)
    return Refuse(Run, "--fill goes with fitting, not --extract; %s", Usage);
  if (!Extracting && BlockText)
    return Refuse(Run, "--block goes with --extract; %s", Usage);
  if (Given < Wanted) {
    const char *Names[] = {"CHIP", "image.bin", "chip.bin"};
    const char *ExtractNames[] = {"chip.bin", "image.bin"};
    return Refuse(Run, "missing %s; %s", Extracting ? ExtractNames[Given] : Names[Given], Usage);
  }
  if (Given > Wanted)
    return Refuse(Run, "too many arguments, from '%s'; %s", Args[Wanted], Usage);
  bool Copies = true;
  if (FillText && !SameAs(FillText, "copies") && !SameAs(FillText, "FF"))
    return Refuse(Run, "--fill takes copies or FF, not '%s'; %s", FillText, Usage);
  if (FillText)
    Copies = SameAs(FillText, "copies");
  std::uint64_t Number = 0;
  if (BlockText && !Decimal(BlockText, std::strlen(BlockText), std::uint64_t{1} << 40, Number))
    return Refuse(Run, "--block takes a block's number, 0 for the chip's first, not '%s'; %s",
                  BlockText, Usage);
  const char *SizeText = Extracting ? ExtractText : Args[0];
  ChipSize Size;
  if (!ParseChipSize(SizeText, Size))
    return Refuse(Run,
                  "'%s' is not a chip or a size; the chips are 2716, 2732, 2764, 27128, 27256, "
                  "27512 and 27010, also as 27C256 and the flash chips by their digits "
                  "(27SF512, W27C512, AT29C256); a size is written 32K, 32KiB, 256Kbit or "
                  "256kbit",
                  SizeText);
  const char *InName = Extracting ? Args[0] : Args[1];
  const char *OutName = Extracting ? Args[1] : Args[2];
  Text Line;
  if (!OpenInput(Run.In, InName, Extracting ? "the chip read" : "the image", Run.MendedStreams,
                 Line))
    return RefuseLine(Run, Line);
  int Error = 0;
  const int Status =
      Extracting ? Extract(Run, SizeText, Size, BlockText != nullptr, Number, InName, OutName)
                 : Fit(Run, SizeText, Size, Copies, InName, OutName);
  CloseImage(Run.In, Error);
  return Status;
}

} // namespace tesvarn
