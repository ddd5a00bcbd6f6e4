// Coverage-guided fuzzing of the whole patch run (libFuzzer). The input's
// first line, when it comes within 24 bytes, is the offset argument; the
// rest is the S-record file. The tool's own run works on scratch files, and
// its standard output, exit status and image are checked against a plain
// model of what the tool must do, written apart from the tool's code:
//  - a run that ends with status 0 printed "\nDone. . .\n" last; a failed
//    run printed no "Done";
//  - the image holds its first bytes wherever no passing record wrote, and
//    the bytes of the last passing record that covers a position elsewhere;
//  - standard output is the model's, byte for byte.
// The S-record file reaches the run in reads of a few bytes, their sizes
// taken from the input, as a pipe delivers it; in the small-buffers build
// every input also spans many blocks, and the image is larger than the hold.
#include "platform.h"
#include "run_ended.h"
#include "target.h"
#include "tesvarn.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
  std::string Out;
  int Status = 0;
  std::map<long long, unsigned char> Writes; // position -> final byte
};

const char Banner[] =
    "Tesvarn, " TESVARN_BANNER_VERSION "\n\nPatches an ECM bin from an assembler .S19 file\n\n";

long Convert(const std::string &Text) {
  long long V = std::strtoll(Text.c_str(), nullptr, 16);
  return static_cast<long>(V > INT32_MAX ? INT32_MAX : V < INT32_MIN ? INT32_MIN : V);
}

// The lines of the S-record file, by the DOS text rules.
std::vector<std::string> ModelLines(const std::string &Bytes) {
  std::vector<std::string> Lines;
  std::string Line;
  for (char C : Bytes) {
    if (C == '\x1a')
      break;
    if (C == '\r')
      continue;
    Line += C;
    if (C == '\n' || Line.size() == 1023) {
      Lines.push_back(Line);
      Line.clear();
    }
  }
  if (!Line.empty())
    Lines.push_back(Line);
  return Lines;
}

Outcome Model(const std::string &OffSetText, const std::string &S19) {
  Outcome R;
  R.Out = Banner;
  const auto OffSet = static_cast<std::uint32_t>(Convert(OffSetText));
  char Msg[128];
  for (std::string L : ModelLines(S19)) {
    if (L.compare(0, 2, "S9") == 0)
      break;
    if (L.compare(0, 2, "S1") != 0)
      continue;
    if (L.back() == '\n')
      L.pop_back();
    const std::string Shown = L.c_str(); // up to the first NUL
    auto Field = [&](long At, std::size_t Width) {
      return Convert(L.substr(static_cast<std::size_t>(At), Width));
    };
    const long Count = static_cast<std::int16_t>(Field(2, 2));
    if (Count < 3 || L.size() < static_cast<std::size_t>(2 * Count + 4)) {
      R.Out += "Error: s19 record too short:\n\n" + Shown + "\n";
      R.Status = 1;
      return R;
    }
    const auto FileLoc = static_cast<std::uint32_t>(Field(4, 4));
    if (OffSet > FileLoc) {
      std::snprintf(Msg, sizeof Msg,
                    "Error: s19 address less then offset value:\n\n\tOffset:       0x%04lX\n"
                    "\ts19 address:  0x%04lX\n",
                    static_cast<unsigned long>(OffSet), static_cast<unsigned long>(FileLoc));
      R.Out += Msg;
      R.Status = 1;
      return R;
    }
    const auto Position = static_cast<std::int32_t>(FileLoc - OffSet);
    if (Position < 0) {
      std::snprintf(Msg, sizeof Msg, "Error on File Seek: %ld\n", static_cast<long>(Position));
      R.Out += Msg;
      R.Status = 1;
      return R;
    }
    unsigned Sum = static_cast<unsigned>(Count) + (FileLoc & 0xFF) + (FileLoc >> 8 & 0xFF);
    std::vector<unsigned char> Data;
    for (long I = 0; I < Count - 3; ++I) {
      const long B = static_cast<std::int16_t>(Field(8 + 2 * I, 2));
      Sum += static_cast<unsigned>(B);
      Data.push_back(static_cast<unsigned char>(B));
    }
    const auto CkSum1 = static_cast<std::uint16_t>(Field(8 + 2 * (Count - 3), 2));
    Sum = (Sum + CkSum1) & 0xFF;
    if (Sum != 0xFF) {
      std::snprintf(Msg, sizeof Msg, "CkSum Failure: 0x%02X  0x%02X\n", Sum,
                    static_cast<unsigned>(CkSum1));
      R.Out += Msg + Shown + "\n";
      R.Status = 1;
      return R;
    }
    for (std::size_t I = 0; I < Data.size(); ++I)
      R.Writes[Position + static_cast<long long>(I)] = Data[I];
  }
  R.Out += "\nDone. . .\n";
  return R;
}

std::string Slurp(const std::string &Path, long long From = 0, std::size_t N = SIZE_MAX) {
  std::string S;
  std::FILE *F = std::fopen(Path.c_str(), "rb");
  if (!F)
    return S;
  if (From > 0 && std::fseek(F, static_cast<long>(From), SEEK_SET) != 0) {
    std::fclose(F);
    return S;
  }
  char B[4096];
  while (S.size() < N) {
    const std::size_t Got = std::fread(B, 1, std::min(sizeof B, N - S.size()), F);
    if (Got == 0)
      break;
    S.append(B, Got);
  }
  std::fclose(F);
  return S;
}

