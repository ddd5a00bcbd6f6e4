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

// A-B of Arg, for the option Option as given in full (Given). Each part
// read where it stands, so that a first address padded with zeros is read
// as the last one is, whatever its length.
bool ParseRange(const char *Option, const char *Given, const char *Arg, std::uint32_t &From,
                std::uint32_t &To, Buffer &Error) {
  const char *Dash = std::strchr(Arg, '-');
  if (!Dash || ReadHex(Arg, static_cast<std::size_t>(Dash - Arg), From) != HexRead::Number ||
      !StrictHex(Dash + 1, To)) {
    Appendf(Error, "tesvarn-check: %s %s: a range is A-B, hexadecimal", Option, Given);
    return false;
  }
  if (To < From) {
    Appendf(Error, "tesvarn-check: %s %s: the range ends before it starts", Option, Given);
    return false;
  }
  return true;
}

bool ParseAccept(const char *Value, Options &O, Buffer &Error) {
  const char *At = std::strchr(Value, '@');
  const std::size_t Len = At ? static_cast<std::size_t>(At - Value) : std::strlen(Value);
  unsigned Id = 0;
  while (Id < FindingCount && (std::strncmp(IdOf(static_cast<FindingId>(Id)), Value, Len) != 0 ||
                               IdOf(static_cast<FindingId>(Id))[Len] != '\0'))
    ++Id;
  if (Id == FindingCount)
    return Wrong(Error, "tesvarn-check: --accept %s: no finding has this id", Value);
  if (!At) {
    O.Accepted |= 1u << Id;
    return true;
  }
  const auto Which = static_cast<FindingId>(Id);
  if (!NamesRanges(Which))
    return Wrong(Error,
                 "tesvarn-check: --accept %s: this finding names no ranges; those that do are "
                 "protected, overwrites-used, expect-differs and undo-stale",
                 Value);
  AcceptedRange Range = {Which, 0, 0};
  if (!ParseRange("--accept", Value, At + 1, Range.First, Range.Last, Error))
    return false;
  O.AcceptedRanges.Push(Range);
  return true;
}

constexpr int NamedOptions = 7;
const char *const OptionNames[NamedOptions] = {"--free",   "--protect", "--accept", "--undo",
                                               "--expect", "--sum",     "--output"};

// The option of that name that takes a value, or -1; Value is what follows
// its '=', or null when the value is the next argument.
int WhichOption(const char *A, const char *&Value) {
  // -o FILE is --output FILE.
  int Which = std::strcmp(A, "-o") == 0 ? 6 : -1;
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
      O.EndGiven = true;
      ++I;
      break;
    }
    if (A[0] != '-' || A[1] == '\0')
      break;
    if (std::strcmp(A, "--json") == 0) {
      O.Json = true;
      continue;
    }
    if (std::strcmp(A, "--help") == 0) {
      O.Help = true;
      return true;
    }
    if (std::strcmp(A, "--all-copies") == 0) {
      O.AllCopies = true;
      continue;
    }
    if (std::strcmp(A, "--undo-only-intact") == 0) {
      O.UndoOnlyIntact = true;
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
      if (!ParseRange("--protect", Value, Value, Range.First, Range.Last, Error))
        return false;
      O.Protect.Push(Range);
      break;
    }
    case 2:
      if (!ParseAccept(Value, O, Error))
        return false;
      break;
    case 3:
      if (O.Undo)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      O.Undo = Value;
      break;
    case 5: {
      Layout L;
      if (!ReadSumLayout(Value, L, Error))
        return false;
      O.Sums.Push(L);
      break;
    }
    case 6:
      if (O.Output)
        return Wrong(Error, "tesvarn-check: %s given twice", Names[Which]);
      O.Output = Value;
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
  O.Argv = argv;
  O.OptionWords = I - 1;
  // One undo file is applied at one offset; each copy has its own.
  if (O.AllCopies && O.Undo)
    return Wrong(Error,
                 "tesvarn-check: --undo %s: an undo file takes back one copy, and "
                 "--all-copies patches each",
                 O.Undo);
  return true;
}

} // namespace

bool NamesRanges(FindingId Id) {
  return Id == FindingId::Protected || Id == FindingId::OverwritesUsed ||
         Id == FindingId::ExpectDiffers || Id == FindingId::UndoStale;
}

bool ParseOptions(int argc, char *argv[], Options &O, Buffer &Error) {
  if (ReadOptions(argc, argv, O, Error))
    return true;
  O.Json = O.Json || JsonAmongOptions(argc, argv);
  return false;
}

bool TakesNextWord(const char *A) {
  const char *Value = nullptr;
  return A[0] == '-' && WhichOption(A, Value) >= 0 && !Value;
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
  O.AcceptedRanges.Release();
  O.Sums.Release();
}

} // namespace check
} // namespace tesvarn
