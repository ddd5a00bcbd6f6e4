// The page in a real Chromium (Debian's, or the one TESVARN_CHROMIUM names),
// headless, loaded from file:// with the network cut off. Each test drives
// it as a user would: files chosen, Patch pressed, the output read, the
// patched image saved.
//
//   TESVARN_PAGE=build/web/tesvarn.html node --test tests/web/page.test.mjs
import assert from 'node:assert/strict';
import { accessSync, constants, readFileSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const pageFile = process.env.TESVARN_PAGE || join(root, 'build', 'web', 'tesvarn.html');
const example = (name) => readFileSync(join(root, 'examples', name));

const B = 'Tesvarn, v2.00\n\nPatches an ECM bin from an assembler .S19 file\n\n';
const D = '\nDone. . .\n';

function findChromium() {
  if (process.env.TESVARN_CHROMIUM) return process.env.TESVARN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter).filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  }
  throw new Error('no chromium on PATH: install it, or name it in TESVARN_CHROMIUM');
}

let browser;
before(async () => {
  const executablePath = findChromium();
  try {
    browser = await chromium.launch({
      executablePath,
      headless: true,
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run', '--disable-quic'],
    });
  } catch (e) {
    // Not a result of the page: no test has run.
    throw new Error(`could not start chromium (${executablePath}): ${e.message}`);
  }
});
after(() => browser?.close());

// A fresh page with the network off; every request it makes is kept.
// `listen` is called with the page before it loads.
async function open(viewport = { width: 1000, height: 900 }, listen = () => {}) {
  const context = await browser.newContext({ offline: true, acceptDownloads: true, viewport });
  const page = await context.newPage();
  listen(page);
  page.requests = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(pathToFileURL(pageFile).href);
  page.runs = 0;
  return page;
}

async function close(page) {
  assert.deepEqual(page.errors, []);
  const remote = page.requests.filter((url) => !/^(file|blob|data):/.test(url));
  assert.deepEqual(remote, [], 'the page asked for something off this machine');
  await page.context().close();
}

const file = (name, bytes) => ({
  name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes),
});

// Chooses the files, sets the offset, presses Patch and waits for the run.
async function patch(page, s19, image, offset = '0x8000') {
  await page.getByLabel('S-record file').setInputFiles(s19);
  await page.getByLabel('Image file').setInputFiles(image);
  await page.getByLabel('Offset').fill(offset);
  await page.getByRole('button', { name: 'Patch', exact: true }).click();
  await finished(page);
}

async function finished(page) {
  await page.getByRole('heading', { name: `Run ${++page.runs}`, exact: true }).waitFor();
  return page.getByLabel('Output', { exact: true }).textContent();
}

const output = (page) => page.getByLabel('Output', { exact: true }).textContent();
const changed = (page) => page.getByLabel('Changed bytes', { exact: true }).textContent();
const saveButton = (page) => page.getByRole('button', { name: 'Save patched image' });

async function save(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), saveButton(page).click()]);
  const path = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

// What examples/run prints for the changed bytes, from the two images.
function changedRows(before, after, rows) {
  const hex = (b) => b.toString(16).toUpperCase().padStart(2, '0');
  const lines = [];
  for (let i = 0; i < before.length; i++)
    if (before[i] !== after[i])
      lines.push(`  0x${i.toString(16).toUpperCase().padStart(4, '0')}  ${hex(before[i])} -> ${hex(after[i])}`);
  return { count: lines.length, text: lines.slice(0, rows).join('\n') };
}

async function assertFailed(page, message, meaning) {
  assert.equal(await output(page), B + message);
  await assert.doesNotReject(page.getByText('Exit status 1: the run failed.').waitFor());
  assert.equal(await saveButton(page).isVisible(), false);
  assert.equal(await page.getByLabel('Changed bytes', { exact: true }).isVisible(), false);
  assert.match(await page.locator('#unchanged').textContent(), /was not changed: the page works on a copy/);
  assert.match(await page.locator('#meaning').textContent(), meaning);
}

test('the shipped example: the output, the changed bytes, the saved image', async () => {
  const page = await open();
  await patch(page, join(root, 'examples', 'patch.s19'), join(root, 'examples', 'ecm.bin'));
  assert.equal(await output(page), B + D);
  await assert.doesNotReject(page.getByText('Exit status 0: the run is complete').waitFor());
  const want = changedRows(example('ecm.bin'), example('ecm-patched.bin'), 16);
  assert.equal(await changed(page), `image offset, before, after:\n${want.text}\n` +
               `  ... the first 16 of ${want.count} changed bytes`);
  const saved = await save(page);
  assert.equal(saved.name, 'ecm-patched.bin');
  assert.ok(saved.bytes.equals(example('ecm-patched.bin')), 'the saved image is not ecm-patched.bin');
  if (process.env.TESVARN_SCREENSHOT)
    await page.screenshot({ path: process.env.TESVARN_SCREENSHOT, fullPage: true });

  // The page's own policy stops a request before it leaves.
  const blocked = await page.evaluate(() => new Promise((done) => {
    document.addEventListener('securitypolicyviolation', (e) => done(e.effectiveDirective));
    fetch('http://127.0.0.1:9/').catch(() => {});
  }));
  assert.equal(blocked, 'connect-src');
  await close(page);
});

