// Micro-benchmarks of the hot loop: the line reader and the record decoder,
// on the records of a full 32 KiB image at 8000-FFFF.
#include "s19line.h"
#include "s1record.h"
#include "target.h"
#include "tesvarn.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tesvarn;

// The seed is fixed, so the same records come out on every run and timings can be compared.
// Addresses go up by 32 from 8000 to FFE0, which makes 1,024 records. The empty last argument
// leaves the line end off; BM_ReadLine adds its own.
std::vector<std::string> FullImageRecords() {
  std::vector<std::string> Lines;
  unsigned Seed = 7;
  for (unsigned A = 0x8000; A < 0x10000; A += 32) {
    std::uint8_t Data[32];
    for (std::uint8_t &B : Data) {
      Seed = Seed * 1103515245u + 12345u;
      B = static_cast<std::uint8_t>(Seed >> 24);
    }
    Lines.push_back(S19Line('1', A, Data, sizeof Data, ""));
  }
  return Lines;
}

void BM_ApplyS1Record(benchmark::State &State) {
  const std::vector<std::string> Lines = FullImageRecords();
  auto Run = std::make_unique<PatchRun>();
  Run->OffSet = 0x8000;
  Run->fpio_bin.File = std::tmpfile();
  std::size_t Next = 0;
  for (auto _ : State) {
    const std::string &L = Lines[Next];
    // Wraps to the first record after the last, so the loop can run longer than the 1,024 records.
    Next = (Next + 1) % Lines.size();
    L.copy(Run->Buf, L.size());
    // std::string::copy writes no terminator, so it is put here by hand.
    Run->Buf[L.size()] = '\0';
    Run->BufLen = L.size();
    ApplyS1Record(*Run);
  }
  // 74 is the length of one record: S1, two count digits, four address digits, 64 data digits and
  // two checksum digits.
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * 74);
  CloseTarget(*Run);
}
BENCHMARK(BM_ApplyS1Record);

void BM_ReadLine(benchmark::State &State) {
  std::string Text;
  for (const std::string &L : FullImageRecords())
    Text += L + "\r\n";
  auto Run = std::make_unique<PatchRun>();
  Run->fpi.File = std::tmpfile();
  std::fwrite(Text.data(), 1, Text.size(), Run->fpi.File);
  std::int64_t Lines = 0;
  for (auto _ : State) {
    // The first rewind also makes the stream, just written to, ready for reading.
    std::rewind(Run->fpi.File);
    // Rewinding moves only the FILE; the reader's own positions and end mark must be set back with
    // it.
    Run->fpi.Pos = Run->fpi.End = 0;
    Run->fpi.AtEnd = false;
    while (ReadLine(*Run) == ReadStatus::Line)
      ++Lines;
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(Text.size()));
  State.counters["lines"] =
      benchmark::Counter(static_cast<double>(Lines), benchmark::Counter::kIsRate);
  std::fclose(Run->fpi.File);
}
BENCHMARK(BM_ReadLine);

} // namespace

BENCHMARK_MAIN();
