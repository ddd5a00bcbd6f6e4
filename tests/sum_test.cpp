// The checksum engine against a plain model of a layout, and tesvarn-sum
// over random images and layouts.
#include "checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using tesvarn::Layout;
using tesvarn::SumFacts;
using tesvarn::Text;

struct Expected {
  const char *Text;
  std::vector<std::pair<tesvarn::ulong, tesvarn::ulong>> Sums, Skips;
  tesvarn::ulong At;
  bool LowFirst, Negate;
};

// Each accepted form, read into the ranges it names.
TEST(ParseLayout, EachForm) {
  const Expected Rows[] = {
      {"sum=8-FFFF,at=6", {{8, 0xFFFF}}, {}, 6, false, false},
      {"sum=0x2-0xFFF,at=0x0", {{2, 0xFFF}}, {}, 0, false, false},
      {"sum=5000-FFFF,skip=6000-6008,at=4FFE",
       {{0x5000, 0xFFFF}},
       {{0x6000, 0x6008}},
       0x4FFE,
       false,
       false},
      {"neg,le,at=10,sum=20-2F,sum=0-F", {{0x20, 0x2F}, {0, 0xF}}, {}, 0x10, true, true},
      {"sum=a-a,at=FFFFFFFE,skip=1-2,skip=2-3",
       {{0xA, 0xA}},
       {{1, 2}, {2, 3}},
       0xFFFFFFFE,
       false,
       false},
      {"sum=00000000000010-0X1f,at=0", {{0x10, 0x1F}}, {}, 0, false, false},
  };
  for (const Expected &Row : Rows) {
    Layout L;
    Text Why;
    ASSERT_TRUE(tesvarn::ParseLayout(Row.Text, L, Why)) << Row.Text << ": " << Why.Bytes;
    ASSERT_EQ(L.SumCount, Row.Sums.size()) << Row.Text;
    for (std::size_t I = 0; I < L.SumCount; ++I) {
      EXPECT_EQ(L.Sums[I].First, Row.Sums[I].first) << Row.Text;
      EXPECT_EQ(L.Sums[I].Last, Row.Sums[I].second) << Row.Text;
    }
    ASSERT_EQ(L.SkipCount, Row.Skips.size()) << Row.Text;
    for (std::size_t I = 0; I < L.SkipCount; ++I) {
      EXPECT_EQ(L.Skips[I].First, Row.Skips[I].first) << Row.Text;
      EXPECT_EQ(L.Skips[I].Last, Row.Skips[I].second) << Row.Text;
    }
    EXPECT_EQ(L.Word.First, Row.At) << Row.Text;
    EXPECT_EQ(L.LowFirst, Row.LowFirst) << Row.Text;
    EXPECT_EQ(L.Negate, Row.Negate) << Row.Text;
  }
}

// The bounds of a layout are the engine's own: past them a refusal, never
// a range lost.
TEST(ParseLayout, Bounds) {
  std::string Many = "at=0";
  for (int I = 0; I < 33; ++I)
    Many += ",sum=" + std::to_string(10 * I + 10) + "-" + std::to_string(10 * I + 11);
  Layout L;
  Text Why;
  EXPECT_FALSE(tesvarn::ParseLayout(Many.c_str(), L, Why));
  EXPECT_STREQ(Why.Bytes, "layout: 'sum=330-331': more than 32 sum ranges");
  const std::string Long = "sum=0-1,at=" + std::string(1020, '0');
  EXPECT_FALSE(tesvarn::ParseLayout(Long.c_str(), L, Why));
  EXPECT_STREQ(Why.Bytes, "layout: longer than 1023 characters");
  EXPECT_FALSE(tesvarn::ParseLayout("sum=0-1,at=FFFFFFFF", L, Why));
  EXPECT_STREQ(Why.Bytes,
               "layout: 'at=FFFFFFFF': the word's second byte would lie past 0xFFFFFFFF");
  // A long part is shown cut, not overrunning the line.
  const std::string Junk = "sum=0-1,at=0,x" + std::string(200, 'y');
  EXPECT_FALSE(tesvarn::ParseLayout(Junk.c_str(), L, Why));
  const std::string Shown = "'x" + std::string(59, 'y') + "...'";
  EXPECT_EQ(Why.Bytes,
            "layout: " + Shown + ": unknown key " + Shown +
                "; the keys are sum, skip, at, target, fix, bits, words, le, neg and not");
}

