// The units of the tool on their own: a field, a number, a line or an image
// write that comes out otherwise than the tool's rules say (the conversion
// against the C library's strtoll; the reading rule fed as a pipe feeds it,
// across the edges of the read block; writes that fail); report events that
// tell otherwise than what the run did; a run that reaches the system
// otherwise than through its I/O seam; and the system's side taking one file
// by two streams, or a closed stream's name, for another.
#include "platform.h"
#include "run_ended.h"
#include "s1record.h"
#include "target.h"
#include "tesvarn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesvarn {
namespace {

// "" when the two byte strings are equal, else where they first part.
std::string FirstDifference(const std::string &Got, const std::string &Want) {
  const std::size_t N = std::min(Got.size(), Want.size());
  for (std::size_t I = 0; I < N; ++I)
    if (Got[I] != Want[I]) {
      char Msg[96];
      std::snprintf(Msg, sizeof Msg, "first difference at offset %zu: got %02X, want %02X", I,
                    static_cast<unsigned char>(Got[I]), static_cast<unsigned char>(Want[I]));
      return Msg;
    }
  if (Got.size() != Want.size())
    return "equal up to offset " + std::to_string(N) + ", then got " + std::to_string(Got.size()) +
           " bytes, want " + std::to_string(Want.size());
  return "";
}

// The C library's strtoll with base 16, clamped to 32 bits.
std::int32_t Strtol16(const char *Text) {
  const long long V = std::strtoll(Text, nullptr, 16);
  return static_cast<std::int32_t>(V > INT32_MAX ? INT32_MAX : V < INT32_MIN ? INT32_MIN : V);
}

struct Conversion {
  const char *Text;
  std::int32_t Value;
};

const Conversion Conversions[] = {
    {"8000", 0x8000},
    {"0x8000", 0x8000},
    {"0X8000", 0x8000},
    {"08000", 0x8000}, // a leading 0 without x is a digit
    {"0x8", 0x8},      // a prefix with one digit after it
    {"0x08000", 0x8000},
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
    {"9:", 9}, // ':' follows '9' in ASCII, but is no digit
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

TEST(StrToLong16, AgreesWithStrtol) {
  for (const Conversion &C : Conversions)
    EXPECT_EQ(StrToLong16(C.Text), Strtol16(C.Text)) << '"' << C.Text << '"';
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

// A field is its characters, cut off after Width, as the conversion reads
// them: the C library's conversion of the same text is the reference.
std::int32_t FieldByStrtol(const char *Field, int Width) {
  char Text[8] = {};
  std::memcpy(Text, Field, static_cast<std::size_t>(Width));
  return Strtol16(Text);
}

TEST(HexField, EveryTwoCharacterFieldAgreesWithStrtol) {
  for (int A = 0; A < 256; ++A)
    for (int B = 0; B < 256; ++B) {
      const char Field[] = {static_cast<char>(A), static_cast<char>(B)};
      ASSERT_EQ(HexField(Field, 0, 2), FieldByStrtol(Field, 2)) << "bytes " << A << ' ' << B;
    }
}

TEST(HexField, FourCharacterFieldsAgreeWithStrtol) {
  const char Alphabet[] = "0123456789abcdefABCDEF+- xX\t\0\xC3";
  const std::size_t N = sizeof Alphabet - 1; // the NUL in the middle counts; the last does not
  char Field[4];
  for (std::size_t A = 0; A < N; ++A)
    for (std::size_t B = 0; B < N; ++B)
      for (std::size_t C = 0; C < N; ++C)
        for (std::size_t D = 0; D < N; ++D) {
          Field[0] = Alphabet[A], Field[1] = Alphabet[B], Field[2] = Alphabet[C],
          Field[3] = Alphabet[D];
          ASSERT_EQ(HexField(Field, 0, 4), FieldByStrtol(Field, 4))
              << '"' << std::string(Field, 4) << '"';
        }
}

// The data bytes of a record are decoded apart from the fields, by a faster
// path for plain hex pairs: a pair that it reads otherwise than the field
// conversion puts a wrong byte into the image, or fails a good checksum.
// Every pair of characters, at each place of a record long enough for the
// decoder's wide steps and its tail, against the C library's conversion.
uchar DataByteHeard;
void HearDataByte(PatchRun &, const RecordEvent &E) { DataByteHeard = E.Data[E.ByteCount - 1]; }
bool KeepNothing(PatchRun &, std::FILE *, const unsigned char *, std::size_t, long long) {
  return true;
}
bool SeekAnywhere(PatchRun &, std::FILE *, long long) { return true; }
void PrintNothing(PatchRun &, const char *, std::va_list) {}

TEST(ApplyS1Record, EveryDataPairAsTheFieldConversionReadsIt) {
  auto Run = TestRun();
  RunIO Kept = SystemIO;
  Kept.Seek = SeekAnywhere;
  Kept.WriteAt = KeepNothing;
  Kept.Print = PrintNothing;
  Run->IO = &Kept;
  const RunReport Hear = {nullptr, HearDataByte, nullptr};
  Run->ReportHook = &Hear;
  Run->OffSet = 0x8000;
  for (int A = 0; A < 256; ++A)
    for (int B = 0; B < 256; ++B) {
      const char Pair[] = {static_cast<char>(A), static_cast<char>(B)};
      const auto Want = static_cast<uchar>(FieldByStrtol(Pair, 2));
      // Zeros before the pair, which ends the data of 1 to 40 bytes.
      const int Bytes = 1 + (A * 7 + B) % 40;
      char *Buf = Run->Buf;
      std::snprintf(Buf, sizeof Run->Buf, "S1%02X8000", Bytes + 3);
      std::memset(Buf + 8, '0', static_cast<std::size_t>(2 * Bytes));
      Buf[6 + 2 * Bytes] = Pair[0];
      Buf[7 + 2 * Bytes] = Pair[1];
      const auto CkSum = static_cast<uchar>(0xFF - ((Bytes + 3 + 0x80 + Want) & 0xFF));
      std::snprintf(Buf + 8 + 2 * Bytes, 3, "%02X", CkSum);
      Run->BufLen = static_cast<std::size_t>(10 + 2 * Bytes);
      DataByteHeard = static_cast<uchar>(~Want);
      try {
        ApplyS1Record(*Run);
      } catch (const RunEnded &) {
        FAIL() << "bytes " << A << ' ' << B << ": checksum failed, the pair read otherwise";
      }
      ASSERT_EQ(DataByteHeard, Want) << "bytes " << A << ' ' << B;
    }
}

// A source of S-record bytes that hands out Chunk bytes a read at the most,
// as a pipe does, and then reports an error when Fails is set.
struct Feed {
  std::string Bytes;
  std::size_t Chunk = 0;
  bool Fails = false;
  std::size_t At = 0;
  bool Ended = false;    // it has said end of file, or failed
  int ReadsAfterEnd = 0; // asked again after that
};
Feed *Source;

std::ptrdiff_t ReadFeed(PatchRun &, std::FILE *, char *To, std::size_t Max) {
  Feed &F = *Source;
  if (F.At == F.Bytes.size()) {
    F.ReadsAfterEnd += F.Ended;
    F.Ended = true;
    return F.Fails ? -1 : 0;
  }
  const std::size_t N = std::min({Max, F.Chunk, F.Bytes.size() - F.At});
  std::memcpy(To, F.Bytes.data() + F.At, N);
  F.At += N;
  return static_cast<std::ptrdiff_t>(N);
}

// The lines that the reading rule delivers from the run's S-record stream,
// until its end; "<error>" stands for a read error.
std::vector<std::string> ReadAll(PatchRun &Run) {
  std::vector<std::string> Out;
  for (ReadStatus S; (S = ReadLine(Run)) != ReadStatus::End;) {
    if (S == ReadStatus::Error) {
      Out.push_back("<error>");
      break;
    }
    EXPECT_EQ(Run.Buf[Run.BufLen], '\0');
    Out.emplace_back(Run.Buf, Run.BufLen);
  }
  return Out;
}

std::vector<std::string> LinesFed(const std::string &Bytes, std::size_t Chunk, bool Fails = false) {
  Feed F{Bytes, Chunk, Fails};
  Source = &F;
  auto Run = TestRun();
  RunIO Fed = SystemIO;
  Fed.Read = ReadFeed;
  Run->IO = &Fed;
  std::vector<std::string> Out = ReadAll(*Run);
  EXPECT_EQ(F.ReadsAfterEnd, 0) << "read on after the end or an error";
  return Out;
}

// The same, read by the system from a file: whole blocks.
std::vector<std::string> LinesOfFile(const std::string &Bytes) {
  auto Run = TestRun();
  Run->fpi.File = std::tmpfile();
  std::fwrite(Bytes.data(), 1, Bytes.size(), Run->fpi.File);
  std::fflush(Run->fpi.File);
  std::rewind(Run->fpi.File);
  std::vector<std::string> Out = ReadAll(*Run);
  std::fclose(Run->fpi.File);
  return Out;
}

using V = std::vector<std::string>;

// Reads of every size, from one byte up: a line must never depend on where
// a read ended.
const std::size_t Chunks[] = {1, 2, 3, 4, 5, 7, 11, 64, 1023, 1024, SIZE_MAX};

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
  for (const Case &C : Cases) {
    EXPECT_EQ(LinesOfFile(C.Bytes), C.Want) << C.Why << ", from a file";
    for (std::size_t Chunk : Chunks)
      EXPECT_EQ(LinesFed(C.Bytes, Chunk), C.Want) << C.Why << ", reads of " << Chunk;
  }
}

// A read error ends the reading where it happens: the lines read whole
// before it count, the piece of a line before it does not, and nothing is
// read after it.
TEST(ReadLine, AReadErrorEndsTheReading) {
  const struct {
    const char *Why;
    std::string Bytes;
    V Want;
  } Cases[] = {
      {"at the first read", "", V{"<error>"}},
      {"right after a line", "S1a\nS1b\n", V{"S1a\n", "S1b\n", "<error>"}},
      {"inside a line", "S1a\nS1b\nS1", V{"S1a\n", "S1b\n", "<error>"}},
      {"after a CR", "S1a\r", V{"<error>"}},
  };
  for (const auto &C : Cases)
    for (std::size_t Chunk : Chunks)
      EXPECT_EQ(LinesFed(C.Bytes, Chunk, true), C.Want) << C.Why << ", reads of " << Chunk;
}

// Lines of x that fill exactly N bytes, and the lines the reader makes of
// them.
std::string Filler(std::size_t N, V &Lines) {
  std::string Bytes;
  while (Bytes.size() < N) {
    const std::size_t Len = std::min<std::size_t>(N - Bytes.size(), 1023);
    Lines.push_back(std::string(Len - 1, 'x') + "\n");
    Bytes += Lines.back();
  }
  return Bytes;
}

// Where a block of the system's reads ends, the reader must carry on: a line
// across the edge, a CR LF split by it, a Ctrl-Z or an S9 right after it.
TEST(ReadLine, BlockEdges) {
  const std::size_t Edge = (16 / ReadBlock + 1) * ReadBlock; // the end of a block past 16
  const struct {
    const char *Why;
    std::size_t Before; // filler bytes before the tail
    std::string Tail;
    V Want; // after the filler's lines
  } Cases[] = {
      {"a line across the edge", Edge - 2, "S1048000AAD1\nS9030000FC\n",
       V{"S1048000AAD1\n", "S9030000FC\n"}},
      {"CR at a block's end, LF at the next one's start", Edge - 3, "ab\r\ncd\n",
       V{"ab\n", "cd\n"}},
      {"Ctrl-Z the first byte of a block", Edge,
       "\x1a"
       "S1048000AAD1\n",
       V{}},
      {"Ctrl-Z the first byte of a block, a line before it", Edge - 2,
       "ab\x1a"
       "cd\n",
       V{"ab"}},
      {"S9 at the start of a block", Edge, "S9\nS1\n", V{"S9\n", "S1\n"}},
  };
  for (const auto &C : Cases) {
    V Want;
    const std::string Bytes = Filler(C.Before, Want) + C.Tail;
    Want.insert(Want.end(), C.Want.begin(), C.Want.end());
    EXPECT_EQ(LinesOfFile(Bytes), Want) << C.Why;
  }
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

std::string Slurp(const std::string &Path) {
  std::string Got;
  if (std::FILE *F = std::fopen(Path.c_str(), "rb")) {
    char B[4096];
    for (std::size_t N; (N = std::fread(B, 1, sizeof B, F)) > 0;)
      Got.append(B, N);
    std::fclose(F);
  }
  return Got;
}

void Spit(const std::string &Path, const std::string &Bytes) {
  std::FILE *F = std::fopen(Path.c_str(), "wb");
  ASSERT_NE(F, nullptr);
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fclose(F);
}

// The writer holds the bytes of consecutive records and writes them as one
// run: runs longer than what it holds, records longer than the hold, jumps
// back and forth, and a record that continues a run must all land where
// their positions say.
TEST(Target, RunsOfRecordsLandWhereTheySay) {
  const std::string Path = testing::TempDir() + "tesvarn-target.bin";
  Spit(Path, "");
  auto Run = TestRun();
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
  const ulong End = 0x100 + static_cast<ulong>((WriteHold / 252 + 3) * 252);
  for (ulong A = 0x100; A < End; A += 252)
    Apply(A, 252, static_cast<uchar>(A)); // one run, past what the writer holds
  Apply(0x110, 40, 0x80);                 // back into it
  Apply(0x110 + 40, 3, 0x90);             // going on from there
  Apply(0x110 + 43, 1, 0xA0);             // and on, a byte
  Apply(End + 1000, 5, 1);                // a gap past the end
  Apply(0x100, 0, 0);                     // no data at all
  CloseTarget(*Run);

  EXPECT_EQ(FirstDifference(Slurp(Path), Want), "");
  std::remove(Path.c_str());
}

// A run longer than the writer holds is written while it goes on: a device
// that takes no bytes ends the run at the record that found the hold full.
TEST(Target, AWriteThatFailsEndsTheRun) {
  auto Run = TestRun();
  Run->fpio_bin.File = std::fopen("/dev/full", "r+b");
  Run->fpio_bin.Name = "/dev/full";
  ASSERT_NE(Run->fpio_bin.File, nullptr);
  const std::vector<uchar> Data(252, 0xAA);
  testing::internal::CaptureStdout();
  int Status = 0;
  ulong FileLoc = 0;
  try {
    for (; FileLoc < 4 * WriteHold + 252; FileLoc += 252) {
      PositionTarget(*Run, FileLoc);
      WriteDataBytes(*Run, Data.data(), 252);
    }
  } catch (const RunEnded &E) {
    Status = E.Status;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error on File Write: /dev/full\n");
  EXPECT_EQ(Status, 1);
  EXPECT_EQ(FileLoc, WriteHold / 252 * 252);
  std::fclose(Run->fpio_bin.File);
}

// What the report hook heard, one entry a call, for the table below.
V Heard;
void HeardOffSet(PatchRun &, const OffSetEvent &E) {
  Heard.push_back("offset " + std::to_string(E.OffSet) + " " + std::to_string(E.Read));
}
void HeardRecord(PatchRun &, const RecordEvent &E) {
  std::string Bytes;
  for (uint I = 0; I < E.ByteCount; ++I)
    Bytes += std::to_string(E.Data[I]) + (I + 1 < E.ByteCount ? "," : "");
  Heard.push_back("record " + std::to_string(E.FileLoc) + " " + std::to_string(E.ByteCount) + " " +
                  std::to_string(E.Position) + " [" + Bytes + "] line " + std::to_string(E.Line));
}
void HeardLine(PatchRun &, const LineEvent &E) {
  const char *Names[] = {"S0", "S2", "S3", "S5", "other S", "not S"};
  Heard.push_back(std::string("passed over ") + Names[static_cast<int>(E.Kind)] + " line " +
                  std::to_string(E.Line) + " " + std::to_string(E.Length));
}
const RunReport Reporter = {HeardOffSet, HeardRecord, HeardLine};

// The hook hears what the run did: the offset as read and how much of its
// text, each record once it passed its checksum, where it landed, each line
// passed over by its kind. What the run prints and writes stays the same.
TEST(ReportHook, TellsWhatTheRunDid) {
  struct Case {
    const char *Why;
    const char *OffSet;
    std::string Lines;
    V Want;
  };
  const Case Cases[] = {
      {"the example's shape", "0x8000",
       "S00600004844521B\nS1048000AAD1\nS1058002BBCCF1\nS9030000FC\nS1048000AAD1\n",
       V{"offset 32768 6", "passed over S0 line 1 17", "record 32768 1 0 [170] line 2",
         "record 32770 2 2 [187,204] line 3"}},
      {"every kind passed over", "8000", "S2\nS3\nS5\nS7\nS\ns1\n S1\n\n:00000001FF\n",
       V{"offset 32768 4", "passed over S2 line 1 3", "passed over S3 line 2 3",
         "passed over S5 line 3 3", "passed over other S line 4 3", "passed over other S line 5 2",
         "passed over not S line 6 3", "passed over not S line 7 4", "passed over not S line 8 1",
         "passed over not S line 9 12"}},
      {"an offset read in part", "0x80O0", "S1048080AA51\n",
       V{"offset 128 4", "record 32896 1 32768 [170] line 1"}},
      {"blanks and a sign are read", " -0x10", "", V{"offset 4294967280 6"}},
      {"no digit read", "$8000", "S1040000AA51\n", V{"offset 0 0", "record 0 1 0 [170] line 1"}},
      {"a prefix without digits reads its 0", "0x", "", V{"offset 0 1"}},
      {"an empty offset", "", "", V{"offset 0 0"}},
      {"a failed checksum is not applied", "0", "S1040001AA50\nS1040002AA50\n",
       V{"offset 0 1", "record 1 1 1 [170] line 1"}},
      {"nor a record below the offset", "10", "S1040000AA51\n", V{"offset 16 2"}},
      {"CR LF ends count as lines, CRs dropped from the text", "0", "S0\r\n\r\nS1040000AA51\r\n",
       V{"offset 0 1", "passed over S0 line 1 3", "passed over not S line 2 1",
         "record 0 1 0 [170] line 3"}},
      {"the pieces of a line too long for the buffer share its number", "0",
       "x\n" + std::string(1500, 'y') + "\nS1040000AA51\n",
       V{"offset 0 1", "passed over not S line 1 2", "passed over not S line 2 1023",
         "passed over not S line 2 478", "record 0 1 0 [170] line 3"}},
  };
  const std::string Patch = testing::TempDir() + "tesvarn-report.s19";
  const std::string Image = testing::TempDir() + "tesvarn-report.bin";
  for (const Case &C : Cases) {
    Spit(Patch, C.Lines);
    Spit(Image, "");
    auto Run = TestRun();
    Run->ReportHook = &Reporter;
    Heard.clear();
    std::string P = Patch, O = C.OffSet, I = Image;
    char *Argv[] = {nullptr, &P[0], &O[0], &I[0], nullptr};
    testing::internal::CaptureStdout();
    try {
      RunPatch(*Run, 4, Argv);
    } catch (const RunEnded &) {
      if (Run->fpi.File)
        std::fclose(Run->fpi.File);
      if (Run->fpio_bin.File)
        std::fclose(Run->fpio_bin.File);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Heard, C.Want) << C.Why;
  }
  std::remove(Patch.c_str());
  std::remove(Image.c_str());
}

// A front end's own seam: files that are not on disk, writes kept aside,
// the output captured. The run must reach nothing but the seam, and tell it
// the same as the command line prints and writes.
struct Seam {
  std::string Patch;
  std::size_t At = 0;
  std::vector<std::pair<long long, std::string>> Writes;
  std::string Output;
  std::vector<std::string> Opened;
  std::FILE *Dummy = std::tmpfile();
};
Seam &SeamOf(PatchRun &Run) { return *static_cast<Seam *>(Run.Context); }
std::FILE *SeamOpenPatch(PatchRun &Run, const char *Name) {
  SeamOf(Run).Opened.push_back(std::string("patch ") + Name);
  return SeamOf(Run).Dummy;
}
std::FILE *SeamOpenImage(PatchRun &Run, const char *Name) {
  SeamOf(Run).Opened.push_back(std::string("image ") + Name);
  return std::strcmp(Name, "missing.bin") == 0 ? nullptr : SeamOf(Run).Dummy;
}
bool SeamSameFile(PatchRun &, std::FILE *, std::FILE *) { return false; }
bool SeamOutputOnName(PatchRun &, const char *) { return false; }
bool SeamOutputOnFile(PatchRun &, std::FILE *) { return false; }
std::ptrdiff_t SeamRead(PatchRun &Run, std::FILE *, char *To, std::size_t Max) {
  Seam &S = SeamOf(Run);
  const std::size_t N = std::min(Max, S.Patch.size() - S.At);
  std::memcpy(To, S.Patch.data() + S.At, N);
  S.At += N;
  return static_cast<std::ptrdiff_t>(N);
}
bool SeamSeek(PatchRun &, std::FILE *, long long) { return true; }
bool SeamWriteAt(PatchRun &Run, std::FILE *, const unsigned char *Data, std::size_t Count,
                 long long At) {
  SeamOf(Run).Writes.emplace_back(At, std::string(reinterpret_cast<const char *>(Data), Count));
  return true;
}
bool SeamClose(PatchRun &, std::FILE *) { return true; }
void SeamPrint(PatchRun &Run, const char *Format, std::va_list Args) {
  char Text[2048];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  SeamOf(Run).Output += Text;
}
const RunIO SeamIO = {SeamOpenPatch,    SeamOpenImage, SeamSameFile, SeamOutputOnName,
                      SeamOutputOnFile, SeamRead,      SeamSeek,     SeamWriteAt,
                      SeamClose,        SeamPrint};

TEST(RunIO, TheRunGoesThroughASeamOfItsOwn) {
  struct Case {
    const char *Why;
    const char *Image;
    std::string Patch;
    std::string Output;
    int Status;
    std::vector<std::pair<long long, std::string>> Writes;
  };
  const std::string Banner = "Tesvarn, v2.00\n\nPatches an ECM bin from an assembler .S19 file\n\n";
  const Case Cases[] = {
      {"a complete run: the records' bytes at their positions",
       "img.bin",
       "S1048000AAD1\nS1058002030471\nS9030000FC\n",
       Banner + "\nDone. . .\n",
       0,
       {{0, "\xAA"}, {2, "\x03\x04"}}},
      {"a checksum failure: the bytes before it written, the failure printed",
       "img.bin",
       "S1048000AAD1\nS1048001AAD1\n",
       Banner + "CkSum Failure: 0x00  0xD1\nS1048001AAD1\n",
       1,
       {{0, "\xAA"}}},
      {"an image that cannot be opened: the banner, then the refusal",
       "missing.bin",
       "",
       Banner + "Can't open file: missing.bin\r\nEnter as:\n\n\t tesvarn patch.s19 "
                "0xOffSet file2bepatched.bin\n\n",
       1,
       {}},
  };
  for (const Case &C : Cases) {
    Seam S;
    S.Patch = C.Patch;
    auto Run = TestRun();
    Run->IO = &SeamIO;
    Run->Context = &S;
    char P[] = "not-on-disk.s19", O[] = "8000";
    std::string I = C.Image;
    char *Argv[] = {nullptr, P, O, &I[0], nullptr};
    int Status = 0;
    testing::internal::CaptureStdout();
    try {
      Status = RunPatch(*Run, 4, Argv);
    } catch (const RunEnded &E) {
      Status = E.Status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << C.Why << ": printed past the seam";
    EXPECT_EQ(S.Output, C.Output) << C.Why;
    EXPECT_EQ(Status, C.Status) << C.Why;
    EXPECT_EQ(S.Writes, C.Writes) << C.Why;
    EXPECT_EQ(S.Opened.front(), "patch not-on-disk.s19") << C.Why;
    std::fclose(S.Dummy);
  }
}

// A read that returns 0 is the end of the file, whatever errno still holds
// from an earlier interrupted read: asked again, the system would answer 0
// forever. Such a loop is caught by the test's time limit (tests/CMakeLists.txt).
TEST(ReadSystem, TheEndOfAFileEndsWithEintrLeftInErrno) {
  std::FILE *File = std::tmpfile();
  ASSERT_NE(File, nullptr);
  std::fputs("S9", File);
  std::fflush(File);
  std::rewind(File);
  char To[8];
  EXPECT_EQ(ReadSystem(File, To, sizeof To), 2);
  errno = EINTR;
  EXPECT_EQ(ReadSystem(File, To, sizeof To), 0);
  std::fclose(File);
}

// Two streams on one file: a regular file, a pipe and a socket are one file
// (read and written as two, the patch is damaged or never ends); two files,
// or a character device opened twice, are not.
TEST(SameFile, OneFileByTwoStreams) {
  const std::string Path = testing::TempDir() + "tesvarn-same.bin",
                    Other = testing::TempDir() + "tesvarn-other.bin";
  Spit(Path, "S9\n");
  Spit(Other, "S9\n");
  int Pipe[2], Sockets[2];
  ASSERT_EQ(pipe(Pipe), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Sockets), 0);
  struct Case {
    const char *Why;
    std::FILE *A, *B;
    bool Same;
  };
  const Case Cases[] = {
      {"a file opened twice", std::fopen(Path.c_str(), "rb"), std::fopen(Path.c_str(), "r+b"),
       true},
      {"two files", std::fopen(Path.c_str(), "rb"), std::fopen(Other.c_str(), "r+b"), false},
      {"a pipe's two ends", fdopen(Pipe[0], "rb"), fdopen(Pipe[1], "wb"), true},
      {"a socket by two descriptors", fdopen(Sockets[0], "rb"), fdopen(dup(Sockets[0]), "r+b"),
       true},
      {"two sockets of a pair", fdopen(dup(Sockets[0]), "rb"), fdopen(Sockets[1], "r+b"), false},
      {"the null device twice", std::fopen("/dev/null", "rb"), std::fopen("/dev/null", "r+b"),
       false},
  };
  for (const Case &C : Cases) {
    ASSERT_NE(C.A, nullptr) << C.Why;
    ASSERT_NE(C.B, nullptr) << C.Why;
    EXPECT_EQ(SameFile(C.A, C.B), C.Same) << C.Why;
    std::fclose(C.A);
    std::fclose(C.B);
  }
  std::remove(Path.c_str());
  std::remove(Other.c_str());
}

// A closed stream is judged by the name's links, never by the file it
// reaches: the null device that stands in for it may be named freely.
TEST(NamesMendedStream, TheLinksOfTheNameDecide) {
  const std::string Dir = testing::TempDir() + "tesvarn-names-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
  const std::string In = Dir + "/in", Chain = Dir + "/chain", Rel = Dir + "/rel",
                    Null = Dir + "/null";
  ASSERT_EQ(symlink("/dev/stdin", In.c_str()), 0);
  ASSERT_EQ(symlink("in", Chain.c_str()), 0);
  ASSERT_EQ(symlink("../../../../../../../../../../../../proc/self/fd/1", Rel.c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", Null.c_str()), 0);
  const std::string Pid = "/proc/" + std::to_string(getpid()) + "/fd/2";
  struct Case {
    unsigned Mended;
    std::string Name;
    bool Refused;
  };
  const Case Cases[] = {
      {1, "/dev/stdin", true},  {2, "/dev/stdin", false}, {2, "/dev/stdout", true},
      {4, "/dev/stderr", true}, {1, "/dev/fd/0", true},   {2, "/proc/self/fd/1", true},
      {4, Pid, true},           {7, "/dev/fd/3", false},  {7, "/dev/fd/00", false},
      {7, "/dev/null", false},  {7, Null, false},         {1, In, true},
      {1, Chain, true},         {2, Chain, false},        {2, Rel, true},
      {0, "/dev/stdin", false}, {7, Dir, false},          {7, "no-such-file", false},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(NamesMendedStream(C.Mended, C.Name.c_str()), C.Refused)
        << C.Name << " with streams " << C.Mended << " closed";
  for (const std::string &Link : {In, Chain, Rel, Null})
    std::remove(Link.c_str());
  rmdir(Dir.c_str());
}

} // namespace
} // namespace tesvarn
