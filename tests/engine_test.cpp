// The pre-flight check's engine: it predicts tesvarn's output, status and
// image, leaves both files as they were, and its undo file takes a patch
// back. tesvarn itself runs in the same process (RunPatch on the system's
// files) as the oracle.
#include "check.h"
#include "run_ended.h"
#include "sumrun.h"
#include "tesvarn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tesvarn {
namespace {

using check::Options;
using check::Report;

// What RunPatch prints before it reads a record: version 2 and revision 0 through "v%d.%02d" give
// v2.00. It is held until both files are open, so it also comes before a "Can't open file"
// message.
const std::string Banner = "Tesvarn, v2.00\n\nPatches an ECM bin from an assembler .S19 file\n\n";
// Printed once the image has been written and closed, so output that ends with it stands for a
// complete run.
const std::string Done = "\nDone. . .\n";

struct Scratch {
  std::string Dir;
  Scratch() {
    const char *Tmp = std::getenv("TMPDIR");
    std::string Template = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/tesvarn-engine.XXXXXX";
    Dir = mkdtemp(&Template[0]);
  }
  ~Scratch() { EXPECT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0); }
  std::string operator/(const std::string &Name) const { return Dir + "/" + Name; }
};

// The length comes from the string and the mode is binary, so zero bytes and CR LF reach the file
// unchanged. A file of that name is emptied first. The assertion leaves Put alone: the calling
// test is marked as failed but goes on.
void Put(const std::string &Name, const std::string &Bytes) {
  std::FILE *F = std::fopen(Name.c_str(), "wb");
  ASSERT_NE(F, nullptr);
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fclose(F);
}

std::string Get(const std::string &Name) {
  std::string Bytes;
  std::FILE *F = std::fopen(Name.c_str(), "rb");
  if (!F)
    return "<none>";
  char Block[4096];
  for (std::size_t N; (N = std::fread(Block, 1, sizeof Block, F)) > 0;)
    Bytes.append(Block, N);
  std::fclose(F);
  return Bytes;
}

// A file's bytes and its modification and change times: what the check must
// leave as it found it.
std::string Fingerprint(const std::string &Name) {
  // Zeroed first, so that a file stat cannot find gives zeros and not whatever was on the stack.
  // The access time stays out of the result because Get itself reads the file. The change time is
  // in because a write moves it even when the same bytes are written or the modification time is
  // set back.
  struct stat St = {};
  stat(Name.c_str(), &St);
  return Get(Name) + "|" + std::to_string(St.st_mtim.tv_sec) + "." +
         std::to_string(St.st_mtim.tv_nsec) + "|" + std::to_string(St.st_ctim.tv_sec) + "." +
         std::to_string(St.st_ctim.tv_nsec);
}

// The S1 record of Data at Address, its checksum right.
std::string S1(unsigned Address, const std::string &Data) {
  // Address must fit four hex digits and Data may hold at most 252 bytes, since the count byte
  // covers the data, two address bytes and the checksum: 252 + 3 = 255. For 0x8000 and the byte AA
  // the count is 04, the sum 04 + 80 + 00 + AA = 12E, and the checksum FF - 2E = D1, which gives
  // S1048000AAD1.
  char Head[16];
  unsigned Sum = static_cast<unsigned>(Data.size() + 3) + (Address & 0xFF) + (Address >> 8 & 0xFF);
  std::snprintf(Head, sizeof Head, "S1%02X%04X", static_cast<unsigned>(Data.size() + 3), Address);
  std::string Line = Head;
  for (const char C : Data) {
    char Byte[4];
    std::snprintf(Byte, sizeof Byte, "%02X", static_cast<unsigned char>(C));
    Line += Byte;
    // The cast keeps bytes from 0x80 up positive; where char is signed, AA would otherwise go into
    // the sum as -86.
    Sum += static_cast<unsigned char>(C);
  }
  char Ck[4];
  std::snprintf(Ck, sizeof Ck, "%02X", 0xFF - (Sum & 0xFF));
  return Line + Ck + "\n";
}

struct Checked {
  int Status;
  std::string Output;
  std::vector<std::string> Ids;
  int Exit;
  std::string Usage;
  std::string Json;
  std::string Text; // the report for a person, without colours
};

Checked RunCheck(std::vector<std::string> Args, const std::vector<std::string> &Flags = {}) {
  std::vector<char *> Argv;
  std::string Name = "tesvarn-check";
  Argv.push_back(&Name[0]);
  std::vector<std::string> All = Flags;
  All.insert(All.end(), Args.begin(), Args.end());
  for (std::string &A : All)
    Argv.push_back(&A[0]);
  Argv.push_back(nullptr);
  Options O;
  Report R;
  if (check::ParseOptions(static_cast<int>(Argv.size() - 1), Argv.data(), O, R.Usage))
    check::Check(O, R);
  Checked C;
  C.Status = R.Status;
  C.Output.assign(R.Output.Data ? R.Output.Data : "", R.Output.Len);
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    C.Ids.push_back(std::string(R.Findings.Items[I].Accepted ? "+" : "") +
                    check::IdOf(R.Findings.Items[I].Id));
  C.Exit = check::ExitStatus(R);
  C.Usage.assign(R.Usage.Data ? R.Usage.Data : "", R.Usage.Len);
  check::Buffer J;
  check::WriteJson(O, R, J);
  C.Json.assign(J.Data, J.Len);
  check::Release(J);
  check::WriteText(O, R, false, J);
  C.Text.assign(J.Data, J.Len);
  check::Release(J);
  check::Release(R);
  check::Release(O);
  return C;
}