// A memory image that hands out at most Step bytes a view, so that every
// range crosses the edges of the blocks a file would be read in.
struct Memory {
  const std::vector<unsigned char> *Bytes;
  std::size_t Step;
};

std::ptrdiff_t ViewMemory(void *Context, std::uint64_t Position, std::size_t Max,
                          const unsigned char **Bytes) {
  const auto &M = *static_cast<Memory *>(Context);
  if (Position >= M.Bytes->size())
    return 0;
  *Bytes = M.Bytes->data() + Position;
  return static_cast<std::ptrdiff_t>(
      std::min({Max, M.Step, M.Bytes->size() - static_cast<std::size_t>(Position)}));
}

// A random layout over an image, as positions, and its text.
struct Case {
  std::vector<unsigned char> Image;
  tesvarn::ulong OffSet = 0;
  std::vector<std::pair<std::size_t, std::size_t>> Sums, Skips;
  std::size_t At = 0;
  bool LowFirst = false, Negate = false;
  std::string Text;

  bool Summed(std::size_t P) const {
    if (P == At || P == At + 1)
      return false;
    for (const auto &S : Skips)
      if (P >= S.first && P <= S.second)
        return false;
    for (const auto &S : Sums)
      if (P >= S.first && P <= S.second)
        return true;
    return false;
  }
  unsigned Stored() const {
    const unsigned First = Image[At], Second = Image[At + 1];
    return LowFirst ? Second << 8 | First : First << 8 | Second;
  }
  // The model: the word that agrees, byte by byte.
  unsigned Computed() const {
    unsigned Sum = 0;
    for (std::size_t P = 0; P < Image.size(); ++P)
      if (Summed(P))
        Sum += Image[P];
    Sum &= 0xFFFF;
    return Negate ? (0x10000 - Sum) & 0xFFFF : Sum;
  }
};

std::string Hex(std::mt19937 &Rng, std::uint64_t V) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, Rng() % 2 ? "%llX" : "%llx", static_cast<unsigned long long>(V));
  return (Rng() % 3 == 0 ? "0x" : "") + std::string(Buf);
}

Case RandomCase(std::mt19937 &Rng) {
  Case C;
  const std::size_t Size = 2 + Rng() % 700;
  C.Image.resize(Size);
  for (auto &B : C.Image)
    B = static_cast<unsigned char>(Rng() % 4 == 0 ? 0xFF : Rng());
  const tesvarn::ulong OffSets[] = {0, 0x8000, 0xC000, 0xFFFF - static_cast<tesvarn::ulong>(Size),
                                    static_cast<tesvarn::ulong>(0xFFFFFFFFu - Size - Rng() % 16)};
  C.OffSet = OffSets[Rng() % std::size(OffSets)];
  // Sum ranges that do not overlap: the sorted ends of distinct points, in
  // pairs, then given in any order.
  const std::size_t Count = 1 + Rng() % 4;
  std::vector<std::size_t> Ends;
  for (std::size_t I = 0; I < 2 * Count; ++I)
    Ends.push_back(Rng() % Size);
  std::sort(Ends.begin(), Ends.end());
  for (std::size_t I = 0; I + 1 < Ends.size(); I += 2)
    if (I == 0 || Ends[I] > Ends[I - 1])
      C.Sums.emplace_back(Ends[I], Ends[I + 1]);
  std::shuffle(C.Sums.begin(), C.Sums.end(), Rng);
  for (std::size_t I = Rng() % 4; I > 0; --I) {
    const std::size_t A = Rng() % Size, B = A + Rng() % 16;
    C.Skips.emplace_back(A, std::min(B, Size - 1));
  }
  C.At = Rng() % (Size - 1);
  C.LowFirst = Rng() % 2;
  C.Negate = Rng() % 2;

  std::vector<std::string> Parts;
  auto Range = [&](const char *Key, const std::pair<std::size_t, std::size_t> &R) {
    return std::string(Key) + "=" + Hex(Rng, C.OffSet + R.first) + "-" +
           Hex(Rng, C.OffSet + R.second);
  };
  for (const auto &R : C.Sums)
    Parts.push_back(Range("sum", R));
  for (const auto &R : C.Skips)
    Parts.push_back(Range("skip", R));
  Parts.push_back("at=" + Hex(Rng, C.OffSet + C.At));
  if (C.LowFirst)
    Parts.emplace_back("le");
  if (C.Negate)
    Parts.emplace_back("neg");
  std::shuffle(Parts.begin(), Parts.end(), Rng);
  for (const auto &P : Parts)
    C.Text += (C.Text.empty() ? "" : ",") + P;
  return C;
}

