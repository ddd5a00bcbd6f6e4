// The report, for a person and as JSON. Every text of the report is made
// here or in the findings; the command line only prints it.
#include "engine.h"
#include "json.h"
#include "sumcheck.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifndef TESVARN_VERSION
// Used when the build defines no version, so that the JSON still has its "version" member.
#define TESVARN_VERSION "unknown"
#endif

namespace tesvarn {
namespace check {

namespace {

// The kind's value is the index, unchecked, so these names must stay in the order of LineKind and
// cover each kind that LineList and WriteJson pass.
const char *KindText(LineKind Kind) {
  static const char *const Names[] = {"S0", "S2", "S3", "S5", "S", "text"};
  return Names[static_cast<int>(Kind)];
}

void JsonString(Buffer &Out, const char *Data, std::size_t Len) {
  AppendJsonString(Out, Data, Len);
}

// A null pointer gives the bare word null and not an empty string; "why_not" relies on this once
// the output is written.
void JsonString(Buffer &Out, const char *String) {
  if (String)
    JsonString(Out, String, std::strlen(String));
  else
    Append(Out, "null");
}

// A negative value stands for "not known" in the report's sizes and counts, and becomes null so
// that no reader takes -1 for a size.
void JsonNumber(Buffer &Out, long long Value) {
  if (Value < 0)
    Append(Out, "null");
  else
    Appendf(Out, "%lld", Value);
}

// --- For a person -----------------------------------------------------------

struct Style {
  // When off, each method gives an empty string, so one format serves both with and without
  // colour. Whatever opens a style must also write Off(), or the colour runs on into the text
  // after it.
  bool On;
  const char *Bold() const { return On ? "\033[1m" : ""; }
  const char *Warn() const { return On ? "\033[1;33m" : ""; }
  const char *Bad() const { return On ? "\033[1;31m" : ""; }
  const char *Good() const { return On ? "\033[1;32m" : ""; }
  const char *Dim() const { return On ? "\033[2m" : ""; }
  const char *Off() const { return On ? "\033[0m" : ""; }
};

// The verdict, the report's last line, which scripts read: its texts are
// the fixed texts of CONTRIBUTING.md, found there by tests/contract as the
// format of a call of Verdict.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 4, 5)))
#else
[[gnu::format(printf, 4, 5)]]
#endif
void Verdict(Buffer &Out, const char *Colour, const char *Off, const char *Format, // NOLINT(cert-dcl50-cpp)
             ...) {
  // The colour codes are added around the formatted text, not through Format, so Format stays the
  // verdict's bare wording.
  Append(Out, Colour);
  std::va_list Args;
  va_start(Args, Format);
  AppendV(Out, Format, Args);
  va_end(Args);
  Append(Out, Off);
  Append(Out, "\n");
}

void WriteVerdictLine(const Report &R, const Style &S, Buffer &Out) {
  // A finding stands when it is neither accepted nor resolved; WriteOutput counts them the same
  // way, and the two must agree.
  std::size_t Standing = 0;
  for (std::size_t I = 0; I < R.Findings.Count; ++I)
    Standing += R.Findings.Items[I].Accepted || R.Findings.Items[I].Resolved ? 0 : 1;
  // The order of the tests matters. Both "yes" texts need status 0 and nothing standing, and notes
  // on what was not checked weaken the first. A failing or unknown run is named before any count:
  // status 1 with two findings standing says "it would fail". The last branch is thus reached only
  // with status 0 and at least one finding standing.
  if (R.Status == 0 && Standing == 0 && R.Notes.Count > 0)
    Verdict(Out, S.Good(), S.Off(),
            "Safe to run tesvarn with these arguments: yes, as far as the files' names and bytes "
            "tell");
  else if (R.Status == 0 && Standing == 0)
    Verdict(Out, S.Good(), S.Off(), "Safe to run tesvarn with these arguments: yes");
  else if (R.Status > 0)
    Verdict(Out, S.Bad(), S.Off(), "Safe to run tesvarn with these arguments: no, it would fail");
  else if (R.Status < 0)
    Verdict(Out, S.Bad(), S.Off(), "Safe to run tesvarn with these arguments: not known");
  else
    Verdict(Out, S.Bad(), S.Off(),
            "Safe to run tesvarn with these arguments: no, %zu finding%s stand%s", Standing,
            Standing == 1 ? "" : "s", Standing == 1 ? "s" : "");
}

void ArgsText(Buffer &Out, const Options &O) {
  Append(Out, "tesvarn");
  // Arguments after the third are left out, as in the JSON's "arguments".
  for (int I = 0; I < O.ArgCount && I < 3; ++I) {
    Append(Out, " ");
    AppendWord(Out, O.Args[I]);
  }
}

void LineList(Buffer &Out, const Report &R) {
  const std::size_t *Counts = R.PassedOver.OfKind;
  const std::size_t *First = R.PassedOver.First;
  const char *Sep = "";
  for (std::size_t K = 0; K < LineKinds; ++K)
    if (Counts[K] > 0) {
      Appendf(Out, "%s%zu %s (line %zu%s)", Sep, Counts[K], KindText(static_cast<LineKind>(K)),
              First[K], Counts[K] > 1 ? " first" : "");
      Sep = ", ";
    }
}

// The last line with --output: what was written, or why nothing was.
void WriteOutputText(const Report &R, const Options &O, const Style &S, Buffer &Out) {
  // OutputWhy must hold a reason here. WriteOutput gives one on each path that writes nothing,
  // except after a usage error from the undo file, and then WriteText has returned before this
  // call.
  if (!R.OutputWritten) {
    Appendf(Out, "%sNot written: %s: %s%s\n", S.Bad(), O.Output, R.OutputWhy.Data, S.Off());
    return;
  }
  Appendf(Out, "%sWritten: %s, %lld bytes: the image as tesvarn leaves it", S.Good(), O.Output,
          R.OutputSize);
  if (R.CopiesPatched)
    Appendf(Out, ", in each of its %u copies", R.CopyCount);
  if (O.UndoOnlyIntact)
    Append(Out, ", the bytes that a later patch changed left as they are");
  for (std::size_t I = 0; I < R.Sums.Count; ++I)
    if (R.Sums.Items[I].Fixed) {
      // In the words of the layout's kind, as its sum-wrong says.
      const Layout &L = O.Sums.Items[R.Sums.Items[I].Given];
      // The width follows the layout: a value of 0x3F is shown as 0x3F for a byte and as 0x003F
      // for a word. Given is the index of the sum's layout in O.Sums, so that list must be kept
      // until the report is made.
      Appendf(Out, ", the %s%s of %s fixed to 0x%0*X", L.Fix ? "correction " : "",
              L.Bytes8 ? "byte" : "word", R.Sums.Items[I].Layout, L.Bytes8 ? 2 : 4,
              R.Sums.Items[I].FixedTo);
      // A negative CopyAt means that the sum is not tied to one copy, and no place is named.
      if (R.Sums.Items[I].CopyAt >= 0)
        Appendf(Out, " in the copy at 0x%04llX",
                static_cast<unsigned long long>(R.Sums.Items[I].CopyAt));
    }
  Appendf(Out, "%s\n", S.Off());
}

} // namespace

// An argument as a shell word: quoted when it holds anything but the
// characters of plain names.
void AppendWord(Buffer &T, const char *Arg) {
  // An empty argument is not plain: it comes out as '', since without quotes the word would vanish
  // from the command.
  bool Plain = *Arg != '\0';
  for (const char *P = Arg; *P; ++P)
    if (!std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/+,=:@%",
                     *P))
      Plain = false;
  if (Plain) {
    Append(T, Arg);
    return;
  }
  Append(T, "'");
  // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote and
  // opens them again, four characters in all: it's becomes 'it'\''s'. For any other character P
  // points at the rest of the argument, and the length 1 takes just that character.
  for (const char *P = Arg; *P; ++P)
    Append(T, *P == '\'' ? "'\\''" : P, *P == '\'' ? 4 : 1);
  Append(T, "'");
}

// Both ends are included. Four digits are the least, not the most: 0x10 to 0x1F gives
// 0x0010-0x001F, and 0x12345 keeps its five. The casts would turn a negative address into a huge
// one, so callers must pass none.
void AppendRange(Buffer &T, long long First, long long Last) {
  if (First == Last)
    Appendf(T, "0x%04llX", static_cast<unsigned long long>(First));
  else
    Appendf(T, "0x%04llX-0x%04llX", static_cast<unsigned long long>(First),
            static_cast<unsigned long long>(Last));
}

void WriteText(const Options &O, const Report &R, bool Colour, Buffer &Out) {
  const Style S = {Colour};
  // Silent comes before the usage error and prints nothing at all; a usage error then takes the
  // place of the whole report, because the fields below may not be filled in.
  if (R.Silent)
    return;
  if (R.Usage.Len > 0) {
    Append(Out, R.Usage.Data, R.Usage.Len);
    Append(Out, "\n");
    return;
  }
  Appendf(Out, "%s", S.Bold());
  ArgsText(Out, O);
  if (R.Status < 0)
    Appendf(Out, ": what it would print is not known%s\n", S.Off());
  else
    Appendf(Out, " would print:%s\n", S.Off());
  // tesvarn's output as it would be, byte for byte, unindented.
  Append(Out, R.Output.Data ? R.Output.Data : "", R.Output.Len);
  // Output that ends in mid-line gets a line feed here, so that the summary's blank line still
  // shows. The JSON gives the output without this addition.
  if (R.Output.Data && R.Output.Len > 0 && R.Output.Data[R.Output.Len - 1] != '\n')
    Append(Out, "\n");
  Appendf(Out, "\n%sSummary:%s ", S.Bold(), S.Off());
  if (R.Status == 0)
    Append(Out, "tesvarn completes (status 0)");
  else if (R.Status > 0)
    Appendf(Out, "tesvarn fails (status %d)", R.Status);
  else
    Append(Out, "what tesvarn would do is not known");
  // RecordCount counts all records, while R.Records may keep fewer of them (the JSON's
  // "records_more"). The last line number therefore comes from LastRecordLine and not from the
  // last item kept.
  const std::size_t Applied = R.RecordCount;
  Appendf(Out, "; %zu record%s applied", Applied, Applied == 1 ? "" : "s");
  if (Applied == 1)
    Appendf(Out, " (line %zu)", R.Records.Items[0].Line);
  else if (Applied > 1)
    Appendf(Out, " (lines %zu-%zu)", R.Records.Items[0].Line, R.LastRecordLine);
  const std::size_t Passed = R.PassedOver.All;
  Appendf(Out, ", %zu line%s passed over", Passed, Passed == 1 ? "" : "s");
  if (Passed > 0) {
    Append(Out, ": ");
    LineList(Out, R);
  }
  Append(Out, "\n");
  // A negative size means not known; the bytes written are then still told, and with none written
  // there is no Image line.
  if (R.SizeBefore >= 0)
    Appendf(Out, "Image: %lld byte%s before, %lld after; %lld byte%s written at offset 0x%04lX\n",
            R.SizeBefore, R.SizeBefore == 1 ? "" : "s", R.SizeAfter, R.Written,
            R.Written == 1 ? "" : "s", static_cast<unsigned long>(R.OffSet));
  else if (R.Written > 0)
    Appendf(Out, "Image: its size is not known; %lld byte%s written at offset 0x%04lX\n", R.Written,
            R.Written == 1 ? "" : "s", static_cast<unsigned long>(R.OffSet));
  if (R.Ranges.Count > 0) {
    Appendf(Out, "%sChanged%s (CPU addresses, image offsets):\n", S.Bold(), S.Off());
    for (std::size_t I = 0; I < R.Ranges.Count; ++I) {
      const ChangedRange &C = R.Ranges.Items[I];
      // First and Last are image offsets, both included. A range at address 0x100 with offsets
      // 0x40 to 0x4F has 16 bytes, so its last address is 0x100 + 15 = 0x10F.
      const long long Count = C.Last - C.First + 1;
      Appendf(Out, "  0x%04lX-0x%04llX  at 0x%04llX-0x%04llX  %lld byte%s, ",
              static_cast<unsigned long>(C.Address),
              static_cast<unsigned long long>(C.Address + (Count - 1)),
              static_cast<unsigned long long>(C.First), static_cast<unsigned long long>(C.Last),
              Count, Count == 1 ? "" : "s");
      // Negative when the bytes under the range are not known, which must not read as a count of
      // none.
      if (C.NotFree >= 0)
        Appendf(Out, "%lld over bytes not 0x%02X\n", C.NotFree, R.Free);
      else
        Appendf(Out, "over bytes not known\n");
    }
  }
  if (R.CopiesPatched) {
    Appendf(Out, "Copies: the patch written into each of the %u copies of %lld bytes, at offsets ",
            R.CopyCount, R.CopySize);
    AppendOffSets(Out, R);
    Append(Out, " (--all-copies)\n");
  }
  WriteSumsText(R, O.Sums.Items, S.Bold(), S.Off(), Out);
  if (R.Findings.Count > 0) {
    Appendf(Out, "%sFindings:%s\n", S.Bold(), S.Off());
    for (std::size_t I = 0; I < R.Findings.Count; ++I) {
      const Finding &F = R.Findings.Items[I];
      // Accepted is tested before Resolved below, so a finding that is both is shown as accepted.
      // An accepted finding is dimmed but keeps its "try" lines.
      const bool Stands = !F.Accepted && !F.Resolved;
      Appendf(Out, "  %s%s%s%s: %s\n", Stands ? S.Warn() : S.Dim(), IdOf(F.Id), S.Off(),
              F.Accepted   ? " (accepted)"
              : F.Resolved ? " (resolved)"
                           : "",
              F.Message.Data);
      // A resolved finding needs no command: the file written is its fix.
      if (F.Whole.Len > 0 && !F.Resolved)
        Appendf(Out, "    try: %s\n", F.Whole.Data);
      if (F.Command.Len > 0 && !F.Resolved)
        Appendf(Out, "    try: %s\n", F.Command.Data);
    }
  }
  for (std::size_t I = 0; I < R.Notes.Count; ++I)
    Appendf(Out, "%sNot checked:%s %s\n", S.Bold(), S.Off(), R.Notes.Items[I].Data);
  if (O.Undo && R.UndoWritten) {
    Appendf(Out, "Undo: %s, %zu record%s, with the same offset", O.Undo, R.UndoRecords,
            R.UndoRecords == 1 ? "" : "s");
    if (R.NotUndone > 0)
      Appendf(Out, "; %lld byte%s past the image's end stay%s: the image stays grown", R.NotUndone,
              R.NotUndone == 1 ? "" : "s", R.NotUndone == 1 ? "s" : "");
    Append(Out, "\n");
  }
  // With --output this text takes the verdict's place, so the report has one closing line, never
  // both.
  if (R.OutputAsked) {
    WriteOutputText(R, O, S, Out);
    return;
  }
  WriteVerdictLine(R, S, Out);
}

// For a caller that wants the verdict alone, without colour. Silent and Usage are not looked at
// here, so the caller must have dealt with them.
void WriteVerdict(const Report &R, Buffer &Out) { WriteVerdictLine(R, Style{false}, Out); }

void WriteJson(const Options &O, const Report &R, Buffer &Out) {
  // The commas are written by hand: each later member starts with its own, so a new one must do
  // the same, and one that may be left out must take its comma with it.
  Append(Out, "{\"version\":");
  JsonString(Out, TESVARN_VERSION);
  // A usage error ends the object early, with the exit status fixed at 2; none of the members
  // below appear.
  if (R.Usage.Len > 0) {
    Append(Out, ",\"error\":");
    JsonString(Out, R.Usage.Data, R.Usage.Len);
    Append(Out, ",\"exit_status\":2}\n");
    return;
  }
  Append(Out, ",\"arguments\":[");
  for (int I = 0; I < O.ArgCount && I < 3; ++I) {
    Append(Out, I ? "," : "");
    JsonString(Out, O.Args[I]);
  }
  Append(Out, "],\"status\":");
  if (R.Status < 0)
    Append(Out, "null");
  else
    Appendf(Out, "%d", R.Status);
  Append(Out, ",\"output\":");
  // Null when the run's outcome is not known, which differs from the empty string of a run that
  // prints nothing.
  if (R.Status < 0) {
    Append(Out, "null");
  } else {
#if defined(_WIN32)
    // As a Windows console program writes it: each LF as CR LF.
    Buffer Lines;
    // Copied piece by piece: "a", LF, "b" grows from three bytes to four. Lines owns its memory
    // and is released once the string is written.
    for (std::size_t I = 0; I < R.Output.Len; ++I)
      Append(Lines, R.Output.Data[I] == '\n' ? "\r\n" : R.Output.Data + I,
             R.Output.Data[I] == '\n' ? 2 : 1);
    JsonString(Out, Lines.Data ? Lines.Data : "", Lines.Len);
    Release(Lines);
#else
    JsonString(Out, R.Output.Data ? R.Output.Data : "", R.Output.Len);
#endif
  }
  Append(Out, ",\"offset\":");
  if (R.OffSetGiven)
    Appendf(Out, "{\"value\":%lu,\"read\":%zu}", static_cast<unsigned long>(R.OffSet),
            R.OffSetRead);
  else
    Append(Out, "null");
  Append(Out, ",\"size_before\":");
  JsonNumber(Out, R.SizeBefore);
  Append(Out, ",\"size_after\":");
  JsonNumber(Out, R.SizeAfter);
  Appendf(Out, ",\"written\":%lld,\"free\":%u,\"records\":[", R.Written, R.Free);
  for (std::size_t I = 0; I < R.Records.Count; ++I) {
    const Record &Rec = R.Records.Items[I];
    Appendf(Out, "%s{\"line\":%zu,\"address\":%lu,\"count\":%u,\"position\":%lld}", I ? "," : "",
            Rec.Line, static_cast<unsigned long>(Rec.Address), Rec.Count, Rec.Position);
  }
  // The difference is unsigned, so the list must never hold more than the count: with 10 records
  // counted and 8 kept this gives 2. "passed_over_more" works alike.
  Appendf(Out, "],\"records_more\":%zu,\"passed_over\":[", R.RecordCount - R.Records.Count);
  for (std::size_t I = 0; I < R.Passed.Count; ++I) {
    const PassedLine &L = R.Passed.Items[I];
    Appendf(Out, "%s{\"line\":%zu,\"kind\":\"%s\"}", I ? "," : "", L.Line, KindText(L.Kind));
  }
  Appendf(Out, "],\"passed_over_more\":%zu,\"ranges\":[", R.PassedOver.All - R.Passed.Count);
  for (std::size_t I = 0; I < R.Ranges.Count; ++I) {
    const ChangedRange &C = R.Ranges.Items[I];
    const long long Count = C.Last - C.First + 1;
    Appendf(Out,
            "%s{\"address\":%lu,\"last_address\":%llu,\"position\":%lld,\"last_position\":%lld,"
            "\"bytes\":%lld,\"not_free\":",
            I ? "," : "", static_cast<unsigned long>(C.Address),
            static_cast<unsigned long long>(C.Address + (Count - 1)), C.First, C.Last, Count);
    JsonNumber(Out, C.NotFree);
    Append(Out, "}");
  }
  Append(Out, "],\"findings\":[");
  for (std::size_t I = 0; I < R.Findings.Count; ++I) {
    const Finding &F = R.Findings.Items[I];
    Appendf(Out, "%s{\"id\":\"%s\",\"message\":", I ? "," : "", IdOf(F.Id));
    JsonString(Out, F.Message.Data, F.Message.Len);
    Appendf(Out, ",\"accepted\":%s", F.Accepted ? "true" : "false");
    if (R.OutputAsked)
      Appendf(Out, ",\"resolved\":%s", F.Resolved ? "true" : "false");
    // "command" holds a single command, Whole before Command; "commands", only with --output,
    // holds both in the order of the text's "try" lines. Unlike the text, a resolved finding keeps
    // its commands here.
    const Buffer &First = F.Whole.Len > 0 ? F.Whole : F.Command;
    if (First.Len > 0) {
      Append(Out, ",\"command\":");
      JsonString(Out, First.Data, First.Len);
    }
    if (R.OutputAsked) {
      Append(Out, ",\"commands\":[");
      if (F.Whole.Len > 0)
        JsonString(Out, F.Whole.Data, F.Whole.Len);
      if (F.Command.Len > 0) {
        Append(Out, F.Whole.Len > 0 ? "," : "");
        JsonString(Out, F.Command.Data, F.Command.Len);
      }
      Append(Out, "]");
      if (F.WholeJob.Len > 0) {
        Append(Out, ",\"whole_command\":");
        JsonString(Out, F.WholeJob.Data, F.WholeJob.Len);
      }
    }
    // A string in hexadecimal, whereas the "offset" of the whole report holds a plain number.
    if (F.HasOffset)
      Appendf(Out, ",\"offset\":\"0x%04lX\"", static_cast<unsigned long>(F.Offset));
    // Appended as it stands, so Fields must already be valid JSON members, each with its leading
    // comma.
    Append(Out, F.Fields.Data ? F.Fields.Data : "", F.Fields.Len);
    Append(Out, "}");
  }
  Append(Out, "],\"not_checked\":[");
  for (std::size_t I = 0; I < R.Notes.Count; ++I) {
    Append(Out, I ? "," : "");
    JsonString(Out, R.Notes.Items[I].Data, R.Notes.Items[I].Len);
  }
  Append(Out, "],\"undo\":");
  // WriteOutput clears UndoWritten when it removes the undo file after a failed output, so no file
  // is named that is gone.
  if (O.Undo && R.UndoWritten) {
    Append(Out, "{\"file\":");
    JsonString(Out, O.Undo);
    Appendf(Out, ",\"records\":%zu,\"not_undone\":%lld}", R.UndoRecords, R.NotUndone);
  } else {
    Append(Out, "null");
  }
  WriteSumsJson(R, O.Sums.Items, Out);
  // Present whenever --all-copies was given, with "patched" false if the copies were not written;
  // the text has its line only when they were.
  if (O.AllCopies) {
    Appendf(Out, ",\"copies\":{\"count\":%u,\"size\":%lld,\"patched\":%s}", R.CopyCount, R.CopySize,
            R.CopiesPatched ? "true" : "false");
  }
  if (R.OutputAsked) {
    Append(Out, ",\"output_file\":{\"file\":");
    JsonString(Out, O.Output);
    Appendf(Out, ",\"written\":%s,\"size\":", R.OutputWritten ? "true" : "false");
    // The -1 makes JsonNumber write null, so no size is given for a file that was not written.
    JsonNumber(Out, R.OutputWritten ? R.OutputSize : -1);
    Append(Out, ",\"why_not\":");
    JsonString(Out, R.OutputWritten ? nullptr : R.OutputWhy.Data);
    Append(Out, ",\"sums_fixed\":[");
    // Sums that were not fixed are skipped, so the index cannot decide on the comma: if only the
    // third were fixed, the list would start with one.
    const char *Sep = "";
    for (std::size_t I = 0; I < R.Sums.Count; ++I)
      if (R.Sums.Items[I].Fixed) {
        // A layout holds nothing to escape (WriteSumsJson).
        Appendf(Out, "%s{\"layout\":\"%s\",\"word\":%u}", Sep, R.Sums.Items[I].Layout,
                R.Sums.Items[I].FixedTo);
        Sep = ",";
      }
    Append(Out, "]}");
  }
  Appendf(Out, ",\"exit_status\":%d}\n", ExitStatus(R));
}

} // namespace check
} // namespace tesvarn