struct Ran {
  int Status;
  std::string Output;
};

// tesvarn itself, on the system's files.
Ran RunTesvarn(const std::string &Patch, const std::string &OffSet, const std::string &Image) {
  // A failing RunPatch goes through EndRun, which would end the whole test process. The run made
  // here leaves with a RunEnded exception instead, and its status is taken as the result.
  auto Run = TestRun();
  std::string P = Patch, O = OffSet, I = Image, Name = "tesvarn";
  char *Argv[] = {&Name[0], &P[0], &O[0], &I[0], nullptr};
  Ran Result = {0, ""};
  // Text still in the stdout buffer from before would otherwise be written during the capture and
  // count as tesvarn's output.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  try {
    Result.Status = RunPatch(*Run, 4, Argv);
  } catch (const RunEnded &E) {
    Result.Status = E.Status;
  }
  std::fflush(stdout);
  Result.Output = testing::internal::GetCapturedStdout();
  // A failed run leaves its files to the end of the process: close them here.
  if (Run->fpi.File)
    std::fclose(Run->fpi.File);
  // RunPatch sets both pointers to null when it completes, so neither file is closed twice. After
  // a failed run, closing also writes out what stdio may still buffer, before the caller reads the
  // image.
  if (Run->fpio_bin.File)
    std::fclose(Run->fpio_bin.File);
  return Result;
}

TEST(Engine, TheShippedExampleAsTesvarnRunsIt) {
  Scratch S;
  Put(S / "patch.s19", Get(TESVARN_SOURCE_DIR "/examples/patch.s19"));
  Put(S / "ecm.bin", Get(TESVARN_SOURCE_DIR "/examples/ecm.bin"));
  // Both fingerprints are taken before the check runs and compared at the end, so a file that is
  // rewritten with its own bytes is noticed too.
  const std::string Before = Fingerprint(S / "ecm.bin"), PatchBefore = Fingerprint(S / "patch.s19");
  std::vector<char *> Argv;
  std::string A[] = {"tesvarn-check", S / "patch.s19", "0x8000", S / "ecm.bin"};
  for (std::string &Arg : A)
    Argv.push_back(&Arg[0]);
  Options O;
  Report R;
  ASSERT_TRUE(check::ParseOptions(4, Argv.data(), O, R.Usage));
  check::Check(O, R);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(std::string(R.Output.Data, R.Output.Len), Banner + Done);
  ASSERT_EQ(R.Records.Count, 6u);
  EXPECT_EQ(R.Records.Items[0].Line, 2u);
  EXPECT_EQ(R.Records.Items[0].Address, 0x8000u);
  EXPECT_EQ(R.Records.Items[5].Line, 7u);
  // A position is the address less the offset: 0x9C10 - 0x8000 = 0x1C10.
  EXPECT_EQ(R.Records.Items[5].Position, 0x1C10);
  ASSERT_EQ(R.Passed.Count, 1u);
  EXPECT_EQ(R.Passed.Items[0].Kind, LineKind::S0);
  EXPECT_EQ(R.SizeBefore, 32768);
  EXPECT_EQ(R.SizeAfter, 32768);
  EXPECT_EQ(R.Written, 47);
  ASSERT_EQ(R.Ranges.Count, 4u);
  EXPECT_EQ(R.Ranges.Items[1].Address, 0x8230u);
  // Last is the position of the last byte itself, not the one after it, so the length needs the 1
  // added.
  EXPECT_EQ(R.Ranges.Items[1].Last - R.Ranges.Items[1].First + 1, 24);
  EXPECT_EQ(R.Ranges.Items[1].NotFree, 24);
  EXPECT_EQ(R.Findings.Count, 0u);
  EXPECT_EQ(check::ExitStatus(R), 0);
  check::Release(R);
  check::Release(O);
  EXPECT_EQ(Fingerprint(S / "ecm.bin"), Before) << "the image was touched";
  EXPECT_EQ(Fingerprint(S / "patch.s19"), PatchBefore) << "the S-record file was touched";
}