SumFacts Compute(const Layout &L, const Case &C, std::size_t Step) {
  Memory M = {&C.Image, Step};
  SumFacts Facts;
  EXPECT_TRUE(tesvarn::ComputeSum(L, C.OffSet, {&M, ViewMemory}, Facts)) << C.Text;
  return Facts;
}

// The engine's sum and stored word equal the model's on random layouts,
// whatever the size of the views; after the word is written the check
// agrees; a changed summed byte makes it disagree, a changed byte that is
// skipped or outside every range does not.
TEST(ComputeSum, AgainstTheModel) {
  std::mt19937 Rng(20261224);
  for (int N = 0; N < 1500; ++N) {
    Case C = RandomCase(Rng);
    Layout L;
    Text Why;
    ASSERT_TRUE(tesvarn::ParseLayout(C.Text.c_str(), L, Why)) << C.Text << ": " << Why.Bytes;
    ASSERT_TRUE(tesvarn::LayoutFits(L, C.OffSet, C.Image.size(), Why))
        << C.Text << ": " << Why.Bytes;
    const std::size_t Step = N % 3 == 0 ? SIZE_MAX : 1 + Rng() % 7;
    SumFacts Facts = Compute(L, C, Step);
    ASSERT_EQ(Facts.Computed, C.Computed()) << C.Text;
    ASSERT_EQ(Facts.Stored, C.Stored()) << C.Text;

    tesvarn::WordBytes(L, Facts.Computed, &C.Image[C.At]);
    ASSERT_TRUE(Compute(L, C, Step).Agree()) << C.Text;
    for (std::size_t P = 0; P < C.Image.size(); ++P) {
      if (P == C.At || P == C.At + 1)
        continue;
      const unsigned char Was = C.Image[P];
      C.Image[P] = static_cast<unsigned char>(Was ^ (1 + Rng() % 255));
      ASSERT_EQ(Compute(L, C, Step).Agree(), !C.Summed(P)) << C.Text << " byte " << P;
      C.Image[P] = Was;
    }
  }
}

