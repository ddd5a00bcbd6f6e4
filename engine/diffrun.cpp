// The texts written here are what scripts read from tesvarn-diff: a change
// of one is a change of the command's interface. Each is whole, one format.
#include "diffrun.h"

#include "hex.h"
#include "json.h"
#include "platform.h"
#include "s19patch.h"
#include "sumtext.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tesvarn {

using check::Append;
using check::Appendf;

namespace {

constexpr int Same = 0, Differ = 1, Refused = 2;
using ull = unsigned long long;
// A count or an offset for a %llu, whichever type std::uint64_t is here.
constexpr ull Wide(std::uint64_t V) { return V; }

const char Usage[] = "usage: tesvarn-diff [--json] [--all] [--s19 FILE] a.bin b.bin 0xOffSet";

bool SameAs(const char *Text, const char *Word) { return std::strcmp(Text, Word) == 0; }

bool ReadFile(void *Context, std::uint64_t Position, unsigned char *To, std::size_t Count) {
  return ReadAt(*static_cast<ImageFile *>(Context), Position, To, Count);
}
diff::Reader ReaderOf(ImageFile &File) { return {&File, ReadFile}; }

// A line that ends the run: as it is, or as {"error": ...}.
int Refuse(DiffRun &Run, bool Json, const Text &Line) {
  Text Out;
  FormatError(Out, Json, Line);
  Append(Run.Out, Out.Bytes, Out.Len);
  Flush(Run.Out);
  return Refused;
}

[[gnu::format(printf, 3, 4)]] int Refusef(DiffRun &Run, bool Json, const char *Format, ...);
int Refusef(DiffRun &Run, bool Json, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  Text Line;
  va_list Args;
  va_start(Args, Format);
  // The analyser takes the va_list started here for one never started.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  sumtext::SayV(Line, Format, Args);
  va_end(Args);
  return Refuse(Run, Json, Line);
}

void JsonString(check::Buffer &Out, const char *S) { AppendJsonString(Out, S, std::strlen(S)); }

// The report, written as the ranges are found.
struct Report {
  DiffRun *Run;
  bool Json;
  bool All;
  std::uint64_t OffSet;
  diff::Reader A, B;
  std::uint64_t ABase, BBase; // where the stretch compared starts in each file
  bool Any = false;           // a range was written
  Patch *ThePatch = nullptr;
};

// Every byte of a side's range, read again piece by piece.
void AppendAll(Report &Rep, const diff::Reader &Side, std::uint64_t At, std::uint64_t Count) {
  unsigned char Piece[256];
  check::Buffer &Out = Rep.Run->Out;
  while (Count > 0) {
    const std::size_t N = Count < sizeof Piece ? static_cast<std::size_t>(Count) : sizeof Piece;
    if (!Side.Read(Side.Context, At, Piece, N))
      return;
    if (Rep.Json)
      diff::AppendDigits(Out, Piece, N);
    else
      diff::AppendHex(Out, Piece, N);
    if (Out.Len >= ReadBlock)
      Flush(Out);
    At += N;
    Count -= N;
  }
}

void OnRange(void *Context, const diff::Range &R) {
  auto &Rep = *static_cast<Report *>(Context);
  check::Buffer &Out = Rep.Run->Out;
  const std::uint64_t Count = R.Last - R.First + 1;
  const bool Whole = Rep.All && Count > diff::Shown;
  const std::size_t N = Count < diff::Shown ? static_cast<std::size_t>(Count) : diff::Shown;
  if (Rep.Json) {
    Append(Out, Rep.Any ? ",{" : "{");
    diff::AppendPlace(Out, R.First, R.Last, Rep.OffSet);
    Append(Out, ",\"a\":\"");
    if (Whole)
      AppendAll(Rep, Rep.A, Rep.ABase + R.First, Count);
    else
      diff::AppendDigits(Out, R.A, N);
    Append(Out, "\",\"b\":\"");
    if (Whole)
      AppendAll(Rep, Rep.B, Rep.BBase + R.First, Count);
    else
      diff::AppendDigits(Out, R.B, N);
    Appendf(Out, "\",\"cut\":%s}", !Rep.All && Count > diff::Shown ? "true" : "false");
  } else {
    if (!Rep.Any)
      Appendf(Out, "Differ (CPU addresses, image offsets):\n");
    diff::AppendRange(Out, R, Rep.OffSet);
    if (Whole) {
      Append(Out, "    a:");
      AppendAll(Rep, Rep.A, Rep.ABase + R.First, Count);
      Append(Out, "\n    b:");
      AppendAll(Rep, Rep.B, Rep.BBase + R.First, Count);
      Append(Out, "\n");
    } else {
      diff::AppendBytes(Out, "a", R.A, N, Count > N);
      diff::AppendBytes(Out, "b", R.B, N, Count > N);
    }
  }
  Rep.Any = true;
  if (Out.Len >= ReadBlock)
    Flush(Out);
}

void OnBytes(void *Context, std::uint64_t Offset, const unsigned char * /*A*/,
             const unsigned char *B, std::size_t Count) {
  auto &Rep = *static_cast<Report *>(Context);
  if (Rep.ThePatch)
    PatchBytes(*Rep.ThePatch, Offset, B, Count);
}

void Side(check::Buffer &Out, bool Json, const char *Label, const ImageFile &File) {
  if (Json) {
    Appendf(Out, "\"%s\":{\"name\":", Label);
    JsonString(Out, File.Name);
    Appendf(Out, ",\"size\":%llu},", Wide(File.Size));
  } else {
    Appendf(Out, "%s: %s, %s\n", Label, ShownName(File.Name).Bytes, WordsOf(File.Size).Text);
  }
}

} // namespace