// The engine's output and status are tesvarn's, and --expect with the image
// tesvarn leaves finds no difference: the overlay holds what tesvarn writes.
TEST(Engine, PredictsTesvarnsOutputStatusAndImage) {
  // Patch and Image are std::string and not char pointers because images contain zero bytes, which
  // would end a C string.
  struct Case {
    const char *Why;
    std::string Patch;
    const char *OffSet;
    std::string Image;
  };
  // Some numbers behind the rows. A record at 0x8010 with offset 0x8000 goes to position 16, so a
  // two-byte image gets zeros at 2 to 15. The offset text 0x80O0 has a letter O, where the
  // conversion stops: the offset is 0x80, and the record at 0x0080 lands on position 0. In the
  // lone CR row, 12 characters are the record without its LF; ReadLine drops the CR, so both
  // records arrive as one line.
  const Case Cases[] = {
      {"a typical patch", "S00600004844521B\n" + S1(0x8000, "\xAA") + S1(0x8002, "\x03\x04"),
       "0x8000", std::string(6, '\xFF')},
      {"a later record overwrites an earlier one", S1(0x8000, "\x11\x22\x33") + S1(0x8001, "\x99"),
       "8000", std::string(4, '\0')},
      {"records past the end grow the image, the gap zero-filled", S1(0x8010, "\xDE\xAD"), "8000",
       std::string(2, '\x55')},
      {"a checksum failure halfway: the records before it stay",
       S1(0x8000, "\x01\x02") + "S1048001AAD1\n" + S1(0x8003, "\x09"), "8000", std::string(4, 'E')},
      {"a short record", S1(0x8000, "\x01") + "S1058000AA\n", "8000", std::string(2, '\0')},
      {"an address below the offset", S1(0x7FFF, "\x01"), "8000", std::string(2, '\0')},
      {"a negative address field", "S104-00100FF\n", "0", std::string(2, '\0')},
      {"an offset not read whole", S1(0x0080, "\x42"), "0x80O0", std::string(4, '\0')},
      {"lone CR line ends", S1(0x8000, "\xAA").substr(0, 12) + "\r" + S1(0x8001, "\xBB"), "8000",
       std::string(4, '\0')},
      {"a record of 252 bytes", S1(0x8000, std::string(252, '\x5A')), "8000",
       std::string(300, '\1')},
  };
  for (const Case &C : Cases) {
    Scratch S;
    Put(S / "in.s19", C.Patch);
    Put(S / "img.bin", C.Image);
    // Two copies of one image: tesvarn changes its own, while the check gets the other and must
    // leave it alone.
    Put(S / "tesvarn.bin", C.Image);
    // tesvarn has to run first, because the image it leaves is what the check compares its
    // prediction with. This also holds for the rows in which the run fails, where the image keeps
    // the records applied before the failure.
    const Ran T = RunTesvarn(S / "in.s19", C.OffSet, S / "tesvarn.bin");
    const Checked K =
        RunCheck({S / "in.s19", C.OffSet, S / "img.bin"}, {"--expect", S / "tesvarn.bin"});
    EXPECT_EQ(K.Status, T.Status) << C.Why;
    EXPECT_EQ(K.Output, T.Output) << C.Why;
    EXPECT_EQ(Get(S / "img.bin"), C.Image) << C.Why << ": the image was written";
    for (const std::string &Id : K.Ids)
      EXPECT_NE(Id, "expect-differs") << C.Why << ": " << K.Json;
  }
}

TEST(Engine, OneFileAsBothGivesTesvarnsRefusal) {
  Scratch S;
  Put(S / "img.bin", S1(0x8000, "\xAA"));
  // RunPatch treats an image that is the same file as the patch as one it could not open. So the
  // held banner comes out first, then the message with the image's name, and the status is 1.
  const Checked K = RunCheck({S / "img.bin", "8000", S / "img.bin"});
  EXPECT_EQ(K.Status, 1);
  EXPECT_EQ(K.Output, Banner + "Can't open file: " + (S / "img.bin") +
                          "\r\nEnter as:\n\n\t tesvarn patch.s19 0xOffSet file2bepatched.bin\n\n");
}

// A message longer than the engine's first buffer for a printed text.
TEST(Engine, ALongFileNameIsPrintedWhole) {
  Scratch S;
  Put(S / "in.s19", S1(0x8000, "\xAA"));
  // With 600 letters the name is past the 255 bytes that common file systems allow, and no such
  // file is made, so opening the image fails in both programs.
  const std::string Missing = S / (std::string(600, 'n') + ".bin");
  const Ran T = RunTesvarn(S / "in.s19", "8000", Missing);
  const Checked K = RunCheck({S / "in.s19", "8000", Missing});
  EXPECT_EQ(K.Status, T.Status);
  EXPECT_EQ(K.Output, T.Output);
  EXPECT_NE(K.Output.find(Missing + "\r\n"), std::string::npos);
}