// The new forms against a model of their own: bits=8, words (high or low
// byte first), not, and a target (given, or at an address) with the
// correction at fix, over random images at even and odd offsets. The
// model sums address by address; after the engine's correction is written
// the check agrees, and a 16-bit sum of bytes is unsolvable exactly when it
// needs more than 0x1FE.
TEST(ComputeSum, EveryFormAgainstTheModel) {
  std::mt19937 Rng(2029);
  for (int N = 0; N < 3000; ++N) {
    const std::size_t Size = 8 + Rng() % 300;
    std::vector<unsigned char> Image(Size);
    for (auto &B : Image)
      B = static_cast<unsigned char>(Rng());
    const tesvarn::ulong OffSet = Rng() % 2 ? 0x8000 : 0x7FFF;
    const bool Bytes8 = Rng() % 3 == 0, Words = !Bytes8 && Rng() % 2;
    const bool LowFirst = !Bytes8 && Rng() % 2, Fix = Rng() % 2;
    const bool Invert = !Fix && Rng() % 2, Negate = !Fix && !Invert && Rng() % 2;
    const std::size_t Width = Bytes8 ? 1 : 2;
    // Whole words from an even address: positions of the parity that makes one.
    const std::size_t Even = OffSet % 2;
    std::size_t First = Even + 2 * (Rng() % ((Size - 2 - Even) / 2));
    std::size_t Last = First + 2 * (Rng() % ((Size - First) / 2)) + 1;
    if (!Words && Rng() % 2)
      First += Rng() % (Last - First);
    const std::size_t Span = Last - First + 1;
    if (Span < Width + (Fix ? Width : 0))
      continue;
    std::size_t At = First + Width * (Rng() % (Span / Width));
    if (Words && (At + OffSet) % 2 != 0)
      At = At > First ? At - 1 : At + 1;
    if (At + Width - 1 > Last)
      continue;
    std::size_t TargetAt = SIZE_MAX;
    if (Fix && Rng() % 2) {
      TargetAt = Even + 2 * (Rng() % ((Size - 1 - Even) / 2));
      if (TargetAt + Width > At && At + Width > TargetAt)
        continue;
    }
    const unsigned Mask = Bytes8 ? 0xFF : 0xFFFF;
    auto ValueAt = [&](std::size_t P) {
      return Bytes8     ? Image[P]
             : LowFirst ? unsigned(Image[P + 1]) << 8 | Image[P]
                        : unsigned(Image[P]) << 8 | Image[P + 1];
    };
    const unsigned Target =
        TargetAt != SIZE_MAX ? ValueAt(TargetAt) : static_cast<unsigned>(Rng() & Mask);

    char Buf[200];
    std::snprintf(Buf, sizeof Buf, "sum=%zX-%zX,%s=%zX%s%s%s%s%s%s", First + OffSet, Last + OffSet,
                  Fix ? "fix" : "at", At + OffSet, Bytes8 ? ",bits=8" : "", Words ? ",words" : "",
                  LowFirst ? ",le" : "", Invert ? ",not" : "", Negate ? ",neg" : "",
                  Fix ? ",target=" : "");
    std::string Given = Buf;
    if (Fix) {
      std::snprintf(Buf, sizeof Buf, TargetAt != SIZE_MAX ? "@%zX" : "%zX",
                    TargetAt != SIZE_MAX ? TargetAt + OffSet : std::size_t{Target});
      Given += Buf;
    }
    Layout L;
    Text Why;
    ASSERT_TRUE(tesvarn::ParseLayout(Given.c_str(), L, Why)) << Given << ": " << Why.Bytes;
    ASSERT_TRUE(tesvarn::LayoutFits(L, OffSet, Size, Why)) << Given << ": " << Why.Bytes;

    auto Model = [&]() {
      unsigned long long Sum = 0;
      for (std::size_t P = First; P <= Last; ++P) {
        if (!Fix && P >= At && P < At + Width)
          continue;
        const bool High = Words && ((P + OffSet) % 2 == 0) != LowFirst;
        Sum += High ? unsigned(Image[P]) << 8 : Image[P];
      }
      return static_cast<unsigned>(Sum & Mask);
    };
    Case Source;
    Source.Image = Image;
    Source.OffSet = OffSet;
    const std::size_t Step = 1 + Rng() % 9;
    SumFacts Facts = Compute(L, Source, Step);
    const unsigned Sum = Model();
    ASSERT_EQ(Facts.Sum, Sum) << Given;
    if (!Fix) {
      const unsigned Want = Negate ? (Mask + 1 - Sum) & Mask : Invert ? Mask - Sum : Sum;
      ASSERT_EQ(Facts.Computed, Want) << Given;
      ASSERT_EQ(Facts.Stored, ValueAt(At)) << Given;
    } else {
      ASSERT_EQ(Facts.Stored, Target) << Given;
    }
    tesvarn::uint Value = 0;
    const unsigned Share = Bytes8 || Words ? ValueAt(At) : Image[At] + Image[At + 1];
    const unsigned Need = (Target - (Sum - Share)) & Mask;
    const bool Solvable = !Fix || Bytes8 || Words || Need <= 0x1FE || Facts.Agree();
    ASSERT_EQ(tesvarn::Correction(L, Facts, Value), Solvable) << Given;
    if (!Solvable)
      continue;
    tesvarn::WordBytes(L, Value, &Image[At]);
    Source.Image = Image;
    ASSERT_TRUE(Compute(L, Source, Step).Agree()) << Given;
  }
}

// A source that cannot be read, or ends, at some position gives no sum,
// never one of the bytes before.
TEST(ComputeSum, ASourceThatFails) {
  Layout L;
  Text Why;
  ASSERT_TRUE(tesvarn::ParseLayout("sum=0-FF,at=100", L, Why));
  for (const std::ptrdiff_t Result : {std::ptrdiff_t{-1}, std::ptrdiff_t{0}}) {
    struct Failing {
      std::ptrdiff_t Result;
      unsigned char Byte = 0;
    } F = {Result};
    auto View = [](void *Context, std::uint64_t Position, std::size_t,
                   const unsigned char **Bytes) -> std::ptrdiff_t {
      auto &Source = *static_cast<Failing *>(Context);
      *Bytes = &Source.Byte;
      return Position < 0x80 || Position >= 0x100 ? 1 : Source.Result;
    };
    SumFacts Facts;
    EXPECT_FALSE(tesvarn::ComputeSum(L, 0, {&F, View}, Facts)) << Result;
  }
}