int RunDiff(DiffRun &Run, int argc, char *argv[]) {
  bool Json = false, All = false;
  const char *PatchName = nullptr, *Unknown = nullptr;
  int First = 1;
  for (; First < argc; ++First) {
    const char *A = argv[First];
    if (SameAs(A, "--")) {
      ++First;
      break;
    }
    if (A[0] != '-' || A[1] == '\0')
      break;
    if (SameAs(A, "--json"))
      Json = true;
    else if (SameAs(A, "--all"))
      All = true;
    else if (SameAs(A, "--s19") && First + 1 < argc)
      PatchName = argv[++First];
    else if (!Unknown)
      Unknown = A;
  }
  const int Given = argc - First;
  char **Args = argv + First;
  // Standard output on a file: nothing could be printed, a refusal
  // included, without writing into it.
  for (int I = 0; I < Given && I < 2; ++I)
    if (OutputOnName(Args[I]))
      return Refused;
  if (PatchName && OutputOnName(PatchName))
    return Refused;
  if (Unknown && SameAs(Unknown, "--s19"))
    return Refusef(Run, Json, "--s19 takes a file's name; %s", Usage);
  if (Unknown)
    return Refusef(Run, Json, "unknown option '%s'; %s", Unknown, Usage);
  if (Given < 3) {
    const char *Missing[] = {"a.bin", "b.bin", "0xOffSet"};
    return Refusef(Run, Json, "missing %s; %s", Missing[Given], Usage);
  }
  if (Given > 3)
    return Refusef(Run, Json, "too many arguments, from '%s'; %s", Args[3], Usage);
  // The offset that the comparison and the patch go by: strict hex, never
  // tesvarn's lenient reading, so that a mistyped offset compares nothing.
  std::uint32_t OffSet = 0;
  if (ReadHex(Args[2], std::strlen(Args[2]), OffSet) != HexRead::Number)
    return Refusef(Run, Json,
                   "'%s' is not an offset: hex digits with an optional 0x, at most 0xFFFFFFFF",
                   Args[2]);
  Text Line;
  if (!OpenInput(Run.A, Args[0], "the first file compared", Run.MendedStreams, Line) ||
      !OpenInput(Run.B, Args[1], "the second file compared", Run.MendedStreams, Line))
    return Refuse(Run, Json, Line);
  const std::uint64_t ASize = Run.A.Size, BSize = Run.B.Size;
  const unsigned Factor = ASize != BSize ? diff::BlockFactor(ASize, BSize) : 0;
  const bool BLarger = BSize > ASize;
  const char *SmallLabel = BLarger ? "a" : "b", *LargeLabel = BLarger ? "b" : "a";

  Patch ThePatch;
  if (PatchName) {
    if (Factor)
      return Refusef(Run, Json,
                     "refused: --s19 %s: %s is a chip read of %u blocks of %s's size, not an "
                     "image that a patch makes; nothing written",
                     PatchName, BLarger ? Run.B.Name : Run.A.Name, Factor,
                     BLarger ? Run.A.Name : Run.B.Name);
    if (BSize < ASize)
      return Refusef(Run, Json,
                     "refused: --s19 %s: %s is shorter than %s, and tesvarn never makes an image "
                     "shorter; nothing written",
                     PatchName, Run.B.Name, Run.A.Name);
    if (Exists(PatchName))
      return Refusef(Run, Json,
                     "refused: --s19 %s is there already; the file written is always a new one",
                     PatchName);
    if (!OpenNewFile(Run.Made, PatchName))
      return Refusef(Run, Json, "cannot write %s: %s; nothing written", PatchName,
                     std::strerror(errno));
    ThePatch.File = Run.Made.File;
    ThePatch.OffSet = OffSet;
    StartPatch(ThePatch, Run.A.Name, Run.B.Name);
  }

  check::Buffer &Out = Run.Out;
  if (Json)
    Append(Out, "{");
  // A chip read's line goes first where it is a, with its blocks under it.
  if (Json || !Factor || BLarger)
    Side(Out, Json, "a", Run.A);
  if (Json) {
    Side(Out, Json, "b", Run.B);
    Appendf(Out, "\"offset\":%llu,\"blocks\":", Wide(OffSet));
  } else if (!Factor) {
    Side(Out, Json, "b", Run.B);
  }
  Report Rep{&Run, Json, All, OffSet, ReaderOf(Run.A), ReaderOf(Run.B), 0, 0};
  Rep.ThePatch = PatchName ? &ThePatch : nullptr;
  std::uint64_t Count = ASize < BSize ? ASize : BSize;
  if (Factor) {
    ImageFile &Small = BLarger ? Run.A : Run.B;
    const std::uint64_t Block = Small.Size, Last = Factor - 1;
    const ImageFile &Large = BLarger ? Run.B : Run.A;
    if (Json)
      Appendf(Out, "{\"in\":\"%s\",\"count\":%u,\"compared\":%llu,\"others\":[", LargeLabel, Factor,
              Wide(Last));
    else
      Appendf(Out,
              "%s: %s, %s: a chip read of %u blocks; %s is compared with block %llu, at its end, "
              "%s offsets 0x%04llX-0x%04llX\n",
              LargeLabel, ShownName(Large.Name).Bytes, WordsOf(Large.Size).Text, Factor, SmallLabel,
              Wide(Last), LargeLabel, Wide(Last * Block), Wide(Large.Size - 1));
    const diff::Reader SmallReader = ReaderOf(Small);
    const diff::Reader LargeReader = BLarger ? Rep.B : Rep.A;
    for (std::uint64_t N = 0; N < Last; ++N) {
      const std::int64_t At =
          diff::FirstDifference(SmallReader, 0, LargeReader, N * Block, Block, Run.Work);
      if (At < 0) {
        FormatCannotRead(Line, Large.Name, Large.ReadError);
        return Refuse(Run, Json, Line);
      }
      const bool Equal = static_cast<std::uint64_t>(At) == Block;
      if (Json)
        Appendf(Out, "%s{\"block\":%llu,\"equal\":%s,\"first\":", N ? "," : "", Wide(N),
                Equal ? "true" : "false");
      if (Json && Equal)
        Append(Out, "null}");
      else if (Json)
        Appendf(Out, "%llu}", Wide(N * Block + static_cast<std::uint64_t>(At)));
      else if (Equal)
        Appendf(Out, "  block %llu, %s offsets 0x%04llX-0x%04llX: equal to %s\n", Wide(N),
                LargeLabel, Wide(N * Block), Wide(N * Block + Block - 1), SmallLabel);
      else
        Appendf(Out,
                "  block %llu, %s offsets 0x%04llX-0x%04llX: differs from %s, first at %s "
                "offset 0x%04llX\n",
                Wide(N), LargeLabel, Wide(N * Block), Wide(N * Block + Block - 1), SmallLabel,
                LargeLabel, Wide(N * Block + static_cast<std::uint64_t>(At)));
    }
    if (Json)
      Append(Out, "]}");
    else if (!BLarger)
      Side(Out, Json, "b", Run.B);
    (BLarger ? Rep.BBase : Rep.ABase) = Last * Block;
    Count = Block;
  } else if (Json) {
    Append(Out, "null");
  }
  if (Json)
    Append(Out, ",\"ranges\":[");
  const diff::Sink To{&Rep, OnRange, OnBytes};
  diff::Totals Found;
  bool Read = diff::Compare(Rep.A, Rep.ABase, Rep.B, Rep.BBase, Count, Run.Work, To, Found);
  const bool SizesDiffer = !Factor && ASize != BSize;
  if (Read && SizesDiffer) {
    // What only the longer file holds: a patch writes it all, as tesvarn
    // grows an image.
    const std::uint64_t Extra = (BLarger ? BSize : ASize) - Count;
    ImageFile &Longer = BLarger ? Run.B : Run.A;
    for (std::uint64_t At = Count; Rep.ThePatch && Read && At < BSize && !ThePatch.PastEnd;) {
      const std::uint64_t Left = BSize - At;
      const std::size_t N =
          Left < diff::CompareBlock ? static_cast<std::size_t>(Left) : diff::CompareBlock;
      Read = ReadAt(Longer, At, Run.Work.B, N);
      if (Read)
        PatchBytes(ThePatch, At, Run.Work.B, N);
      At += N;
    }
    if (Json) {
      Appendf(Out, "],\"only\":{\"in\":\"%s\",", LargeLabel);
      diff::AppendPlace(Out, Count, Count + Extra - 1, OffSet);
      Append(Out, "}");
    } else {
      diff::AppendOnly(Out, LargeLabel, Count, Extra, OffSet);
    }
  } else if (Json) {
    Append(Out, "],\"only\":null");
  }
  if (!Read) {
    if (PatchName)
      PlaceNewFile(Run.Made, false);
    const ImageFile &Failed = Run.A.ReadError || !Run.B.ReadError ? Run.A : Run.B;
    FormatCannotRead(Line, Failed.Name, Failed.ReadError);
    if (!Json)
      return Refuse(Run, false, Line);
    Append(Out, ",\"error\":");
    JsonString(Out, Line.Bytes);
    Append(Out, "}\n");
    Flush(Out);
    return Refused;
  }
  if (Json)
    Appendf(Out, ",\"ranges_count\":%llu,\"bytes\":%llu,\"sizes_differ\":%s,\"equal\":%s",
            Wide(Found.Ranges), Wide(Found.Bytes), SizesDiffer ? "true" : "false",
            Found.Ranges == 0 && !SizesDiffer ? "true" : "false");
  else
    diff::AppendTotals(Out, Found, SizesDiffer);
  int Status = Found.Ranges == 0 && !SizesDiffer ? Same : Differ;
  if (PatchName) {
    int Error = 0;
    if (!ThePatch.PastEnd) {
      EndPatch(ThePatch);
      Error = PlaceNewFile(Run.Made, std::ferror(ThePatch.File) == 0);
    } else {
      PlaceNewFile(Run.Made, false);
    }
    check::Buffer Said;
    if (ThePatch.PastEnd)
      Appendf(Said,
              "refused: --s19 %s: the difference at 0x%04llX (image offset 0x%04llX) lies "
              "past 0xFFFF, where no S1 record reaches; nothing written",
              PatchName, Wide(ThePatch.PastAt + OffSet), Wide(ThePatch.PastAt));
    else if (Error == EEXIST)
      Appendf(Said, "refused: --s19 %s is there already; the file written is always a new one",
              PatchName);
    else if (Error)
      Appendf(Said, "cannot write %s: %s; nothing written", PatchName, std::strerror(Error));
    if (ThePatch.PastEnd || Error)
      Status = Refused;
    if (Json && Status == Refused) {
      Append(Out, ",\"s19\":{\"name\":");
      JsonString(Out, PatchName);
      Append(Out, ",\"error\":");
      JsonString(Out, Said.Data);
      Append(Out, "}");
    } else if (Json) {
      Append(Out, ",\"s19\":{\"name\":");
      JsonString(Out, PatchName);
      Appendf(Out, ",\"records\":%llu}", Wide(ThePatch.Records));
    } else if (Status == Refused) {
      Appendf(Out, "%s\n", ShownName(Said.Data).Bytes);
    } else {
      Appendf(Out, "Wrote %s: %llu S1 record%s.\n", ShownName(PatchName).Bytes,
              Wide(ThePatch.Records), ThePatch.Records == 1 ? "" : "s");
    }
    check::Release(Said);
  } else if (Json) {
    Append(Out, ",\"s19\":null");
  }
  if (Json)
    Append(Out, "}\n");
  Flush(Out);
  int Error = 0;
  CloseImage(Run.A, Error);
  CloseImage(Run.B, Error);
  return Status;
}

} // namespace tesvarn
