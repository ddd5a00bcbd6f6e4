// Times tesvarn.html in headless Chromium against the native binary, on the
// shipped example and on the benchmark's full 32 KiB image: for the page, the
// time from pressing Patch to the output on the page (each run a fresh
// instance of the module, as the page makes it); for the binary, the whole
// process, started afresh on a fresh copy of the image. Medians of RUNS.
//
//   usage: TESVARN_CHROMIUM=CHROMIUM node bench/page.mjs PAGE TOOL INPUT_DIR [RUNS]
//   INPUT_DIR holds patch.s19 and ecm.bin (the example), full.s19 and
//   image.bin (bench/gen.cpp's)
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'tests', 'web', 'package.json'))('playwright-core');
const [pageFile, tool, inputs, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 20);
const cases = [['example', 'patch.s19', 'ecm.bin'], ['full 32 KiB', 'full.s19', 'image.bin']];
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return (s[(s.length - 1) >> 1] + s[s.length >> 1]) / 2; };

const browser = await chromium.launch({
  executablePath: process.env.TESVARN_CHROMIUM,
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-quic'],
});
const context = await browser.newContext({ offline: true });
const scratch = mkdtempSync(join(tmpdir(), 'tesvarn-bench-'));
const rows = [];
for (const [name, s19, image] of cases) {
  const page = await context.newPage();
  await page.goto(pathToFileURL(pageFile).href);
  await page.getByLabel('S-record file').setInputFiles(join(inputs, s19));
  await page.getByLabel('Image file').setInputFiles(join(inputs, image));
  // Pressing Patch to the output shown, as the page itself clocks it.
  await page.evaluate(() => {
    window.times = [];
    let start = 0;
    document.getElementById('run').addEventListener('submit', () => { start = performance.now(); }, true);
    new MutationObserver(() => window.times.push(performance.now() - start))
      .observe(document.getElementById('result-title'), { childList: true });
  });
  for (let i = 0; i < runs; i++) {
    await page.getByRole('button', { name: 'Patch', exact: true }).click();
    await page.getByRole('heading', { name: `Run ${i + 1}`, exact: true }).waitFor();
  }
  const times = await page.evaluate(() => window.times);
  await page.close();

  const native = [];
  for (let i = 0; i < runs; i++) {
    copyFileSync(join(inputs, image), join(scratch, 'img.bin'));
    const t0 = performance.now();
    const run = spawnSync(tool, [join(inputs, s19), '0x8000', join(scratch, 'img.bin')]);
    native.push(performance.now() - t0);
    if (run.status !== 0) throw new Error(`${tool} failed on ${s19}`);
  }
  rows.push([name, statSync(join(inputs, s19)).size, times[0], median(times), median(native)]);
}
await browser.close();
rmSync(scratch, { recursive: true });

console.log(`tesvarn.html: ${statSync(pageFile).size} bytes; medians of ${runs} runs, ms`);
console.log('input          S19 bytes   page first   page median   native median');
for (const [name, size, first, page, native] of rows)
  console.log(`${name.padEnd(14)} ${String(size).padStart(9)} ${first.toFixed(2).padStart(12)}` +
              ` ${page.toFixed(2).padStart(13)} ${native.toFixed(2).padStart(15)}`);