// Past the records and lines the report lists, each is still counted, and
// the findings that name records or lines find those past the bound too:
// none is lost to keep the memory fixed.
TEST(Engine, PastTheListedBoundRecordsAndLinesAreCountedAndFound) {
  Scratch S;
  const std::size_t Records = check::Listed + 200, Comments = check::Listed + 500;
  std::string Patch;
  for (std::size_t I = 0; I < Records; ++I)
    Patch += S1(0xFFF0, "\xAA\xBB");
  for (std::size_t I = 0; I < Comments; ++I)
    Patch += "; c\n";
  Patch += " " + S1(0xFFF8, "\x01");
  Put(S / "in.s19", Patch);
  Put(S / "img.bin", std::string(16, '\xFF'));
  const Checked K = RunCheck({S / "in.s19", "FFF0", S / "img.bin"},
                             {"--protect", "FFF1-FFF1", "--sum", "sum=FFF2-FFFD,at=FFF0"});
  const std::string Lines = std::to_string(Records), Passed = std::to_string(Comments + 1);
  EXPECT_NE(K.Text.find(Lines + " records applied (lines 1-" + Lines + "), " + Passed +
                        " lines passed over: " + Passed + " text (line " +
                        std::to_string(Records + 1) + " first)"),
            std::string::npos)
      << K.Text;
  EXPECT_NE(K.Text.find("record-passed-over: 1 line passed over that would be an S1 record: line " +
                        std::to_string(Records + Comments + 1) + " (indented)"),
            std::string::npos)
      << K.Text;
  EXPECT_NE(K.Text.find("protected: " + Lines +
                        " records write into the protected range 0xFFF1-0xFFF1: line 1 "
                        "(0xFFF0-0xFFF1), line 2 (0xFFF0-0xFFF1), line 3 (0xFFF0-0xFFF1), line "
                        "4 (0xFFF0-0xFFF1), line 5 (0xFFF0-0xFFF1) and " +
                        std::to_string(Records - 5) + " more"),
            std::string::npos)
      << K.Text;
  EXPECT_NE(K.Text.find("lines 1, 2, 3, 4, 5 and " + std::to_string(Records - 5) +
                        " more write into the word at 0xFFF0"),
            std::string::npos)
      << K.Text;
  EXPECT_NE(K.Json.find("\"records_more\":200,"), std::string::npos);
  EXPECT_NE(K.Json.find("\"passed_over_more\":501,"), std::string::npos);
  EXPECT_EQ(K.Json.find("{\"line\":" + std::to_string(check::Listed + 1) + ","), std::string::npos)
      << "a record or line past the bound is listed";
}

TEST(Options, UsageErrorsAreOneLineAndStatus2) {
  // The test makes none of the files named here, as the refusals are about the arguments alone.
  // Values are hexadecimal throughout: 100 is 256 and no longer fits a byte, and FFFF-FFC0 runs
  // backwards.
  const struct {
    std::vector<std::string> Args;
    const char *Line;
  } Cases[] = {
      {{"--bogus", "a", "8000", "b"}, "tesvarn-check: unknown option --bogus"},
      {{"-x", "a", "8000", "b"}, "tesvarn-check: unknown option -x"},
      {{"--free"}, "tesvarn-check: --free needs a value"},
      {{"--free", "100", "a", "8000", "b"}, "tesvarn-check: --free 100: a byte, hexadecimal (FF)"},
      {{"--free", "$FF", "a", "8000", "b"}, "tesvarn-check: --free $FF: a byte, hexadecimal (FF)"},
      {{"--protect", "FFFF-FFC0", "a", "8000", "b"},
       "tesvarn-check: --protect FFFF-FFC0: the range ends before it starts"},
      {{"--protect", "FFC0-FFFFh", "a", "8000", "b"},
       "tesvarn-check: --protect FFC0-FFFFh: a range is A-B, hexadecimal"},
      {{"--protect", "FFC0", "a", "8000", "b"},
       "tesvarn-check: --protect FFC0: a range is A-B, hexadecimal"},
      {{"--accept", "offset-wrong", "a", "8000", "b"},
       "tesvarn-check: --accept offset-wrong: no finding has this id"},
      {{"--undo", "a", "a", "8000", "b"}, "tesvarn-check: --undo a names an input"},
      {{"--undo", "u", "--undo", "v", "a", "8000", "b"}, "tesvarn-check: --undo given twice"},
  };
  for (const auto &C : Cases) {
    std::vector<std::string> Args = C.Args;
    const Checked K = RunCheck(Args);
    EXPECT_EQ(K.Usage, C.Line);
    EXPECT_EQ(K.Exit, 2) << C.Line;
  }
}

TEST(Options, AnOffsetThatLooksLikeAnOptionAfterThePatch) {
  Scratch S;
  Put(S / "in.s19", "S104-008AA5A\n");
  Put(S / "img.bin", std::string(8, '\0'));
  // After the patch name, -10 is the offset and not an option: minus 16. The record's address
  // field -008 is minus 8, so its byte goes to position -8 + 16 = 8, just past the eight bytes of
  // the image. Its checksum counts the address as FF and F8: 04 + FF + F8 + AA = 2A5, and FF - A5
  // = 5A.
  const Checked K = RunCheck({S / "in.s19", "-10", S / "img.bin"});
  EXPECT_EQ(K.Usage, "");
  EXPECT_EQ(K.Status, 0);
  EXPECT_EQ(K.Output, Banner + Done);
}

