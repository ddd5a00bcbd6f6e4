// Reading a layout. Its keys are the one table below: the parser goes by
// it, the refusals list its keys from it, and the grammar that the messages,
// README and the manual page show is its rows' pieces joined (tests/contract
// checks the two documents against it). A new key is a row and its reader.
#include "checksum.h"
#include "hex.h"
#include "sumtext.h"

#include <cstdarg>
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

// A refusal: Why is its one line, from one whole format (see Say), which
// names the part of the layout that is wrong.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#else
[[gnu::format(printf, 2, 3)]]
#endif
bool Refuse(Text &Why, const char *Format, ...) { // NOLINT(cert-dcl50-cpp)
  Clear(Why);
  std::va_list Args;
  va_start(Args, Format);
  SayV(Why, Format, Args);
  va_end(Args);
  return false;
}

// The part P, and the part that gave R, quoted.
Quoted Quote(const Part &P) { return sumtext::Quote(P.Text, P.Len); }
Quoted Quote(const Layout &L, const AddressRange &R) { return sumtext::Quote(L, R); }

// A refusal whose one conversion is the part P quoted, or that of R.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 0)))
#else
[[gnu::format(printf, 2, 0)]]
#endif
bool Refuse(Text &Why, const char *Format, const Part &P) {
  return Refuse(Why, Format, Quote(P).Bytes);
}
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 0)))
#else
[[gnu::format(printf, 2, 0)]]
#endif
bool Refuse(Text &Why, const char *Format, const Layout &L, const AddressRange &R) {
  return Refuse(Why, Format, Quote(L, R).Bytes);
}

// Hexadecimal digits with an optional 0x, nothing else, up to 0xFFFFFFFF.
bool ParseNumber(const Part &P, const char *S, std::size_t Len, ulong &Value, Text &Why) {
  const HexRead Read = ReadHex(S, Len, Value);
  if (Read == HexRead::NotHex)
    return Refuse(Why,
                  "layout: %s: %s is not a hexadecimal number (digits 0-9 and A-F, an optional 0x)",
                  Quote(P).Bytes, sumtext::Quote(S, Len).Bytes);
  if (Read == HexRead::Above32Bits)
    return Refuse(Why, "layout: %s: %s is above 0xFFFFFFFF", Quote(P).Bytes,
                  sumtext::Quote(S, Len).Bytes);
  return true;
}

bool ParseRange(const Part &P, const char *S, std::size_t Len, AddressRange &R, Text &Why) {
  const void *Dash = std::memchr(S, '-', Len);
  if (!Dash)
    return Refuse(Why, "layout: %s: a range is written A-B, its first and last address", P);
  const auto FirstLen = static_cast<std::size_t>(static_cast<const char *>(Dash) - S);
  if (!ParseNumber(P, S, FirstLen, R.First, Why) ||
      !ParseNumber(P, S + FirstLen + 1, Len - FirstLen - 1, R.Last, Why))
    return false;
  if (R.Last < R.First)
    return Refuse(Why, "layout: %s: the range ends before it starts", P);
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
  if (L.SumCount == MaxSumRanges)
    return Refuse(Why, "layout: %s: more than 32 sum ranges", P);
  for (std::size_t I = 0; I < L.SumCount; ++I)
    if (Overlap(L.Sums[I], R))
      return Refuse(Why, "layout: %s: overlaps %s", Quote(P).Bytes, Quote(L, L.Sums[I]).Bytes);
  L.Sums[L.SumCount++] = R;
  return true;
}

bool ReadSkip(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  AddressRange R;
  if (!ParseRange(P, Value, Len, R, Why))
    return false;
  if (L.SkipCount == MaxSkipRanges)
    return Refuse(Why, "layout: %s: more than 32 skip ranges", P);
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
  if (X > 0xFFFF)
    return Refuse(Why, "layout: %s: a target is of the sum's width, at most 0xFFFF", P);
  L.Target = static_cast<uint>(X);
  L.TargetWord = {0, 0, P.At, P.Len};
  return true;
}

