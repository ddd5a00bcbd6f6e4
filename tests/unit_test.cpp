#include "s1record.h"
#include "target.h"
#include "tesvarn.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {
struct RunEnded {
  int Status;
};
} // namespace

[[noreturn]] void tesvarn::EndRun(PatchRun &, int Status) { throw RunEnded{Status}; }

namespace tesvarn {
namespace {

struct Conversion {
  const char *Text;
  std::int32_t Value;
};

const Conversion Conversions[] = {
    {"8000", 0x8000},
    {"0x8000", 0x8000},
    {"0X8000", 0x8000},
    {"ffFF", 0xFFFF},
    {" \t\n\v\f\r1A", 0x1A},
    {"+1A", 0x1A},
    {"-1A", -0x1A},
    {"-0x10", -0x10},
    {"- 5", 0}, // the sign must stand right before the number
    {"+-5", 0}, // one sign only
    {"0x", 0},  // a prefix without digits reads as the 0 before it
    {"0xg", 0},
    {"0x-5", 0},
    {"x5", 0},
    {"", 0},
    {"G5", 0},
    {"5G", 5},
    {"1 2", 1},
    {"\x80"
     "12",
     0}, // bytes above 0x7F are neither blank nor digit
    {"\xA0"
     "12",
     0},
    {"7FFFFFFF", INT32_MAX},
    {"80000000", INT32_MAX}, // clamped, whatever the width of long
    {"FFFFFFFF", INT32_MAX},
    {"123456789ABCDEF0123", INT32_MAX},
    {"-80000000", INT32_MIN},
    {"-80000001", INT32_MIN},
    {"-FFFFFFFFFFFFFFFFFFFF", INT32_MIN},
    {"0000000000000000000000001", 1}, // leading zeros never overflow
};

TEST(StrToLong16, Table) {
  for (const Conversion &C : Conversions)
    EXPECT_EQ(StrToLong16(C.Text), C.Value) << '"' << C.Text << '"';
}

// The C library's strtol with base 16, clamped to 32 bits, is the reference.
TEST(StrToLong16, AgreesWithStrtol) {
  for (const Conversion &C : Conversions) {
    long long Ref = std::strtoll(C.Text, nullptr, 16);
    Ref = Ref > INT32_MAX ? INT32_MAX : Ref < INT32_MIN ? INT32_MIN : Ref;
    EXPECT_EQ(StrToLong16(C.Text), Ref) << '"' << C.Text << '"';
  }
}

TEST(HexField, FixedRunOfCharacters) {
  const char Buf[] = "S1048000AAD1";
  EXPECT_EQ(HexField(Buf, 2, 2), 0x04);
  EXPECT_EQ(HexField(Buf, 4, 4), 0x8000);
  EXPECT_EQ(HexField(Buf, 8, 2), 0xAA);
  EXPECT_EQ(HexField(Buf, 10, 2), 0xD1);
  const char Odd[] = "S1-F0x1A +5\0"
                     "7z";
  EXPECT_EQ(HexField(Odd, 2, 2), -15);
  EXPECT_EQ(HexField(Odd, 4, 4), 0x1A); // the prefix fits inside the field
  EXPECT_EQ(HexField(Odd, 8, 2), 0);    // a blank then a sign reads nothing
  EXPECT_EQ(HexField(Odd, 9, 2), 5);
  EXPECT_EQ(HexField(Odd, 10, 2), 5); // a NUL inside the field ends it
  EXPECT_EQ(HexField(Odd, 12, 2), 7);
}

// Runs the reading rule over Bytes and returns the lines it delivers; an
// "<error>" entry stands for a read error.
std::vector<std::string> Lines(const std::string &Bytes) {
  auto Run = std::make_unique<PatchRun>();
  Run->fpi.File = std::tmpfile();
  std::fwrite(Bytes.data(), 1, Bytes.size(), Run->fpi.File);
  std::rewind(Run->fpi.File);
  std::vector<std::string> Out;
  for (ReadStatus S; (S = ReadLine(*Run)) != ReadStatus::End;) {
    if (S == ReadStatus::Error) {
      Out.push_back("<error>");
      break;
    }
    EXPECT_EQ(Run->Buf[Run->BufLen], '\0');
    Out.emplace_back(Run->Buf, Run->BufLen);
  }
  std::fclose(Run->fpi.File);
  return Out;
}

using V = std::vector<std::string>;

TEST(ReadLine, ReadingRule) {
  struct Case {
    const char *Why;
    std::string Bytes;
    V Want;
  };
  const std::string L1022(1022, 'x'), L1023(1023, 'x');
  const Case Cases[] = {
      {"LF ends a line, kept in it", "S1\nS9\n", V{"S1\n", "S9\n"}},
      {"CR LF reads as LF", "S1\r\nS9\r\n", V{"S1\n", "S9\n"}},
      {"every CR is dropped", "S\r1\r\r2\n", V{"S12\n"}},
      {"the last line needs no LF", "a\nb", V{"a\n", "b"}},
      {"Ctrl-Z ends the file",
       "a\nb\x1a"
       "c\nd\n",
       V{"a\n", "b"}},
      {"Ctrl-Z at a line start",
       "a\n\x1a"
       "b\n",
       V{"a\n"}},
      {"empty file", "", V{}},
      {"empty lines are lines", "\n\n", V{"\n", "\n"}},
      {"NUL bytes count as characters", std::string("a\0b\n", 4), V{std::string("a\0b\n", 4)}},
      {"1022 characters and the LF fit", L1022 + "\n", V{L1022 + "\n"}},
      {"1023 characters: the LF follows alone", L1023 + "\n", V{L1023, "\n"}},
      {"longer lines come in pieces", L1023 + L1023 + "yz\n", V{L1023, L1023, "yz\n"}},
      {"CRs are not counted", std::string(1023, '\r') + L1022 + "\r\n", V{L1022 + "\n"}},
      {"lone CRs make one long line", "ab\rcd\r", V{"abcd"}},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(Lines(C.Bytes), C.Want) << C.Why;
}

TEST(ReadLine, LinesAcrossBlocks) {
  std::string Bytes;
  V Want;
  for (int I = 0; I < 5000; ++I) {
    std::string Line = "S1" + std::to_string(I * 7919) + "\r\n";
    Bytes += Line;
    Want.push_back(Line.substr(0, Line.size() - 2) + "\n");
  }
  EXPECT_EQ(Lines(Bytes), Want);
}

TEST(StripLineEnd, JudgesTheLastCharacterRead) {
  char Buf[] = "S1\0\n";
  std::size_t Len = 4;
  StripLineEnd(Buf, Len);
  EXPECT_EQ(Len, 3u);
  EXPECT_EQ(Buf[3], '\0');
  char NoLf[] = "S1\n0";
  Len = 4;
  StripLineEnd(NoLf, Len);
  EXPECT_EQ(Len, 4u);
}

// The writer holds the bytes of consecutive records and writes them as one
// run: runs longer than what it holds, jumps back and forth, and a record
// that continues a run must all land where their positions say.
TEST(Target, RunsOfRecordsLandWhereTheySay) {
  const std::string Path = testing::TempDir() + "tesvarn-target.bin";
  std::FILE *Seed = std::fopen(Path.c_str(), "wb");
  ASSERT_NE(Seed, nullptr);
  std::fclose(Seed);

  auto Run = std::make_unique<PatchRun>();
  Run->OffSet = 0x100;
  Run->fpio_bin.File = std::fopen(Path.c_str(), "r+b");
  Run->fpio_bin.Name = Path.c_str();
  ASSERT_NE(Run->fpio_bin.File, nullptr);
  std::string Want;
  auto Apply = [&](ulong FileLoc, uint Count, uchar Fill) {
    std::vector<uchar> Data(Count);
    for (uint I = 0; I < Count; ++I)
      Data[I] = static_cast<uchar>(Fill + I);
    PositionTarget(*Run, FileLoc);
    WriteDataBytes(*Run, Data.data(), Count);
    const std::size_t At = FileLoc - Run->OffSet;
    if (Want.size() < At + Count)
      Want.resize(At + Count, '\0');
    for (uint I = 0; I < Count; ++I)
      Want[At + I] = static_cast<char>(Data[I]);
  };
  for (ulong A = 0x100; A < 0x100 + 300 * 252; A += 252)
    Apply(A, 252, static_cast<uchar>(A)); // one run, past what the writer holds
  Apply(0x110, 40, 0x80);                 // back into it
  Apply(0x110 + 40, 3, 0x90);             // going on from there
  Apply(0x100 + 300 * 252 + 1000, 5, 1);  // a gap past the end
  Apply(0x100, 0, 0);                     // no data at all
  CloseTarget(*Run);

  std::FILE *F = std::fopen(Path.c_str(), "rb");
  ASSERT_NE(F, nullptr);
  std::string Got(Want.size() + 1, '\0');
  Got.resize(std::fread(Got.data(), 1, Got.size(), F));
  std::fclose(F);
  std::remove(Path.c_str());
  EXPECT_EQ(Got.size(), Want.size());
  EXPECT_TRUE(Got == Want);
}

// A run longer than the writer holds is written while it goes on: a device
// that takes no bytes ends the run right there.
TEST(Target, AWriteThatFailsEndsTheRun) {
  auto Run = std::make_unique<PatchRun>();
  Run->fpio_bin.File = std::fopen("/dev/full", "r+b");
  Run->fpio_bin.Name = "/dev/full";
  ASSERT_NE(Run->fpio_bin.File, nullptr);
  const std::vector<uchar> Data(252, 0xAA);
  testing::internal::CaptureStdout();
  int Status = 0;
  ulong FileLoc = 0;
  try {
    for (; FileLoc < 0x20000; FileLoc += 252) {
      PositionTarget(*Run, FileLoc);
      WriteDataBytes(*Run, Data.data(), 252);
    }
  } catch (const RunEnded &E) {
    Status = E.Status;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error on File Write: /dev/full\n");
  EXPECT_EQ(Status, 1);
  EXPECT_EQ(FileLoc, 65520u); // at the record that found the writer full
  std::fclose(Run->fpio_bin.File);
}

} // namespace
} // namespace tesvarn