// A layout fits only when each of its bytes is in the image.
TEST(LayoutFits, EveryByteInside) {
  std::mt19937 Rng(7);
  for (int N = 0; N < 2000; ++N) {
    const tesvarn::ulong OffSet = Rng() % 2 ? 0x8000 : 0x100;
    const std::uint64_t Size = Rng() % 40;
    const auto A = static_cast<tesvarn::ulong>(OffSet - 8 + Rng() % 56);
    const auto B = static_cast<tesvarn::ulong>(A + Rng() % 8);
    const auto At = static_cast<tesvarn::ulong>(OffSet - 4 + Rng() % 48);
    char T[64];
    std::snprintf(T, sizeof T, "sum=%X-%X,at=%X", static_cast<unsigned>(A),
                  static_cast<unsigned>(B), static_cast<unsigned>(At));
    Layout L;
    Text Why;
    ASSERT_TRUE(tesvarn::ParseLayout(T, L, Why)) << T;
    auto Inside = [&](std::uint64_t Address) {
      return Address >= OffSet && Address < OffSet + Size;
    };
    const bool Want = Inside(A) && Inside(B) && Inside(At) && Inside(At + 1);
    EXPECT_EQ(tesvarn::LayoutFits(L, OffSet, Size, Why), Want) << T << " size " << Size;
  }
}

// --- The tool itself -------------------------------------------------------

class Scratch {
public:
  Scratch() {
    const char *Tmp = std::getenv("TMPDIR");
    std::string Template = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/tesvarn-sum-test.XXXXXX";
    Dir = mkdtemp(&Template[0]);
  }
  ~Scratch() { std::system(("rm -rf '" + Dir + "'").c_str()); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  std::string Dir;
};

void WriteFile(const std::string &Name, const std::vector<unsigned char> &Bytes) {
  std::ofstream(Name, std::ios::binary)
      .write(reinterpret_cast<const char *>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

std::vector<unsigned char> ReadFile(const std::string &Name) {
  std::ifstream In(Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

int RunTool(const std::string &Options, const Case &C, const std::string &Image) {
  // Read as tesvarn reads it, an offset past 0x7FFFFFFF is written as
  // negative: -10 is 0xFFFFFFF0.
  char OffSet[16];
  if (C.OffSet > 0x7FFFFFFFu)
    std::snprintf(OffSet, sizeof OffSet, "-%X", static_cast<unsigned>(0u - C.OffSet));
  else
    std::snprintf(OffSet, sizeof OffSet, "0x%X", static_cast<unsigned>(C.OffSet));
  const std::string Command = std::string("'") + TESVARN_SUM_TOOL + "' " + Options + " '" + C.Text +
                              "' " + OffSet + " '" + Image + "' >/dev/null";
  const int Status = std::system(Command.c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// tesvarn-sum on random images and layouts: after --fix the check agrees,
// and --fix changed the word's two bytes alone; one summed byte changed
// makes it disagree; a skipped byte or one outside every range does not.
TEST(TesvarnSum, FixThenCheck) {
  Scratch S;
  const std::string Image = S.Dir + "/img.bin";
  std::mt19937 Rng(1224);
  for (int N = 0; N < 150; ++N) {
    Case C = RandomCase(Rng);
    WriteFile(Image, C.Image);
    const int Before = RunTool("", C, Image);
    ASSERT_EQ(Before, C.Computed() == C.Stored() ? 0 : 1) << C.Text;
    ASSERT_EQ(RunTool("--fix", C, Image), 0) << C.Text;
    const std::vector<unsigned char> Fixed = ReadFile(Image);
    ASSERT_EQ(Fixed.size(), C.Image.size()) << C.Text;
    for (std::size_t P = 0; P < Fixed.size(); ++P) {
      if (P != C.At && P != C.At + 1) {
        ASSERT_EQ(Fixed[P], C.Image[P]) << C.Text << " byte " << P;
      }
    }
    ASSERT_EQ(RunTool("", C, Image), 0) << C.Text;

    C.Image = Fixed;
    std::vector<std::size_t> SummedAt, OtherAt;
    for (std::size_t P = 0; P < C.Image.size(); ++P)
      if (P != C.At && P != C.At + 1)
        (C.Summed(P) ? SummedAt : OtherAt).push_back(P);
    for (const auto *Where : {&SummedAt, &OtherAt}) {
      if (Where->empty())
        continue;
      const std::size_t P = (*Where)[Rng() % Where->size()];
      std::vector<unsigned char> Changed = C.Image;
      Changed[P] = static_cast<unsigned char>(Changed[P] ^ (1 + Rng() % 255));
      WriteFile(Image, Changed);
      ASSERT_EQ(RunTool("", C, Image), Where == &SummedAt ? 1 : 0) << C.Text << " byte " << P;
    }
  }
}

} // namespace
