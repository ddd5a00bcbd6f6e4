// Reading a layout. Its keys are the one table below: the parser goes by
// it, the refusals list its keys from it, and the grammar that the messages,
// README and the manual page show is its rows' pieces joined (tests/contract
// checks the two documents against it). A new key is a row and its reader.
#include "checksum.h"
#include "sumtext.h"

#include <cstring>

namespace tesvarn {

using namespace sumtext;

namespace {

constexpr std::uint64_t AddressLimit = 0xFFFFFFFFu;

struct Part {
  const char *Text; // within Layout::Text
  std::size_t Len;
  std::size_t At; // its first character's index
};

void StartRefusal(Text &Why, const Part &P) {
  Clear(Why);
  Append(Why, "layout: ");
  AppendQuoted(Why, P.Text, P.Len);
  Append(Why, ": ");
}

bool IsHexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

unsigned HexValue(char C) {
  if (C >= '0' && C <= '9')
    return static_cast<unsigned>(C - '0');
  if (C >= 'a' && C <= 'f')
    return static_cast<unsigned>(C - 'a' + 10);
  return static_cast<unsigned>(C - 'A' + 10);
}

// Hexadecimal digits with an optional 0x, nothing else, up to 0xFFFFFFFF.
bool ParseNumber(const Part &P, const char *S, std::size_t Len, ulong &Value, Text &Why) {
  std::size_t I = Len >= 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X') ? 2 : 0;
  bool Digits = I < Len;
  std::uint64_t V = 0;
  for (; Digits && I < Len; ++I) {
    if (!IsHexDigit(S[I]))
      Digits = false;
    else if (V <= AddressLimit)
      V = V * 16 + HexValue(S[I]);
  }
  if (!Digits) {
    StartRefusal(Why, P);
    AppendQuoted(Why, S, Len);
    Append(Why, " is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)");
    return false;
  }
  if (V > AddressLimit) {
    StartRefusal(Why, P);
    AppendQuoted(Why, S, Len);
    Append(Why, " is above 0xFFFFFFFF");
    return false;
  }
  Value = static_cast<ulong>(V);
  return true;
}

bool ParseRange(const Part &P, const char *S, std::size_t Len, AddressRange &R, Text &Why) {
  const void *Dash = std::memchr(S, '-', Len);
  if (!Dash) {
    StartRefusal(Why, P);
    Append(Why, "a range is written A-B, its first and last address");
    return false;
  }
  const auto FirstLen = static_cast<std::size_t>(static_cast<const char *>(Dash) - S);
  if (!ParseNumber(P, S, FirstLen, R.First, Why) ||
      !ParseNumber(P, S + FirstLen + 1, Len - FirstLen - 1, R.Last, Why))
    return false;
  if (R.Last < R.First) {
    StartRefusal(Why, P);
    Append(Why, "the range ends before it starts");
    return false;
  }
  R.PartAt = P.At;
  R.PartLen = P.Len;
  return true;
}

bool Overlap(const AddressRange &A, const AddressRange &B) {
  return A.First <= B.Last && B.First <= A.Last;
}

// --- Each key's reader: the part, its value (after '='), into L -------------

bool ReadSum(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  AddressRange R;
  if (!ParseRange(P, Value, Len, R, Why))
    return false;
  if (L.SumCount == MaxSumRanges) {
    StartRefusal(Why, P);
    Append(Why, "more than 32 sum ranges");
    return false;
  }
  for (std::size_t I = 0; I < L.SumCount; ++I)
    if (Overlap(L.Sums[I], R)) {
      StartRefusal(Why, P);
      Append(Why, "overlaps ");
      AppendPart(Why, L, L.Sums[I]);
      return false;
    }
  L.Sums[L.SumCount++] = R;
  return true;
}

bool ReadSkip(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  AddressRange R;
  if (!ParseRange(P, Value, Len, R, Why))
    return false;
  if (L.SkipCount == MaxSkipRanges) {
    StartRefusal(Why, P);
    Append(Why, "more than 32 skip ranges");
    return false;
  }
  L.Skips[L.SkipCount++] = R;
  return true;
}

// An address whose byte or word Validate places once the width is known.
bool ReadAddress(const Part &P, const char *Value, std::size_t Len, AddressRange &R, Text &Why) {
  ulong A = 0;
  if (!ParseNumber(P, Value, Len, A, Why))
    return false;
  R = {A, A, P.At, P.Len};
  return true;
}

bool ReadAt(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  return ReadAddress(P, Value, Len, L.Word, Why);
}

bool ReadFix(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  L.Fix = true;
  return ReadAddress(P, Value, Len, L.Word, Why);
}

bool ReadTarget(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  if (Len > 0 && Value[0] == '@') {
    L.TargetAt = true;
    return ReadAddress(P, Value + 1, Len - 1, L.TargetWord, Why);
  }
  ulong X = 0;
  if (!ParseNumber(P, Value, Len, X, Why))
    return false;
  if (X > 0xFFFF) {
    StartRefusal(Why, P);
    Append(Why, "a target is of the sum's width, at most 0xFFFF");
    return false;
  }
  L.Target = static_cast<uint>(X);
  L.TargetWord = {0, 0, P.At, P.Len};
  return true;
}

bool ReadBits(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  const bool Eight = Len == 1 && Value[0] == '8';
  if (!Eight && !(Len == 2 && Value[0] == '1' && Value[1] == '6')) {
    StartRefusal(Why, P);
    Append(Why, "write it bits=8 or bits=16");
    return false;
  }
  L.Bytes8 = Eight;
  return true;
}

bool ReadWords(const Part &, const char *, std::size_t, Layout &L, Text &) {
  L.Words = true;
  return true;
}

bool ReadLe(const Part &, const char *, std::size_t, Layout &L, Text &) {
  L.LowFirst = true;
  return true;
}

bool ReadNeg(const Part &, const char *, std::size_t, Layout &L, Text &) {
  L.Negate = true;
  return true;
}

bool ReadNot(const Part &, const char *, std::size_t, Layout &L, Text &) {
  L.Invert = true;
  return true;
}

struct Key {
  const char *Name;
  const char *Value; // how its value is written; nullptr: it takes none
  bool Once;         // given at most once
  const char *Form;  // its piece of the grammar
  bool (*Read)(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why);
};

// In the order of the grammar.
constexpr Key Keys[] = {
    {"sum", "A-B", false, "sum=A-B[,sum=A-B...]", ReadSum},
    {"skip", "A-B", false, "[,skip=A-B...]", ReadSkip},
    {"at", "ADDR", true, "{,at=ADDR", ReadAt},
    {"target", "X", true, "|,target=X", ReadTarget},
    {"fix", "ADDR", true, ",fix=ADDR}", ReadFix},
    {"bits", "8", true, "[,bits=8|16]", ReadBits},
    {"words", nullptr, true, "[,words]", ReadWords},
    {"le", nullptr, true, "[,le]", ReadLe},
    {"neg", nullptr, true, "[,neg", ReadNeg},
    {"not", nullptr, true, "|,not]", ReadNot},
};
constexpr std::size_t KeyCount = sizeof Keys / sizeof Keys[0];
static_assert(KeyCount <= 32, "Seen holds a bit for each key");

constexpr bool Same(const char *A, const char *B) {
  return *A == *B && (*A == '\0' || Same(A + 1, B + 1));
}
constexpr std::size_t KeyIndex(const char *Name, std::size_t I = 0) {
  return I == KeyCount || Same(Keys[I].Name, Name) ? I : KeyIndex(Name, I + 1);
}
// A key's bit in Seen. Its shift is past the width for a name that is no
// key's, which no constant can be initialised with: a typo does not compile.
constexpr unsigned KeyBit(const char *Name) {
  return 1u << (KeyIndex(Name) < KeyCount ? KeyIndex(Name) : 32);
}
constexpr unsigned AtBit = KeyBit("at"), TargetBit = KeyBit("target"), FixBit = KeyBit("fix");

// The names of the keys that Pick picks, as a list: "a, b and c".
void AppendNames(Text &Out, bool (*Pick)(const Key &)) {
  std::size_t Count = 0, Shown = 0;
  for (const Key &K : Keys)
    Count += Pick(K);
  for (const Key &K : Keys) {
    if (!Pick(K))
      continue;
    if (Shown > 0)
      Append(Out, ++Shown == Count ? " and " : ", ");
    else
      ++Shown;
    Append(Out, K.Name);
  }
}

bool AnyKey(const Key &) { return true; }
bool ManyKey(const Key &K) { return !K.Once; }

void AppendForm(Text &Out) {
  for (const Key &K : Keys)
    Append(Out, K.Form);
}

const Key *Find(const char *S, std::size_t Len) {
  for (const Key &K : Keys)
    if (Len == std::strlen(K.Name) && std::memcmp(S, K.Name, Len) == 0)
      return &K;
  return nullptr;
}

// One part of the layout, key and value, into L; Seen holds a bit for each
// key read so far, Where the part of each.
bool ParsePart(const Part &P, Layout &L, unsigned &Seen, Part *Where, Text &Why) {
  const void *Eq = std::memchr(P.Text, '=', P.Len);
  const std::size_t KeyLen =
      Eq ? static_cast<std::size_t>(static_cast<const char *>(Eq) - P.Text) : P.Len;
  const Key *K = Find(P.Text, KeyLen);
  if (!K) {
    StartRefusal(Why, P);
    Append(Why, "unknown key ");
    AppendQuoted(Why, P.Text, KeyLen);
    Append(Why, "; the keys are ");
    AppendNames(Why, AnyKey);
    return false;
  }
  const unsigned Mine = 1u << static_cast<unsigned>(K - Keys);
  if (K->Once && (Seen & Mine)) {
    StartRefusal(Why, P);
    Append(Why, "given twice; keys other than ");
    AppendNames(Why, ManyKey);
    Append(Why, " are given at most once");
    return false;
  }
  if (!K->Value && Eq) {
    StartRefusal(Why, P);
    Append(Why, K->Name);
    Append(Why, " takes no value");
    return false;
  }
  if (K->Value && !Eq) {
    StartRefusal(Why, P);
    Append(Why, "write it ");
    Append(Why, K->Name);
    Append(Why, "=");
    Append(Why, K->Value);
    return false;
  }
  Seen |= Mine;
  Where[K - Keys] = P;
  return K->Read(P, P.Text + KeyLen + 1, Eq ? P.Len - KeyLen - 1 : 0, L, Why);
}

void Missing(Text &Why, const char *What) {
  Clear(Why);
  Append(Why, What);
  Append(Why, "; write it ");
  AppendForm(Why);
}

// A refusal of the part that gave key Name.
bool Refuse(Text &Why, const Part *Where, const char *Name, const char *Line) {
  StartRefusal(Why, Where[KeyIndex(Name)]);
  Append(Why, Line);
  return false;
}

bool Refuse(Text &Why, const AddressRange &R, const Layout &L, const char *Line) {
  const Part P = {L.Text + R.PartAt, R.PartLen, R.PartAt};
  StartRefusal(Why, P);
  Append(Why, Line);
  return false;
}

bool Inside(const AddressRange *Ranges, std::size_t Count, ulong Address) {
  for (std::size_t I = 0; I < Count; ++I)
    if (Address >= Ranges[I].First && Address <= Ranges[I].Last)
      return true;
  return false;
}

// What the keys mean together, once every part is read.
bool Validate(Layout &L, unsigned Seen, const Part *Where, Text &Why) {
  const bool At = Seen & AtBit, Target = Seen & TargetBit, Fix = Seen & FixBit;
  const ulong Last = static_cast<ulong>(WordSize(L) - 1);
  AddressRange *Placed[] = {&L.Word, L.TargetAt ? &L.TargetWord : nullptr};
  for (AddressRange *R : Placed) {
    if (!R)
      continue;
    if (R->First > AddressLimit - Last)
      return Refuse(Why, *R, L, "the word's second byte would lie past 0xFFFFFFFF");
    R->Last = R->First + Last;
  }
  if (L.SumCount == 0) {
    Missing(Why, "layout: no sum=A-B range");
    return false;
  }
  if (At && Fix)
    return Refuse(Why, Where, "fix",
                  "at and fix never go together: at stores the sum, fix "
                  "corrects it");
  if (At && Target)
    return Refuse(Why, Where, "target", "a target goes with fix=ADDR, not with at");
  if (!At && !Target && !Fix) {
    Missing(Why, "layout: no at=ADDR for the word");
    return false;
  }
  if (!At && !Fix)
    return Refuse(Why, Where, "target",
                  "a target needs fix=ADDR, the byte or word that --fix "
                  "changes");
  if (!At && !Target)
    return Refuse(Why, Where, "fix",
                  "fix needs target=X or target=@ADDR, what the sum must "
                  "come to");
  if (L.Bytes8 && L.LowFirst)
    return Refuse(Why, Where, "le", "le has no meaning with bits=8, where a value is one byte");
  if (L.Bytes8 && L.Words)
    return Refuse(Why, Where, "words", "words are 16 bits wide: refused with bits=8");
  if (L.Negate && L.Invert)
    return Refuse(Why, Where, "not", "neg and not never go together");
  if (Target && (L.Negate || L.Invert))
    return Refuse(Why, Where, L.Negate ? "neg" : "not",
                  "says how at stores the sum; with a target nothing stores it");
  if (Target && !L.TargetAt && L.Bytes8 && L.Target > 0xFF)
    return Refuse(Why, L.TargetWord, L, "a target is of the sum's width, at most 0xFF with bits=8");
  if (L.Words) {
    for (std::size_t I = 0; I < L.SumCount + L.SkipCount; ++I) {
      const AddressRange &R = I < L.SumCount ? L.Sums[I] : L.Skips[I - L.SumCount];
      if (R.First % 2 != 0 || R.Last % 2 != 1)
        return Refuse(Why, R, L,
                      "with words a range starts at an even address and holds whole "
                      "words");
    }
    if (L.Word.First % 2 != 0)
      return Refuse(Why, L.Word, L, "with words a word starts at an even address");
    if (L.TargetAt && L.TargetWord.First % 2 != 0)
      return Refuse(Why, L.TargetWord, L, "with words a word starts at an even address");
  }
  if (!Fix)
    return true;
  for (ulong A = L.Word.First;; ++A) {
    if (Inside(L.Skips, L.SkipCount, A))
      return Refuse(Why, L.Word, L, "inside a skip range: the correction must be summed");
    if (!Inside(L.Sums, L.SumCount, A))
      return Refuse(Why, L.Word, L, "outside every sum range: the correction must be summed");
    if (A == L.Word.Last)
      break;
  }
  if (L.TargetAt && L.Word.First <= L.TargetWord.Last && L.TargetWord.First <= L.Word.Last)
    return Refuse(Why, L.Word, L, "the target's own bytes: no value can be solved for");
  return true;
}
} // namespace

bool ParseLayout(const char *LayoutText, Layout &Out, Text &Why) {
  Out = Layout();
  const std::size_t Len = std::strlen(LayoutText);
  if (Len == 0) {
    Missing(Why, "layout: empty");
    return false;
  }
  if (Len > MaxLayoutText) {
    Clear(Why);
    Append(Why, "layout: longer than 1023 characters");
    return false;
  }
  std::memcpy(Out.Text, LayoutText, Len + 1);
  unsigned Seen = 0;
  Part Where[KeyCount] = {};
  std::size_t Start = 0;
  for (std::size_t Number = 1;; ++Number) {
    const void *Comma = std::memchr(Out.Text + Start, ',', Len - Start);
    const std::size_t End =
        Comma ? static_cast<std::size_t>(static_cast<const char *>(Comma) - Out.Text) : Len;
    const Part P = {Out.Text + Start, End - Start, Start};
    if (P.Len == 0) {
      Clear(Why);
      Append(Why, "layout: part ");
      AppendDecimal(Why, Number);
      Append(Why, " is empty (two commas, or a comma at an end)");
      return false;
    }
    if (!ParsePart(P, Out, Seen, Where, Why))
      return false;
    if (!Comma)
      break;
    Start = End + 1;
  }
  return Validate(Out, Seen, Where, Why);
}

} // namespace tesvarn
