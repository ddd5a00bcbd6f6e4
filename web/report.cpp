// The page's entry point: the run as src/main.cpp starts it, with the run's
// report hook set to write what the tool did into /report, one plain line
// each, which page.js reads after the run:
//
//   offset VALUE READ LENGTH      the offset as read; characters read, of LENGTH
//   record ADDRESS COUNT POSITION a record applied: its address, its data
//                                 bytes, the image position of its first byte
//   passed KIND                   a line passed over: S0 S2 S3 S5 S (other) text
//
// Numbers in decimal. Built into the page's module only.
#include "tesvarn.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

std::FILE *Report = nullptr;
std::size_t OffSetLength = 0;

void OffSetRead(tesvarn::PatchRun &, const tesvarn::OffSetEvent &Event) {
  std::fprintf(Report, "offset %lu %zu %zu\n", static_cast<unsigned long>(Event.OffSet), Event.Read,
               OffSetLength);
}

void RecordApplied(tesvarn::PatchRun &, const tesvarn::RecordEvent &Event) {
  std::fprintf(Report, "record %lu %u %lld\n", static_cast<unsigned long>(Event.FileLoc),
               static_cast<unsigned>(Event.ByteCount), Event.Position);
}

void LinePassedOver(tesvarn::PatchRun &, const tesvarn::LineEvent &Event) {
  static const char *const Names[] = {"S0", "S2", "S3", "S5", "S", "text"};
  std::fprintf(Report, "passed %s\n", Names[static_cast<int>(Event.Kind)]);
}

const tesvarn::RunReport Hooks = {OffSetRead, RecordApplied, LinePassedOver};

// The run's state: in static storage, as src/main.cpp keeps it, but zeroed,
// its constructor run at the start. A PatchRun initialised at compile time,
// its few fields that are not zero among 130 KB of buffers, is the module's
// data, which the page carries as text unless the optimiser packs the zeros
// away; zeroed storage it never carries.
alignas(tesvarn::PatchRun) unsigned char RunStorage[sizeof(tesvarn::PatchRun)];

} // namespace

int main(int argc, char *argv[]) {
  tesvarn::PatchRun &Run = *new (RunStorage) tesvarn::PatchRun;
  // Closed by the end of the process, which writes out what it holds, after
  // a failure as after a complete run.
  Report = std::fopen("/report", "w");
  if (Report)
    Run.ReportHook = &Hooks;
  OffSetLength = argc > 2 ? std::strlen(argv[2]) : 0;
  return tesvarn::RunPatch(Run, argc, argv);
}
