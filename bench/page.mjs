// Times tesvarn.html in headless Chromium against the native binary: on the
// shipped example, on the benchmark's full 32 KiB image, and on a 200 KB
// S-record file over a 2 MiB image (made here, the same bytes every time).
// For the page, the time from pressing Patch to the result in the page (its
// heading written) and to the result painted (the frame after that), each
// run a fresh instance of the module, as the page makes it; for the binary,
// the whole process, started afresh on a fresh copy of the image. Medians of
// RUNS.
//
//   usage: TESVARN_CHROMIUM=CHROMIUM node bench/page.mjs PAGE TOOL INPUT_DIR [RUNS]
//   INPUT_DIR holds patch.s19 and ecm.bin (the example), full.s19 and
//   image.bin (bench/gen.cpp's)
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'tests', 'web', 'package.json'))('playwright-core');
const [pageFile, tool, inputs, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 20);
const cases = [['example', 'patch.s19', 'ecm.bin'], ['full 32 KiB', 'full.s19', 'image.bin'],
               ['200 KB, 2 MiB', 'wide.s19', 'wide.bin']];
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return (s[(s.length - 1) >> 1] + s[s.length >> 1]) / 2; };

const browser = await chromium.launch({
  executablePath: process.env.TESVARN_CHROMIUM,
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-quic'],
});
const context = await browser.newContext({ offline: true });
const scratch = mkdtempSync(join(tmpdir(), 'tesvarn-bench-'));

// wide.s19: records of 32 bytes at 0x8000 to 0xFFFF, at addresses of a
// fixed sequence, up to 200 KB; wide.bin: 2 MiB of another sequence.
let seed = 2026;
const next = () => (seed = (seed * 1664525 + 1013904223) >>> 0) >>> 24;
const hex2 = (b) => b.toString(16).toUpperCase().padStart(2, '0');
let wide = '';
while (wide.length < 200 * 1024) {
  const address = 0x8000 + (next() << 7 | next() >> 1) % 0x7FE0;
  const bytes = [35, address >> 8, address & 0xff, ...Array.from({ length: 32 }, next)];
  const sum = bytes.reduce((a, b) => a + b, 0);
  wide += 'S1' + bytes.map(hex2).join('') + hex2(0xff - (sum & 0xff)) + '\r\n';
}
writeFileSync(join(scratch, 'wide.s19'), wide + 'S9030000FC\r\n');
writeFileSync(join(scratch, 'wide.bin'), Buffer.from(Array.from({ length: 2 << 20 }, next)));
const inputOf = (name) => (name.startsWith('wide.') ? join(scratch, name) : join(inputs, name));
const rows = [];
for (const [name, s19, image] of cases) {
  const page = await context.newPage();
  await page.goto(pathToFileURL(pageFile).href);
  await page.getByLabel('S-record file').setInputFiles(inputOf(s19));
  await page.getByLabel('Image file').setInputFiles(inputOf(image));
  // Pressing Patch to the result in the page, when the result's heading
  // changed, and to the result painted: the frame after that, and a task
  // after that frame's paint.
  await page.evaluate(() => {
    window.times = [];
    let start = 0;
    document.getElementById('run').addEventListener('submit', () => { start = performance.now(); }, true);
    const afterPaint = (done) => requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = done;
      channel.port2.postMessage(0);
    });
    new MutationObserver(() => {
      const shown = performance.now() - start;
      afterPaint(() => window.times.push([shown, performance.now() - start]));
    }).observe(document.getElementById('result-title'), { childList: true });
  });
  for (let i = 0; i < runs; i++) {
    await page.getByRole('button', { name: 'Patch', exact: true }).click();
    await page.getByRole('heading', { name: `Run ${i + 1}`, exact: true }).waitFor();
    await page.waitForFunction((n) => window.times.length === n, i + 1);
  }
  const times = await page.evaluate(() => window.times);
  await page.close();

  const native = [];
  for (let i = 0; i < runs; i++) {
    copyFileSync(inputOf(image), join(scratch, 'img.bin'));
    const t0 = performance.now();
    const run = spawnSync(tool, [inputOf(s19), '0x8000', join(scratch, 'img.bin')]);
    native.push(performance.now() - t0);
    if (run.status !== 0) throw new Error(`${tool} failed on ${s19}`);
  }
  rows.push([name, statSync(inputOf(s19)).size, times[0][1], median(times.map((t) => t[0])),
             median(times.map((t) => t[1])), median(native)]);
}
await browser.close();
rmSync(scratch, { recursive: true });

console.log(`tesvarn.html: ${statSync(pageFile).size} bytes; medians of ${runs} runs, ms`);
console.log('input          S19 bytes   page first   in the page   painted   native median');
for (const [name, size, first, shown, painted, native] of rows)
  console.log(`${name.padEnd(14)} ${String(size).padStart(9)} ${first.toFixed(2).padStart(12)}` +
              ` ${shown.toFixed(2).padStart(13)} ${painted.toFixed(2).padStart(9)}` +
              ` ${native.toFixed(2).padStart(15)}`);
console.log('page first: the first run, painted, which also compiles the module; in the page:');
console.log('Patch pressed to the result written; painted: to the frame that shows it.');