bool ReadBits(const Part &P, const char *Value, std::size_t Len, Layout &L, Text &Why) {
  const bool Eight = Len == 1 && Value[0] == '8';
  if (!Eight && !(Len == 2 && Value[0] == '1' && Value[1] == '6'))
    return Refuse(Why, "layout: %s: write it bits=8 or bits=16", P);
  L.Bytes8 = Eight;
  return true;
}

bool ReadWords(const Part & /*P*/, const char * /*Value*/, std::size_t /*Len*/, Layout &L,
               Text & /*Why*/) {
  L.Words = true;
  return true;
}

bool ReadLe(const Part & /*P*/, const char * /*Value*/, std::size_t /*Len*/, Layout &L,
            Text & /*Why*/) {
  L.LowFirst = true;
  return true;
}

bool ReadNeg(const Part & /*P*/, const char * /*Value*/, std::size_t /*Len*/, Layout &L,
             Text & /*Why*/) {
  L.Negate = true;
  return true;
}

bool ReadNot(const Part & /*P*/, const char * /*Value*/, std::size_t /*Len*/, Layout &L,
             Text & /*Why*/) {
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
// A key's bit in Seen. For a name that is no key's it calls a function that
// is no constant's, which no constant can be initialised with: a typo does
// not compile.
unsigned NoSuchKey() { return 0; }
constexpr unsigned KeyBit(const char *Name) {
  return KeyIndex(Name) < KeyCount ? 1u << KeyIndex(Name) : NoSuchKey();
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

bool AnyKey(const Key & /*K*/) { return true; }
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
    Text Names;
    AppendNames(Names, AnyKey);
    return Refuse(Why, "layout: %s: unknown key %s; the keys are %s", Quote(P).Bytes,
                  sumtext::Quote(P.Text, KeyLen).Bytes, Names.Bytes);
  }
  const unsigned Mine = 1u << static_cast<unsigned>(K - Keys);
  if (K->Once && (Seen & Mine)) {
    Text Names;
    AppendNames(Names, ManyKey);
    return Refuse(Why, "layout: %s: given twice; keys other than %s are given at most once",
                  Quote(P).Bytes, Names.Bytes);
  }
  if (!K->Value && Eq)
    return Refuse(Why, "layout: %s: %s takes no value", Quote(P).Bytes, K->Name);
  if (K->Value && !Eq)
    return Refuse(Why, "layout: %s: write it %s=%s", Quote(P).Bytes, K->Name, K->Value);
  Seen |= Mine;
  Where[K - Keys] = P;
  return K->Read(P, P.Text + KeyLen + 1, Eq ? P.Len - KeyLen - 1 : 0, L, Why);
}