// --expect's JSON against a model of its own: every differing byte of
// each range, by CPU address, ranges that cross the check's read blocks
// whole; then its bounds, which keep the report's size fixed.
TEST(Expect, TheJsonHoldsEveryDifferingByte) {
  Scratch S;
  std::mt19937 Random(28);
  std::string Image(10000, '\0');
  for (char &C : Image)
    C = static_cast<char>(Random() & 0xFF);
  Put(S / "in.s19", S1(0x0110, "\x01\x02\x03\x04"));
  Put(S / "img.bin", Image);
  std::string Result = Image;
  Result.replace(0x100, 4, "\x01\x02\x03\x04");
  std::string Want = Result;
  for (int I = 0; I < 300; ++I)
    Want[Random() % Want.size()] ^= static_cast<char>(1u << (Random() % 8));
  for (std::size_t I = 4090; I < 4106; ++I)
    Want[I] = static_cast<char>(~Result[I]);
  Put(S / "want.bin", Want);
  std::string Ranges;
  std::size_t Count = 0;
  auto Hex = [](const std::string &Bytes) {
    std::string T;
    char Two[3];
    for (const char C : Bytes) {
      std::snprintf(Two, sizeof Two, "%02X", static_cast<unsigned char>(C));
      T += Two;
    }
    return T;
  };
  for (std::size_t I = 0; I < Want.size();) {
    if (Want[I] == Result[I]) {
      ++I;
      continue;
    }
    std::size_t End = I;
    while (End < Want.size() && Want[End] != Result[End])
      ++End;
    Ranges += (Count++ ? ",{" : "{") + std::string("\"first\":") + std::to_string(I + 0x10) +
              ",\"last\":" + std::to_string(End - 1 + 0x10) + ",\"offset\":" + std::to_string(I) +
              ",\"count\":" + std::to_string(End - I) + ",\"expect\":\"" +
              Hex(Want.substr(I, End - I)) + "\",\"result\":\"" + Hex(Result.substr(I, End - I)) +
              "\",\"cut\":false}";
    I = End;
  }
  const Checked K =
      RunCheck({S / "in.s19", "10", S / "img.bin"}, {"--json", "--expect", S / "want.bin"});
  EXPECT_NE(K.Json.find("\"ranges\":[" + Ranges + "],\"ranges_count\":" + std::to_string(Count) +
                        ",\"ranges_more\":0,"),
            std::string::npos)
      << K.Json;
}

TEST(Expect, PastItsBoundsTheJsonCountsRangesAndCutsBytes) {
  auto Occurrences = [](const std::string &Text, const std::string &Word) {
    std::size_t N = 0;
    for (std::size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1))
      ++N;
    return N;
  };
  {
    // 1002 ranges of one byte: the first 1000 listed, two counted.
    Scratch S;
    Put(S / "in.s19", S1(0x0000, std::string(1, '\0')));
    Put(S / "img.bin", std::string(2004, '\0'));
    std::string Want;
    for (int I = 0; I < 1002; ++I)
      Want += std::string("\x01\x00", 2);
    Put(S / "want.bin", Want);
    const Checked K =
        RunCheck({S / "in.s19", "0", S / "img.bin"}, {"--json", "--expect", S / "want.bin"});
    EXPECT_NE(K.Json.find("\"ranges_count\":1002,\"ranges_more\":2,\"bytes\":1002,"),
              std::string::npos)
        << K.Json.substr(0, 2000);
    EXPECT_EQ(Occurrences(K.Json, "\"cut\":false"), 1000u);
    EXPECT_NE(K.Text.find("\n    and 997 more ranges\n"), std::string::npos) << K.Text;
  }
  {
    // One range longer than the bytes the JSON holds: its first 16 of
    // each side, cut; its count whole.
    Scratch S;
    const std::size_t Size = 0x20000 + 16;
    Put(S / "in.s19", S1(0x0000, std::string(1, '\0')));
    Put(S / "img.bin", std::string(Size, '\0'));
    Put(S / "want.bin", std::string(Size, '\x01'));
    const Checked K =
        RunCheck({S / "in.s19", "0", S / "img.bin"}, {"--json", "--expect", S / "want.bin"});
    std::string Ones, Zeros;
    for (int I = 0; I < 16; ++I) {
      Ones += "01";
      Zeros += "00";
    }
    EXPECT_NE(K.Json.find("\"offset\":0,\"count\":131088,\"expect\":\"" + Ones +
                          "\",\"result\":\"" + Zeros +
                          "\",\"cut\":true}],\"ranges_count\":1,\"ranges_more\":0,"
                          "\"bytes\":131088,\"accepted_bytes\":0,\"only\":null}"),
              std::string::npos)
        << K.Json.substr(0, 3000);
  }
}

TEST(Json, EveryByteOfTheOutputIsKept) {
  Scratch S;
  Put(S / "in.s19", S1(0x8000, "\xAA"));
  // Not UTF-8, then UTF-8 (ł), a quote, a backslash, a tab and a CR LF.
  const std::string Missing = S / "\xff\xc3(\xc5\x82\"\\\t.bin";
  const Checked K = RunCheck({S / "in.s19", "8000", Missing});
  const std::string Escaped = S.Dir + "/\\udcff\\udcc3(\xc5\x82\\\"\\\\\\t.bin";
  EXPECT_NE(K.Json.find("\"output\":\"Tesvarn, v2.00\\n\\nPatches an ECM bin from an assembler "
                        ".S19 file\\n\\nCan't open file: " +
                        Escaped + "\\r\\nEnter as:"),
            std::string::npos)
      << K.Json;
  EXPECT_NE(K.Json.find("\"version\":\"" TESVARN_PROJECT_VERSION "\""), std::string::npos);
}