void Spit(const std::string &Path, const std::string &Bytes) {
  std::FILE *F = std::fopen(Path.c_str(), "wb");
  std::fwrite(Bytes.data(), 1, Bytes.size(), F);
  std::fclose(F);
}

[[noreturn]] void Fail(const char *What) {
  std::fprintf(stderr, "property failed: %s\n", What);
  std::abort();
}

std::string Scratch;

} // namespace

// Reads cycle through the sizes 1 to ReadCycle.
std::size_t ReadCycle = 1, ReadsDone = 0;

std::ptrdiff_t ReadInPieces(tesvarn::PatchRun &, std::FILE *File, char *To, std::size_t Max) {
  const std::size_t Piece = 1 + ReadsDone++ % ReadCycle;
  const ssize_t Got = read(fileno(File), To, std::min(Max, Piece));
  return Got < 0 ? -1 : Got;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *Tmp = std::getenv("TMPDIR");
  std::string Template = std::string(Tmp ? Tmp : "/tmp") + "/tesvarn-fuzz.XXXXXX";
  if (!mkdtemp(Template.data()))
    Fail("no scratch folder");
  Scratch = Template;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const std::string Input(reinterpret_cast<const char *>(Data), Size);
  std::string OffSetText = "8000", S19 = Input;
  const std::size_t Lf = Input.find('\n');
  if (Lf != std::string::npos && Lf < 24) {
    OffSetText = Input.substr(0, Lf).c_str(); // an argument ends at a NUL
    S19 = Input.substr(Lf + 1);
  }
  const std::string S19Path = Scratch + "/in.s19", ImagePath = Scratch + "/img.bin",
                    OutPath = Scratch + "/out.txt";
  std::string Image(64, '\0');
  for (std::size_t I = 0; I < Image.size(); ++I)
    Image[I] = static_cast<char>(0xA5 ^ I);
  Spit(S19Path, S19);
  Spit(ImagePath, Image);

  if (!std::freopen(OutPath.c_str(), "w", stdout))
    Fail("no standard output");
  char Arg0[] = "tesvarn";
  std::vector<char *> Argv = {Arg0, const_cast<char *>(S19Path.c_str()),
                              const_cast<char *>(OffSetText.c_str()),
                              const_cast<char *>(ImagePath.c_str()), nullptr};
  auto Run = TestRun();
  ReadCycle = 1 + Size % 23;
  ReadsDone = 0;
  static tesvarn::RunIO Pieces = tesvarn::SystemIO;
  Pieces.Read = ReadInPieces;
  Run->IO = &Pieces;
  int Status;
  try {
    Status = tesvarn::RunPatch(*Run, 4, Argv.data());
  } catch (const RunEnded &E) {
    Status = E.Status;
    // What the end of the process does for the tool: push out, close.
    tesvarn::AbandonTarget(*Run);
    if (Run->fpio_bin.File)
      std::fclose(Run->fpio_bin.File);
    if (Run->fpi.File)
      std::fclose(Run->fpi.File);
  }
  std::fflush(stdout);
  const std::string Out = Slurp(OutPath);

  static const std::string Done = "\nDone. . .\n";
  const bool EndsDone =
      Out.size() >= Done.size() && Out.compare(Out.size() - Done.size(), Done.size(), Done) == 0;
  if (Status == 0 && !EndsDone)
    Fail("status 0 without Done last");
  if (Status != 0 && Out.find(Done) != std::string::npos)
    Fail("a failed run printed Done");

  const Outcome Want = Model(OffSetText, S19);
  if (Status != Want.Status)
    Fail("exit status differs from the model");
  if (Out != Want.Out)
    Fail("standard output differs from the model");
  // The first bytes, with the model's writes over them; positions far past
  // the end are compared where written, the file being sparse between.
  std::map<long long, unsigned char> Expect = Want.Writes;
  for (std::size_t I = 0; I < Image.size(); ++I)
    Expect.emplace(static_cast<long long>(I), static_cast<unsigned char>(Image[I]));
  long long Prev = -2;
  std::string Got;
  for (const auto &[Pos, Byte] : Expect) {
    if (Pos == Prev + 1)
      Got.erase(0, 1);
    if (Pos != Prev + 1 || Got.empty())
      Got = Slurp(ImagePath, Pos, 4096);
    if (Got.empty()) {
      std::fprintf(stderr, "image offset %lld: want %02X, the image ends before it\n", Pos, Byte);
      Fail("an image byte differs from the model");
    }
    if (static_cast<unsigned char>(Got[0]) != Byte) {
      std::fprintf(stderr, "image offset %lld: want %02X, got %02X\n", Pos, Byte,
                   static_cast<unsigned char>(Got[0]));
      Fail("an image byte differs from the model");
    }
    Prev = Pos;
  }
  if (!Slurp(ImagePath, Prev + 1, 1).empty())
    Fail("the image is longer than the model's");
  return 0;
}