// The grammar, for a refusal of a layout that lacks a part.
struct Form {
  Text Line;
  Form() { AppendForm(Line); }
};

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
  for (int I = 0; I < (L.TargetAt ? 2 : 1); ++I) {
    AddressRange &R = I == 0 ? L.Word : L.TargetWord;
    if (R.First > AddressLimit - Last)
      return Refuse(Why, "layout: %s: the word's second byte would lie past 0xFFFFFFFF", L, R);
    R.Last = R.First + Last;
  }
  if (L.SumCount == 0)
    return Refuse(Why, "layout: no sum=A-B range; write it %s", Form().Line.Bytes);
  if (At && Fix)
    return Refuse(Why,
                  "layout: %s: at and fix never go together: at stores the sum, fix corrects it",
                  Where[KeyIndex("fix")]);
  if (At && Target)
    return Refuse(Why, "layout: %s: a target goes with fix=ADDR, not with at",
                  Where[KeyIndex("target")]);
  if (!At && !Target && !Fix)
    return Refuse(Why, "layout: no at=ADDR for the word; write it %s", Form().Line.Bytes);
  if (!At && !Fix)
    return Refuse(Why, "layout: %s: a target needs fix=ADDR, the byte or word that --fix changes",
                  Where[KeyIndex("target")]);
  if (!At && !Target)
    return Refuse(Why, "layout: %s: fix needs target=X or target=@ADDR, what the sum must come to",
                  Where[KeyIndex("fix")]);
  if (L.Bytes8 && L.LowFirst)
    return Refuse(Why, "layout: %s: le has no meaning with bits=8, where a value is one byte",
                  Where[KeyIndex("le")]);
  if (L.Bytes8 && L.Words)
    return Refuse(Why, "layout: %s: words are 16 bits wide: refused with bits=8",
                  Where[KeyIndex("words")]);
  if (L.Negate && L.Invert)
    return Refuse(Why, "layout: %s: neg and not never go together", Where[KeyIndex("not")]);
  if (Target && (L.Negate || L.Invert))
    return Refuse(Why, "layout: %s: says how at stores the sum; with a target nothing stores it",
                  Where[KeyIndex(L.Negate ? "neg" : "not")]);
  if (Target && !L.TargetAt && L.Bytes8 && L.Target > 0xFF)
    return Refuse(Why, "layout: %s: a target is of the sum's width, at most 0xFF with bits=8", L,
                  L.TargetWord);
  if (L.Words) {
    for (std::size_t I = 0; I < L.SumCount + L.SkipCount; ++I) {
      const AddressRange &R = I < L.SumCount ? L.Sums[I] : L.Skips[I - L.SumCount];
      if (R.First % 2 != 0 || R.Last % 2 != 1)
        return Refuse(Why,
                      "layout: %s: with words a range starts at an even address and holds whole "
                      "words",
                      L, R);
    }
    if (L.Word.First % 2 != 0)
      return Refuse(Why, "layout: %s: with words a word starts at an even address", L, L.Word);
    if (L.TargetAt && L.TargetWord.First % 2 != 0)
      return Refuse(Why, "layout: %s: with words a word starts at an even address", L,
                    L.TargetWord);
  }
  if (!Fix)
    return true;
  for (ulong A = L.Word.First;; ++A) {
    if (Inside(L.Skips, L.SkipCount, A))
      return Refuse(Why, "layout: %s: inside a skip range: the correction must be summed", L,
                    L.Word);
    if (!Inside(L.Sums, L.SumCount, A))
      return Refuse(Why, "layout: %s: outside every sum range: the correction must be summed", L,
                    L.Word);
    if (A == L.Word.Last)
      break;
  }
  if (L.TargetAt && L.Word.First <= L.TargetWord.Last && L.TargetWord.First <= L.Word.Last)
    return Refuse(Why, "layout: %s: the target's own bytes: no value can be solved for", L, L.Word);
  return true;
}
} // namespace

bool ParseLayout(const char *LayoutText, Layout &Out, Text &Why) {
  Out = Layout();
  const std::size_t Len = std::strlen(LayoutText);
  if (Len == 0)
    return Refuse(Why, "layout: empty; write it %s", Form().Line.Bytes);
  if (Len > MaxLayoutText)
    return Refuse(Why, "layout: longer than 1023 characters");
  std::memcpy(Out.Text, LayoutText, Len + 1);
  unsigned Seen = 0;
  Part Where[KeyCount] = {};
  std::size_t Start = 0;
  for (std::size_t Number = 1;; ++Number) {
    const void *Comma = std::memchr(Out.Text + Start, ',', Len - Start);
    const std::size_t End =
        Comma ? static_cast<std::size_t>(static_cast<const char *>(Comma) - Out.Text) : Len;
    const Part P = {Out.Text + Start, End - Start, Start};
    if (P.Len == 0)
      return Refuse(Why, "layout: part %zu is empty (two commas, or a comma at an end)", Number);
    if (!ParsePart(P, Out, Seen, Where, Why))
      return false;
    if (!Comma)
      break;
    Start = End + 1;
  }
  return Validate(Out, Seen, Where, Why);
}

void AppendLayoutGrammar(Text &Out) { AppendForm(Out); }

} // namespace tesvarn