// tesvarn with the patch, then with the undo file at the same offset, gives
// the image's bytes back: overlapping records restore the bytes from before
// the whole patch, a run that fails halfway is taken back as far as it went,
// and records past 0xFFFF are reached from an address below it.
TEST(Undo, TakesBackRandomPatches) {
  // The fixed seed makes the same build draw the same patches on every run, so the round number in
  // a failure message is enough to find the case again.
  std::mt19937 Random(20261224);
  for (int Round = 0; Round < 300; ++Round) {
    Scratch S;
    const bool High = Round % 3 == 0; // records that run on past 0xFFFF
    const unsigned OffSet = High ? 0xFE00 : 0x8000;
    const std::size_t Size = 1 + Random() % (High ? 700 : 400);
    std::string Image(Size, '\0');
    for (char &C : Image)
      C = static_cast<char>(Random() % 4 == 0 ? 0xFF : Random() & 0xFF);
    std::string Patch = Random() % 2 ? "S00600004844521B\n" : "";
    const int Records = 1 + static_cast<int>(Random() % 12);
    for (int I = 0; I < Records; ++I) {
      // Addresses may lie past the image's end, by up to 19 bytes in the ordinary rounds, so that
      // some patches grow it. In the high rounds they reach from 0xFE00 to 0x10027, whatever the
      // image's size.
      const unsigned Span = High ? 0x200 + 40 : static_cast<unsigned>(Size) + 20;
      const unsigned Address = OffSet + static_cast<unsigned>(Random() % Span);
      // Mostly up to 24 bytes, now and then up to 252, the most that one S1 record can carry.
      std::string Data(1 + Random() % (Random() % 8 == 0 ? 252 : 24), '\0');
      for (char &C : Data)
        C = static_cast<char>(Random() & 0xFF);
      // The address field has four digits, so a higher address is cut to 0xFFFF. A record of two
      // or more bytes there runs on past it.
      Patch += S1(Address > 0xFFFF ? 0xFFFF : Address, Data);
    }
    if (Random() % 4 == 0) // a record that fails: the run ends halfway
      Patch += "S1048001AAD0\n" + S1(OffSet, "\x77");
    Put(S / "in.s19", Patch);
    Put(S / "img.bin", Image);
    char Arg[16];
    std::snprintf(Arg, sizeof Arg, "0x%04X", OffSet);
    // The undo file has to be made while the image is still unpatched, as it takes its bytes from
    // there. The patch and then the undo file are applied to this same image further down.
    const Checked K = RunCheck({S / "in.s19", Arg, S / "img.bin"}, {"--undo", S / "undo.s19"});
    ASSERT_EQ(K.Usage, "") << "round " << Round;
    ASSERT_EQ(Get(S / "img.bin"), Image) << "round " << Round << ": the check wrote the image";
    const Ran Patched = RunTesvarn(S / "in.s19", Arg, S / "img.bin");
    EXPECT_EQ(Patched.Status, K.Status) << "round " << Round;
    const std::string After = Get(S / "img.bin");
    const Ran Undone = RunTesvarn(S / "undo.s19", Arg, S / "img.bin");
    ASSERT_EQ(Undone.Status, 0) << "round " << Round << "\n"
                                << Undone.Output << Get(S / "undo.s19");
    const std::string Back = Get(S / "img.bin");
    // Writing cannot shorten a file, so a size equal to the patched one shows that the undo
    // records stay within the patched image.
    ASSERT_EQ(Back.size(), After.size()) << "round " << Round << ": the undo file grew the image";
    EXPECT_EQ(Back.substr(0, Size), Image) << "round " << Round << "\n"
                                           << Patch << "undo:\n"
                                           << Get(S / "undo.s19");
    // An image that grew stays grown, the grown bytes as the patch left them.
    EXPECT_EQ(Back.substr(Size), After.substr(Size)) << "round " << Round;
  }
}

TEST(Undo, NeverReplacesAFile) {
  Scratch S;
  Put(S / "in.s19", S1(0x8000, "\xAA"));
  Put(S / "img.bin", std::string(2, '\0'));
  Put(S / "undo.s19", "mine");
  const Checked K = RunCheck({S / "in.s19", "8000", S / "img.bin"}, {"--undo", S / "undo.s19"});
  EXPECT_EQ(K.Exit, 2);
  EXPECT_EQ(K.Usage, "tesvarn-check: --undo " + (S / "undo.s19") +
                         ": the file exists, and is never replaced");
  EXPECT_EQ(Get(S / "undo.s19"), "mine");
  // A directory on the way does not exist, so the file cannot be made; the system's own error text
  // is then part of the usage line.
  const Checked Nowhere =
      RunCheck({S / "in.s19", "8000", S / "img.bin"}, {"--undo", S / "no/such/undo.s19"});
  EXPECT_EQ(Nowhere.Exit, 2);
  EXPECT_EQ(Nowhere.Usage,
            "tesvarn-check: --undo " + (S / "no/such/undo.s19") + ": No such file or directory");
  EXPECT_EQ(std::system(("ls -A '" + S.Dir + "' | grep -q XXXX && exit 1; exit 0").c_str()), 0)
      << "a file written aside was left behind";
}