test('a checksum failure: the exact message, no download', async () => {
  // A phone's width: the long line wraps instead of widening the page.
  const page = await open({ width: 360, height: 740 });
  const line = 'S1048000AAD0' + ' ; patch'.repeat(40);
  await patch(page, file('bad.s19', `S1048000AAD0\r\n${line}\n`), file('ecm.bin', Buffer.alloc(4)));
  await assertFailed(page, 'CkSum Failure: 0xFE  0xD0\nS1048000AAD0\n', /record is damaged/);
  assert.match(await page.locator('#unchanged').textContent(), /^Your image ecm\.bin was not changed/);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} px wide on a 360 px screen`);
  await close(page);
});

test('a record below the offset: the message, no download', async () => {
  const page = await open();
  await patch(page, file('low.s19', 'S1048000AAD1\nS1047FFF007D\n'), file('ecm.bin', Buffer.alloc(2)));
  await assertFailed(page, 'Error: s19 address less then offset value:\n\n' +
                     '\tOffset:       0x8000\n\ts19 address:  0x7FFF\n', /lies below the offset/);
  await close(page);
});

test('an empty image that the records grow, both files dropped on the page', async () => {
  const page = await open();
  const dropped = await page.evaluateHandle(() => {
    const files = new DataTransfer();
    files.items.add(new File([''], 'blank'));
    files.items.add(new File(['S1078010DEADBEEF30\n'], 'grow.s19'));
    return files;
  });
  await page.dispatchEvent('h1', 'drop', { dataTransfer: dropped });
  await page.getByRole('button', { name: 'Patch', exact: true }).click();
  await finished(page);
  assert.equal(await output(page), B + D);
  const text = await changed(page);
  assert.match(text, /^image offset, before, after:\n  0x0000  -- -> 00\n/);
  assert.match(text, /\n  0x000F  -- -> 00\n  \.\.\. the first 16 of 20 changed bytes\n/);
  assert.match(text, /The image grew from 0 to 20 bytes\.$/);
  const saved = await save(page);
  assert.equal(saved.name, 'blank-patched');
  assert.ok(saved.bytes.equals(Buffer.from([...Array(16).fill(0), 0xde, 0xad, 0xbe, 0xef])));
  await close(page);
});

test('run after run: each on the image as chosen, the last on other files', async () => {
  const page = await open();
  const s19 = join(root, 'examples', 'patch.s19'), image = join(root, 'examples', 'ecm.bin');
  await patch(page, s19, image);
  const first = await changed(page);
  // Patch again without choosing anew: the same bytes change, so the run
  // started from the original image and not from the last result.
  await page.getByRole('button', { name: 'Patch', exact: true }).click();
  await finished(page);
  assert.equal(await changed(page), first);
  assert.ok((await save(page)).bytes.equals(example('ecm-patched.bin')));

  await patch(page, file('two.s19', 'S1058002030471\n'), file('two.img', 'ABCD'), '8000');
  assert.equal(await output(page), B + D);
  assert.equal(await changed(page), 'image offset, before, after:\n  0x0002  43 -> 03\n  0x0003  44 -> 04');
  const saved = await save(page);
  assert.equal(saved.name, 'two-patched.img');
  assert.ok(saved.bytes.equals(Buffer.from([0x41, 0x42, 3, 4])));

  // A failure after a success leaves nothing to save.
  await patch(page, file('two.s19', 'S1058002030470\n'), file('two.img', 'ABCD'));
  await assertFailed(page, 'CkSum Failure: 0xFE  0x70\nS1058002030470\n', /damaged/);
  await close(page);
});

test('the whole flow with the keyboard alone, on a phone', async () => {
  // One listener for the whole test, set before the page loads. Playwright
  // intercepts the file chooser only while a listener is there: one per
  // choice (waitForEvent) turned interception off after the first and on
  // again racing the next key, and on a busy machine the key could win and
  // open a chooser that no one saw.
  const choosers = [];
  let chosen = null;
  const page = await open({ width: 360, height: 740 }, (p) => p.on('filechooser', (chooser) => {
    choosers.push(chooser);
    if (chosen) chosen();
  }));
  const choose = async (path) => {
    const next = new Promise((resolve) => { chosen = resolve; });
    await page.keyboard.press('Space');
    if (!choosers.length) await next;
    chosen = null;
    await choosers.shift().setFiles(path);
  };
  const focused = () => page.evaluate(() => document.activeElement.id);

  await page.keyboard.press('Tab');
  assert.equal(await focused(), 's19');
  await choose(join(root, 'examples', 'patch.s19'));
  assert.equal(await page.$eval('#s19', (input) => input.files[0]?.name), 'patch.s19');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'image');
  await choose(join(root, 'examples', 'ecm.bin'));
  assert.equal(await page.$eval('#image', (input) => input.files[0]?.name), 'ecm.bin');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'offset');
  assert.equal(await page.getByLabel('Offset').inputValue(), '0x8000');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'patch');
  await page.keyboard.press('Enter');
  assert.equal(await finished(page), B + D);

  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'save');
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  assert.ok(readFileSync(await download.path()).equals(example('ecm-patched.bin')));
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} px wide on a 360 px screen`);
  await close(page);
});
