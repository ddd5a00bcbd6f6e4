// tesvarn-check's command line: its options, read strictly (a range or a
// free value is what the check goes by), then tesvarn's own arguments as
// given, which the run reads as tesvarn does.
#include "check.h"
#include "hex.h"
#include "sumcheck.h"

#include "platform.h"

#include <cstdint>
#include <cstring>

namespace tesvarn {
namespace check {

namespace {

// A range or a free value is what the check goes by: no lenient reading.
bool StrictHex(const char *Given, std::uint32_t &Value) {
  return ReadHex(Given, std::strlen(Given), Value) == HexRead::Number;
}

bool Wrong(Buffer &Error, const char *Format, const char *What) {
  Appendf(Error, Format, What);
  return false;
}

// Each part read where it stands, so that a first address padded with zeros
// is read as the last one is, whatever its length.
bool ParseProtected(const char *Arg, ProtectedRange &Range, Buffer &Error) {
  const char *Dash = std::strchr(Arg, '-');
  if (!Dash || ReadHex(Arg, static_cast<std::size_t>(Dash - Arg), Range.First) != HexRead::Number ||
      !StrictHex(Dash + 1, Range.Last))
    return Wrong(Error, "tesvarn-check: --protect %s: a range is A-B, hexadecimal", Arg);
  if (Range.Last < Range.First)
    return Wrong(Error, "tesvarn-check: --protect %s: the range ends before it starts", Arg);
  return true;
}

constexpr int NamedOptions = 6;
const char *const OptionNames[NamedOptions] = {"--free", "--protect", "--accept",
                                               "--undo", "--expect",  "--sum"};

// The option of that name that takes a value, or -1; Value is what follows
// its '=', or null when the value is the next argument.
int WhichOption(const char *A, const char *&Value) {
  int Which = -1;
  for (int N = 0; N < NamedOptions; ++N) {
    const std::size_t Len = std::strlen(OptionNames[N]);
    if (std::strncmp(A, OptionNames[N], Len) == 0 && (A[Len] == '\0' || A[Len] == '=')) {
      Which = N;
      Value = A[Len] == '=' ? A + Len + 1 : nullptr;
    }
  }
  return Which;
}

// Whether --json stands among the options, those after a wrong one
// included: a usage error is then written as JSON, wherever it was found.
bool JsonAmongOptions(int argc, const char *const argv[]) {
  for (int I = 1; I < argc; ++I) {
    const char *A = argv[I];
    if (std::strcmp(A, "--") == 0 || A[0] != '-' || A[1] == '\0')
      return false;
    if (std::strcmp(A, "--json") == 0)
      return true;
    const char *Value = nullptr;
    if (WhichOption(A, Value) >= 0 && !Value)
      ++I;
  }
  return false;
}

bool ReadOptions(int argc, char *argv[], Options &O, Buffer &Error) {
  int I = 1;
  for (; I < argc; ++I) {
    const char *A = argv[I];
    if (std::strcmp(A, "--") == 0) {
      ++I;
      break;
    }
    if (A[0] != '-' || A[1] == '\0')
      break;
    if (std::strcmp(A, "--json") == 0) {
      O.Json = true;
      continue;
    }
    const char *const *Names = OptionNames;
    const char *Value = nullptr;
    const int Which = WhichOption(A, Value);
    if (Which < 0)
      return Wrong(Error, "tesvarn-check: unknown option %s", A);
    if (!Value) {
      if (I + 1 >= argc)
        return Wrong(Error, "tesvarn-check: %s needs a value", A);
      Value = argv[++I];
    }
    std::uint32_t V = 0;
    switch (Which) {
    case 0:
      if (O.FreeGiven)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      if (!StrictHex(Value, V) || V > 0xFF)
        return Wrong(Error, "tesvarn-check: --free %s: a byte, hexadecimal (FF)", Value);
      O.Free = V;
      O.FreeGiven = true;
      break;
    case 1: {
      ProtectedRange Range = {0, 0};
      if (!ParseProtected(Value, Range, Error))
        return false;
      O.Protect.Push(Range);
      break;
    }
    case 2: {
      unsigned Id = 0;
      while (Id < FindingCount && std::strcmp(IdOf(static_cast<FindingId>(Id)), Value) != 0)
        ++Id;
      if (Id == FindingCount)
        return Wrong(Error, "tesvarn-check: --accept %s: no finding has this id", Value);
      O.Accepted |= 1u << Id;
      break;
    }
    case 3:
      if (O.Undo)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      O.Undo = Value;
      break;
    case 5:
      if (!ParseSumOption(O, Value, Error))
        return false;
      break;
    default:
      if (O.Expect)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      O.Expect = Value;
      break;
    }
  }
  O.Args = argv + I;
  O.ArgCount = argc - I;
  return true;
}

} // namespace

bool ParseOptions(int argc, char *argv[], Options &O, Buffer &Error) {
  if (ReadOptions(argc, argv, O, Error))
    return true;
  O.Json = O.Json || JsonAmongOptions(argc, argv);
  return false;
}

bool OutputOnArgument(int argc, char *argv[]) {
  for (int I = 1; I < argc; ++I) {
    const char *A = argv[I];
    const char *Equals = A[0] == '-' && A[1] == '-' ? std::strchr(A, '=') : nullptr;
    if (OutputOnName(A) || (Equals && OutputOnName(Equals + 1)))
      return true;
  }
  return false;
}

void Release(Options &O) {
  O.Protect.Release();
  O.Sums.Release();
}

} // namespace check
} // namespace tesvarn