// tesvarn-sum's own run on Image, as a person reads it or as JSON.
std::string RunSumOn(const std::string &Layout, const std::string &OffSet, const std::string &Image,
                     bool Json) {
  auto Run = std::make_unique<SumRun>();
  std::vector<std::string> Args = {"tesvarn-sum"};
  if (Json)
    Args.push_back("--json");
  Args.insert(Args.end(), {Layout, OffSet, Image});
  std::vector<char *> Argv;
  for (std::string &A : Args)
    Argv.push_back(&A[0]);
  Argv.push_back(nullptr);
  // Flushed before and after the run for the same reason as in RunTesvarn: the capture should hold
  // this run's text and nothing else.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  RunSum(*Run, static_cast<int>(Args.size()), Argv.data());
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

struct SumChecked {
  std::string Text, Json;
  std::vector<std::string> Ids;
  int Exit;
};

SumChecked RunSumCheck(std::vector<std::string> Args) {
  Args.insert(Args.begin(), "tesvarn-check");
  std::vector<char *> Argv;
  for (std::string &A : Args)
    Argv.push_back(&A[0]);
  Argv.push_back(nullptr);
  Options O;
  Report R;
  if (check::ParseOptions(static_cast<int>(Args.size()), Argv.data(), O, R.Usage))
    check::Check(O, R);
  SumChecked C;
  check::Buffer T, J;
  check::WriteText(O, R, false, T);
  check::WriteJson(O, R, J);
  C.Text.assign(T.Data, T.Len);
  C.Json.assign(J.Data, J.Len);
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    C.Ids.push_back(check::IdOf(R.Findings.Items[I].Id));
  C.Exit = check::ExitStatus(R);
  check::Release(T);
  check::Release(J);
  check::Release(R);
  check::Release(O);
  return C;
}

bool Has(const std::vector<std::string> &Ids, const char *Id) {
  return std::find(Ids.begin(), Ids.end(), Id) != Ids.end();
}

// The sums that --sum reports are tesvarn-sum's: before the patch on the
// image as it is, after it on the image that tesvarn leaves (also after a
// run that fails halfway, and one that grows the image), line for line and
// JSON object for object. A fault in the overlay's byte source (a block's
// edge, a record over the word, a byte written twice) shows as a sum that
// tesvarn-sum does not give; and a sum left wrong is never reported safe.
TEST(Sums, BeforeAndAfterAreTesvarnSumsOnTheImageTesvarnLeaves) {
  std::mt19937 Random(20261226);
  // From 0xFE80 an image of more than 384 bytes goes on past 0xFFFF, where a record cannot start
  // but can still reach.
  const unsigned OffSets[] = {0x0000, 0x8000, 0xFE80};
  for (int Round = 0; Round < 200; ++Round) {
    Scratch S;
    const unsigned OffSet = OffSets[Round % 3];
    // At least two bytes, because the sum's word takes two and Address(Size - 1) must not divide
    // by zero. Every fifth round allows up to 9001 bytes.
    const std::size_t Size = 2 + Random() % (Round % 5 == 0 ? 9000 : 600);
    std::string Image(Size, '\0');
    for (char &C : Image)
      C = static_cast<char>(Random() % 3 == 0 ? 0xFF : Random() & 0xFF);
    // An address among the first Below bytes of the image; Below must be at least 1.
    auto Address = [&](std::size_t Below) {
      return OffSet + static_cast<unsigned>(Random() % Below);
    };
    // Sum ranges in order, apart; a skip and the word anywhere in the image.
    const unsigned At = Address(Size - 1);
    char Part[64];
    std::string Layout;
    unsigned Next = OffSet;
    const unsigned Last = OffSet + static_cast<unsigned>(Size) - 1;
    for (int K = 1 + static_cast<int>(Random() % 3); K > 0 && Next <= Last; --K) {
      const unsigned First = Next + static_cast<unsigned>(Random() % (Last - Next + 1));
      const unsigned End = First + static_cast<unsigned>(Random() % (Last - First + 1));
      std::snprintf(Part, sizeof Part, "sum=%X-%X,", First, End);
      Layout += Part;
      // Leaves at least one byte between two ranges: after 8003-8007 the next can start at 8009.
      // The loop ends early when no room is left, but the first range is made in any case, since
      // Next starts at the first byte.
      Next = End + 2;
    }
    if (Random() % 2) {
      const unsigned First = Address(Size);
      std::snprintf(Part, sizeof Part, "skip=%X-%X,", First,
                    First + static_cast<unsigned>(Random() % (Last - First + 1)));
      Layout += Part;
    }
    std::snprintf(Part, sizeof Part, "at=0x%X", At);
    Layout += Part;
    Layout += Random() % 2 ? ",le" : "";
    Layout += Random() % 2 ? ",neg" : "";

    std::string Patch;
    for (int I = 1 + static_cast<int>(Random() % 8); I > 0; --I) {
      // One record in four is aimed at the word or the byte before it, which random addresses
      // would seldom hit in a large image. If the word starts the image at 0x8000, the byte before
      // is 0x7FFF, below the offset, and the run ends there with an error.
      const unsigned To =
          Random() % 4 == 0 ? At - static_cast<unsigned>(Random() % 2) : Address(Size + 40);
      std::string Data(1 + Random() % 24, '\0');
      for (char &C : Data)
        C = static_cast<char>(Random() & 0xFF);
      // With the word at address 0, the byte before it wraps round to the largest unsigned value;
      // the limit turns that into 0xFFFF as well.
      Patch += S1(To > 0xFFFF ? 0xFFFF : To, Data);
    }
    if (Random() % 5 == 0) // a checksum that fails: the run ends halfway
      Patch += "S1048001AAD0\n" + S1(OffSet, "\x77");
    Put(S / "in.s19", Patch);
    Put(S / "img.bin", Image);
    Put(S / "tesvarn.bin", Image);
    char Arg[16];
    std::snprintf(Arg, sizeof Arg, "0x%04X", OffSet);
    const SumChecked K = RunSumCheck({"--sum", Layout, S / "in.s19", Arg, S / "img.bin"});
    // Exit status 2 would mean that the drawn layout or the options were refused, and there would
    // be no sums to compare.
    ASSERT_NE(K.Exit, 2) << "round " << Round << " " << Layout << "\n" << K.Text;
    std::string Before = RunSumOn(Layout, Arg, S / "img.bin", false);
    std::string BeforeJson = RunSumOn(Layout, Arg, S / "img.bin", true);
    // The status is not looked at: a run that fails still leaves an image, and the sum after the
    // patch is the sum of that image.
    RunTesvarn(S / "in.s19", Arg, S / "tesvarn.bin");
    const std::string After = RunSumOn(Layout, Arg, S / "tesvarn.bin", false);
    std::string AfterJson = RunSumOn(Layout, Arg, S / "tesvarn.bin", true);
    BeforeJson.pop_back(); // the line end
    AfterJson.pop_back();
    // Before ends with its own line end, so the after line follows it directly.
    EXPECT_NE(K.Text.find("\n  before: " + Before + "  after:  " + After), std::string::npos)
        << "round " << Round << " " << Layout << "\n"
        << K.Text << "tesvarn-sum:\n"
        << Before << After;
    EXPECT_NE(K.Json.find("\"before\":" + BeforeJson + ",\"after\":" + AfterJson + "}"),
              std::string::npos)
        << "round " << Round << "\n"
        << K.Json << "\n"
        << BeforeJson << "\n"
        << AfterJson;
    // tesvarn-sum's own words decide which findings are expected. A right sum rules out two of
    // them but not sum-wrong-before, as a patch can also mend a sum; a wrong one needs at least
    // one of the three and exit status 1.
    const bool AfterRight = After.find("the sum is right") != std::string::npos;
    if (AfterRight) {
      EXPECT_FALSE(Has(K.Ids, "sum-wrong") || Has(K.Ids, "sum-word-written")) << K.Text;
    } else {
      EXPECT_TRUE(Has(K.Ids, "sum-wrong") || Has(K.Ids, "sum-word-written") ||
                  Has(K.Ids, "sum-wrong-before"))
          << "round " << Round << ": a sum left wrong, and no finding\n"
          << K.Text;
      EXPECT_EQ(K.Exit, 1);
    }
  }
}

// A layout that does not fit the image at the offset is a finding, not a
// refusal: the run's other findings and the undo file are made as without
// it, and the image is not touched.
TEST(Sums, ALayoutOutsideTheImageIsAFindingAndTheRestIsDone) {
  Scratch S;
  Put(S / "in.s19", S1(0x8000, "\xAA"));
  Put(S / "img.bin", std::string(16, '\xFF'));
  const SumChecked K = RunSumCheck({"--undo", S / "undo.s19", "--sum", "sum=8000-800F,at=8010",
                                    S / "in.s19", "8000", S / "img.bin"});
  EXPECT_EQ(K.Exit, 1);
  EXPECT_NE(K.Text.find("  sum-outside: sum=8000-800F,at=8010: bytes of the layout lie outside "
                        "the image, which holds 0x8000-0x800F at offset 0x8000: 0x8010-0x8011; "
                        "it is not summed\n"),
            std::string::npos)
      << K.Text;
  EXPECT_EQ(Get(S / "undo.s19"), "S0070000554E444FC2\n; wrote 8000 AA\nS1048000FF7C\nS9030000FC\n");
  EXPECT_EQ(Get(S / "img.bin"), std::string(16, '\xFF'));
}
} // namespace
} // namespace tesvarn
