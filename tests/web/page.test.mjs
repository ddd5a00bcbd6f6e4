// The page in a real Chromium (Debian's, or the one TESVARN_CHROMIUM names),
// headless, loaded from file:// with the network cut off. Each test drives
// it as a user would: files chosen or dropped, Patch pressed, what the page
// says read back, the patched image saved. What the page says the run did is
// checked against the tool's own result (examples/ecm-patched.bin, made by
// the native build), the records of examples/patch.s19 and the findings that
// tesvarn-check gives for the same files, never against the page's own
// arithmetic.
//
//   TESVARN_PAGE=build/web/tesvarn.html node --test tests/web/page.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const pageFile = process.env.TESVARN_PAGE || join(root, 'build', 'web', 'tesvarn.html');
const example = (name) => readFileSync(join(root, 'examples', name));
const examplePath = (name) => join(root, 'examples', name);
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const version = /project\(tesvarn VERSION ([0-9.]+)/.exec(readFileSync(join(root, 'CMakeLists.txt'), 'utf8'))[1];

// The banner is fixed output, v2.00 whatever the project version (the
// footer shows that one).
const B = 'Tesvarn, v2.00\n\nPatches an ECM bin from an assembler .S19 file\n\n';
const D = '\nDone. . .\n';
// The last line of tesvarn-check's report, whose words the page's status
// gives after the tool's exit status.
const VERDICT = 'Safe to run tesvarn with these arguments: ';
const PHONE = { width: 360, height: 740 };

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

// A browser that does not start is said plainly, apart from a wrong result.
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

const scratch = mkdtempSync(join(tmpdir(), 'tesvarn-page-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// A fresh page with the network off; every request it makes is kept.
// `listen` is called with the page before it loads; `options` go to the context.
async function open(viewport = { width: 1000, height: 900 }, { listen = () => {}, ...options } = {}) {
  const context = await browser.newContext({ offline: true, acceptDownloads: true, viewport, ...options });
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
const s19Field = (page) => page.getByLabel('S-record file', { exact: true });
const imageField = (page) => page.getByLabel('Image file', { exact: true });
const patchButton = (page) => page.getByRole('button', { name: 'Patch', exact: true });

// Chooses the files, sets the offset, presses Patch and waits for the run.
async function patch(page, s19, image, offset = '0x8000') {
  await s19Field(page).setInputFiles(s19);
  await imageField(page).setInputFiles(image);
  await page.getByLabel('Offset').fill(offset);
  await patchButton(page).click();
  await finished(page);
}

// A run in the page's thread is shown at once and announced only once both
// files have been read again (and found as the run read them): until then
// its findings are not yet said to a reader, and a file changed on disk
// meanwhile takes the run away. So a run counts as finished once announced,
// as it does for a user who hears it.
async function finished(page) {
  await page.getByRole('heading', { name: `Run ${++page.runs}`, exact: true }).waitFor();
  await page.waitForFunction(() => document.getElementById('announce').textContent !== '');
  return output(page);
}

const output = (page) => page.getByLabel('Output', { exact: true }).textContent();
const saveButton = (page) => page.getByRole('button', { name: /^Save patched image/ });
const status = (page) => page.locator('#status');

// The summary as term: detail.
async function summary(page) {
  return page.locator('#summary').evaluate((dl) => {
    const out = {};
    for (const dt of dl.querySelectorAll('dt')) out[dt.textContent] = dt.nextElementSibling.textContent;
    return out;
  });
}
// The findings shown, each as its id, then the engine's message.
const findings = (page) => page.locator('#findings li > p:first-child').allTextContents();
const findingIds = async (page) => (await findings(page)).map((f) => f.split(/[ :]/)[0]);
const rangeTitles = (page) => page.getByRole('list', { name: 'Changed bytes' }).locator('summary').allTextContents();

// Every changed byte the page lists, each range opened in turn: image
// offset, address, before, after.
async function listedBytes(page) {
  const list = page.getByRole('list', { name: 'Changed bytes' });
  const n = await list.locator('details').count();
  const rows = [];
  for (let i = 0; i < n; i++) {
    const details = list.locator('details').nth(i);
    await details.locator('summary').click();
    await details.locator('table').waitFor();
    rows.push(...await details.locator('tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.cells].map((c) => c.textContent).join(' '))));
  }
  return rows;
}

async function save(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), saveButton(page).click()]);
  const path = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

const hex = (n, w = 4) => '0x' + n.toString(16).toUpperCase().padStart(w, '0');
const hex2 = (b) => b.toString(16).toUpperCase().padStart(2, '0');
// Two copies of an image, as a 27C512 read of a 32 KiB ECM holds them.
const twice = (bytes) => Buffer.concat([bytes, bytes]);

// The bytes the native build changed, as the page should list them.
function nativeChanges(before, after, offset) {
  const rows = [];
  for (let i = 0; i < after.length; i++)
    if (before[i] !== after[i]) rows.push(`${hex(i)} ${hex(i + offset)} ${hex2(before[i])} ${hex2(after[i])}`);
  return rows;
}

// Findings stand, those of Ids and no other: the status is not the success
// colour's, the findings are shown and announced.
async function assertFindings(page, ids) {
  assert.deepEqual(await findingIds(page), ids);
  assert.notEqual(await status(page).getAttribute('class'), 'good');
  assert.ok(await page.locator('#findings').isVisible());
  assert.match(await page.locator('#announce').textContent(), new RegExp(` ${ids[0]}: `));
}

// And the status gives the engine's count of the Standing findings among
// them, and Save is not the page's primary action and says that the
// result needs checking, for as many.
async function assertWarned(page, ids, standing = ids.length) {
  await assertFindings(page, ids);
  const stand = standing === 1 ? '1 finding stands' : `${standing} findings stand`;
  assert.equal(await status(page).textContent(),
               `Exit status 0: the run is complete. ${VERDICT}no, ${stand}. Check the result before you flash it.`);
  assert.equal(await saveButton(page).textContent(),
               `Save patched image (needs checking: ${standing} finding${standing === 1 ? '' : 's'})`);
  assert.doesNotMatch(await saveButton(page).getAttribute('class') || '', /primary/);
}

async function assertClean(page) {
  assert.deepEqual(await findings(page), []);
  assert.equal(await status(page).getAttribute('class'), 'good');
  assert.equal(await saveButton(page).textContent(), 'Save patched image');
  assert.match(await saveButton(page).getAttribute('class'), /primary/);
}

async function assertFailed(page, message, meaning) {
  assert.equal(await output(page), B + message);
  assert.equal(await status(page).textContent(), `Exit status 1: the run failed. ${VERDICT}no, it would fail.`);
  assert.equal(await saveButton(page).isVisible(), false);
  assert.equal(await page.getByRole('list', { name: 'Changed bytes' }).isVisible(), false);
  assert.match(await page.locator('#unchanged').textContent(), /was not changed: the page works on a copy/);
  assert.match(await page.locator('#meaning').textContent(), meaning);
}

const focused = (page) => page.evaluate(() => document.activeElement.id);

// The records of examples/patch.s19, joined where they touch, as the tool
// applies them at 0x8000.
const EXAMPLE_RANGES = [
  'Addresses 0x8000 to 0x8002, image offsets 0x0000 to 0x0002: 3 bytes written, 3 changed',
  'Addresses 0x8230 to 0x8247, image offsets 0x0230 to 0x0247: 24 bytes written, 24 changed',
  'Addresses 0x8A40 to 0x8A51, image offsets 0x0A40 to 0x0A51: 18 bytes written, 18 changed',
  'Addresses 0x9C10 to 0x9C11, image offsets 0x1C10 to 0x1C11: 2 bytes written, 2 changed',
];

test('the shipped example: what the run did, where it landed, every changed byte, the saved image', async () => {
  const page = await open({ width: 1280, height: 800 });
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
  assert.equal(await output(page), B + D);
  assert.equal(await status(page).textContent(), `Exit status 0: the run is complete. ${VERDICT}yes.`);
  await assertClean(page);
  const want = nativeChanges(example('ecm.bin'), example('ecm-patched.bin'), 0x8000);
  assert.equal(want.length, 47);
  assert.deepEqual(await summary(page), {
    'Records from': 'patch.s19',
    Image: 'ecm.bin, 32,768 bytes',
    'Offset used': '0x8000',
    'Records applied': '6',
    Addresses: '0x8000 to 0x9C11, in 4 ranges',
    'Image offsets': '0x0000 to 0x1C11',
    'Lines passed over': '1 S0',
    'Image size': '32,768 bytes, unchanged',
    'Bytes written': '47',
    'Bytes changed': String(want.length),
  });
  // The map: the image drawn, a mark for each range, named for readers.
  const map = page.getByRole('img', { name: /^The image, 32,768 bytes, with 4 ranges written/ });
  assert.equal(await map.locator('rect.map-range').count(), 4);
  assert.deepEqual(await rangeTitles(page), EXAMPLE_RANGES);
  // Every one of the 47, with its offset and its address, none drawn before asked for.
  assert.equal(await page.locator('#ranges table').count(), 0);
  assert.deepEqual(await listedBytes(page), want);

  // Named after both files, said once it is saved and not before.
  const savedAs = page.getByText('Saved as ecm+patch.bin: your ecm.bin stays as it is.');
  assert.equal(await savedAs.count(), 0);
  const saved = await save(page);
  assert.ok(await savedAs.isVisible());
  assert.equal(saved.name, 'ecm+patch.bin');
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

// Catches a changed range or byte that the page leaves out of its list
// when a patch has more ranges than it shows at once.
test('thirty ranges: the first listed at once, the rest on asking, every byte with its address', async () => {
  const page = await open();
  const ck = (bytes) => (0xff - (bytes.reduce((a, b) => a + b, 0) & 0xff)).toString(16).padStart(2, '0');
  let s19 = '';
  for (let i = 0; i < 30; i++) {
    const bytes = [0x05, 0x80 + (i >> 4), (i & 15) << 4, 0xA0 + i, 0x01];
    s19 += 'S1' + Buffer.from(bytes).toString('hex') + ck(bytes) + '\n';
  }
  await patch(page, file('many.s19', s19), file('ecm.bin', Buffer.alloc(0x8000)));
  await assertClean(page);
  assert.equal((await summary(page))['Bytes changed'], '60');
  assert.equal((await rangeTitles(page)).length, 24);
  await page.getByRole('button', { name: 'Show the other 6 ranges' }).click();
  const titles = await rangeTitles(page);
  assert.equal(titles.length, 30);
  assert.equal(titles[29], 'Addresses 0x81D0 to 0x81D1, image offsets 0x01D0 to 0x01D1: 2 bytes written, 2 changed');
  const bytes = await listedBytes(page);
  assert.equal(bytes.length, 60);
  assert.equal(bytes[59], '0x01D1 0x81D1 00 01');
  await close(page);
});

// Offsets that the tool reads otherwise than meant, or that put the image
// where its end cannot be reached: the tool says "Done" to each.
test('an offset not read as typed, or unlikely for the image: the findings, in the engine\'s words', async () => {
  const page = await open();
  const cases = [
    ['0x80O0', ['offset-not-all-read', 'offset-unlikely', 'image-grows'],
     'offset-not-all-read: the offset "0x80O0" is read up to "O" (character 5), no hex digit: the offset used is 0x0080'],
    ['', ['offset-no-digit', 'offset-unlikely', 'image-grows'], 'offset-no-digit: the offset is empty: it reads as 0'],
    ['$8000', ['offset-no-digit', 'offset-unlikely', 'image-grows'],
     'offset-no-digit: the offset "$8000" has no hex digit where one is read: it reads as 0'],
    ['0x', ['offset-no-digit', 'offset-unlikely', 'image-grows'],
     'offset-no-digit: the offset "0x" has no hex digit after its 0x: it reads as 0'],
    ['0', ['offset-unlikely', 'image-grows'],
     "image-grows: records land past the image's end (line 2 first): 32768 bytes before, 39954 after"],
    // A zero missing, and a plausible wrong offset: the bytes land inside the image.
    ['800', ['offset-unlikely', 'image-grows'],
     'offset-unlikely: the image is 32768 bytes: at offset 0x0800 its last byte sits at address 0x87FF, not 0xFFFF; offset 0x8000 puts it there'],
    ['0x4000', ['offset-unlikely'],
     'offset-unlikely: the image is 32768 bytes: at offset 0x4000 its last byte sits at address 0xBFFF, not 0xFFFF; offset 0x8000 puts it there'],
  ];
  for (const [offset, ids, message] of cases) {
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), offset);
    assert.equal(await output(page), B + D, offset);
    await assertWarned(page, ids);
    assert.ok((await findings(page)).includes(message), `${offset}: ${JSON.stringify(await findings(page))}`);
    assert.equal((await save(page)).name, 'ecm+patch.bin');
  }
  // The offset that would be right, as the engine names it: the whole job
  // into the file the page saves, never the chosen image patched in place.
  assert.deepEqual(await page.locator('#findings li p.help').allTextContents(),
                   ['On the command line, writing a new file ecm+patch.bin: ' +
                    'tesvarn-check --undo=ecm+patch.undo.s19 --output=ecm+patch.bin -- patch.s19 0x8000 ecm.bin']);
  // What the offset was typed as, and the character where the tool stopped,
  // in a face where O and 0 differ.
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x80O0');
  const quoted = page.locator('#findings li > p:first-child').first().locator('code');
  assert.deepEqual(await quoted.allTextContents(), ['offset-not-all-read', '"0x80O0"', '"O"']);
  assert.match(await quoted.nth(1).evaluate((el) => getComputedStyle(el).fontFamily), /monospace/);
  // Blanks before it, a sign, and blanks after it are read as the tool
  // reads them: no finding.
  for (const offset of [' 0x8000', '+8000', '0x8000 ']) {
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), offset);
    await assertClean(page);
  }
  await close(page);
});

// Catches a remedy that the user has to type (or a command that would
// patch the chosen image in place), and one that runs with another offset
// than the finding names.
test('"Use offset 0x8000": the offset the finding names, set and run again; its command on a copy', async () => {
  const page = await open();
  const useOffset = page.getByRole('button', { name: 'Use offset 0x8000', exact: true });
  const whole = '-- patch.s19 0x8000';
  const cases = [
    ['0x4000', 'ecm.bin', `tesvarn-check --undo=ecm+patch.undo.s19 --output=ecm+patch.bin ${whole} ecm.bin`],
    ['0x80O0', 'ecm.bin', `tesvarn-check --undo=ecm+patch.undo.s19 --output=ecm+patch.bin ${whole} ecm.bin`],
    ['800', "Bob's ecm.bin", "tesvarn-check '--undo=Bob'\\''s ecm+patch.undo.s19' '--output=Bob'\\''s " +
     `ecm+patch.bin' ${whole} 'Bob'\\''s ecm.bin'`],
  ];
  for (const [offset, name, command] of cases) {
    await patch(page, examplePath('patch.s19'), file(name, example('ecm.bin')), offset);
    assert.ok((await findingIds(page)).includes('offset-unlikely'), offset);
    assert.equal(await useOffset.count(), 1, offset);
    assert.equal(await page.locator('#findings li p.help code').textContent(), command, offset);
    await useOffset.click();
    await finished(page);
    assert.equal(await page.getByLabel('Offset').inputValue(), '0x8000', offset);
    assert.equal((await summary(page))['Offset used'], '0x8000', offset);
    await assertClean(page);
    assert.ok((await save(page)).bytes.equals(example('ecm-patched.bin')), offset);
  }
  // No offset named, no button.
  await patch(page, file('indent.s19', 'S1048000AAD1\n S1048001AAD0\n'), examplePath('ecm.bin'));
  assert.deepEqual(await findingIds(page), ['record-passed-over']);
  assert.equal(await page.getByRole('button', { name: /^Use offset/ }).count(), 0);
  await close(page);
});

// Catches a check option that does not reach the engine as the command
// line's option, a wrong one said elsewhere than at its field, and a
// vector table entry that is not FFC0-FFFF.
test('Check options: free byte, protected ranges, read-back file, each as the command line\'s option', async () => {
  const page = await open();
  const options = page.getByText('Check options', { exact: true });
  await options.click();
  const free = page.getByLabel('Free byte'), protect = page.getByLabel('Protected ranges');
  const readBack = page.getByLabel('Read-back file');
  const vectors = file('vectors.s19', 'S105FFFE80106D\n');
  const cases = [
    ['--free=FF', () => free.fill('FF'), examplePath('patch.s19'), ['overwrites-used'],
     'overwrites-used: 47 bytes written over bytes that were not 0xFF: 0x8000-0x8002, 0x8230-0x8247, 0x8A40-0x8A51, 0x9C10-0x9C11'],
    ['--protect FFC0-FFFF, one click', () => page.getByRole('button', { name: 'Add the vector table FFC0-FFFF' }).click(),
     vectors, ['protected'], 'protected: 1 record writes into the protected range 0xFFC0-0xFFFF: line 1 (0xFFFE-0xFFFF)'],
    ['--protect, two ranges', () => protect.fill('9000-9FFF  FFC0-FFFF'), vectors, ['protected'],
     'protected: 1 record writes into the protected range 0xFFC0-0xFFFF: line 1 (0xFFFE-0xFFFF)'],
    ['--expect, as read back', () => readBack.setInputFiles(examplePath('ecm-patched.bin')), examplePath('patch.s19'),
     [], null],
    ['--expect, the chip not flashed', () => readBack.setInputFiles(file('chip.bin', example('ecm.bin'))),
     examplePath('patch.s19'), ['expect-differs'],
     /^expect-differs: the result differs from chip\.bin in 47 bytes, /],
  ];
  for (const [why, set, s19, ids, message] of cases) {
    await free.fill('');
    await protect.fill('');
    await readBack.setInputFiles([]);
    await set();
    await patch(page, s19, examplePath('ecm.bin'));
    assert.deepEqual(await findingIds(page), ids, why);
    if (message instanceof RegExp) assert.match((await findings(page)).join('\n'), message, why);
    else if (message) assert.deepEqual(await findings(page), [message], why);
  }
  assert.equal(await protect.inputValue(), '');
  // A wrong value: the engine's line, the focus on its field, no result.
  await readBack.setInputFiles([]);
  for (const [field, value, line] of [[free, 'GG', 'tesvarn-check: --free GG: a byte, hexadecimal (FF)'],
                                      [protect, 'FFC0', 'tesvarn-check: --protect FFC0: a range is A-B, hexadecimal']]) {
    await free.fill('');
    await protect.fill('');
    await field.fill(value);
    await patchButton(page).click();
    await page.getByText(line, { exact: true }).waitFor();
    assert.equal(await focused(page), await field.getAttribute('id'));
    assert.equal(await page.locator('#result').isVisible(), false);
  }
  await close(page);
});

// Catches an undo file that is not the engine's, or that does not take
// the saved image back to the original.
test('Save undo file: the engine\'s undo, named after both files; applied, it gives the image back', async () => {
  const page = await open();
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
  const undoButton = page.getByRole('button', { name: 'Save undo file', exact: true });
  const undo = await saveWith(page, undoButton);
  assert.equal(undo.name, 'ecm+patch.undo.s19');
  assert.ok(await page.getByText('Saved as ecm+patch.undo.s19: tesvarn ecm+patch.undo.s19 0x8000 ' +
                                 'ecm+patch.bin takes the patch back.').isVisible());
  // Chosen as the S-record file beside the image it was not made for (the
  // original, not the patched one): the engine's undo check says so.
  await patch(page, file(undo.name, undo.bytes), examplePath('ecm.bin'));
  assert.deepEqual(await findingIds(page), ['already-applied', 'undo-not-applied']);
  // The undo file on the patched image, by the page itself: the original.
  await patch(page, file(undo.name, undo.bytes), examplePath('ecm-patched.bin'));
  assert.equal(await output(page), B + D);
  assert.ok((await save(page)).bytes.equals(example('ecm.bin')), 'the undo file does not give ecm.bin back');
  // While a finding stands, it says so as every Save does.
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x4000');
  assert.equal(await page.getByRole('button', { name: /^Save undo file/ }).textContent(),
               'Save undo file (needs checking: 1 finding)');
  await close(page);
});

// Records passed over because of how the file was written, and files that
// are not what their field takes: the tool says "Done" to each, and the page
// showed the green of a complete run.
test('records passed over, files that are no S-record file or swapped: the findings; nothing written, no Save', async () => {
  const page = await open();
  const hexFile = ':10010000214601360121470136007EFE09D2190140\n:00000001FF\n';
  const s2 = 'S00600004844521B\nS2080080000102030471\nS804008000FB\n';
  const erased = file('ecm.bin', Buffer.alloc(0x8000, 0xff));
  const cases = [
    [file('bom.s19', '\ufeffS1048000AAD1\nS1048001AAD0\n'), erased, ['record-passed-over'], true,
     'record-passed-over: 1 line passed over that would be an S1 record: line 1 (a byte-order mark before it)'],
    [file('indent.s19', 'S1048000AAD1\n S1048001AAD0\n'), erased, ['record-passed-over'], true,
     'record-passed-over: 1 line passed over that would be an S1 record: line 2 (indented)'],
    [file('lower.s19', 'S1048000AAD1\ns1048001AAD0\n'), erased, ['record-passed-over'], true,
     'record-passed-over: 1 line passed over that would be an S1 record: line 2 (a lower-case s)'],
    [file('cr.s19', 'S1048000AAD1\rS1048001AAD0\rS1048002AACF\r'), erased, ['cr-line-ends'], true,
     "cr-line-ends: the S-record file's lines end in CR alone (3 CRs, 0 LFs): tesvarn reads them as one line, and applies at most its first record; S1 records joined on line 1"],
    [examplePath('ecm.bin'), examplePath('ecm.bin'), ['nothing-applied', 'patch-is-binary'], false,
     'patch-is-binary: the S-record file holds the control byte 0x01 at byte 12: it is not S-record text'],
    [file('app.hex', hexFile), examplePath('ecm.bin'), ['nothing-applied'], false,
     'nothing-applied: the run completes and no record is applied: 2 lines passed over'],
    [file('app.s28', s2), examplePath('ecm.bin'), ['nothing-applied', 'records-not-s1'], false,
     'records-not-s1: tesvarn applies S1 records only: 1 S2 line passed over (line 2 first)'],
    [file('empty.s19', ''), examplePath('ecm.bin'), ['nothing-applied'], false,
     'nothing-applied: the run completes and no record is applied: 0 lines passed over'],
    [file('p2.s19', example('patch.s19')), examplePath('patch.s19'), ['offset-unlikely', 'image-grows', 'image-is-text'],
     true, 'image-is-text: the image patch.s19 is S-record text: the two files may be swapped'],
  ];
  for (const [s19, image, ids, written, message] of cases) {
    await patch(page, s19, image);
    assert.equal(await output(page), B + D);
    // With nothing written, the copy is the image as it was: no Save.
    if (written) await assertWarned(page, ids);
    else await assertFindings(page, ids);
    assert.equal(await saveButton(page).isVisible(), written, message);
    assert.ok((await findings(page)).includes(message), JSON.stringify(await findings(page)));
    // A command shown beside a finding does the whole job into a new file,
    // the one the page saves; none patches the chosen image in place.
    for (const command of await page.locator('#findings li p.help code').allTextContents())
      assert.match(command, /^(tr '\\r' '\\n' < \S+ \| )?tesvarn-check .*--output=\S+ /, command);
  }
  // cr-line-ends': the file's lines through tr, into tesvarn-check -o.
  await patch(page, file('cr.s19', 'S1048000AAD1\rS1048001AAD0\rS1048002AACF\r'), examplePath('ecm.bin'));
  assert.deepEqual(await page.locator('#findings li p.help code').allTextContents(),
                   ["tr '\\r' '\\n' < cr.s19 | tesvarn-check --undo=ecm+cr.undo.s19 --output=ecm+cr.bin -- " +
                    '/dev/stdin 0x8000 ecm.bin']);
  await close(page);
});

// The page's answer to a finding that normal work raises on purpose, as
// tesvarn-check --accept ID.
test('a finding accepted as expected: said so, out of the status, Save primary again; not accepted, back', async () => {
  const page = await open();
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x4000');
  await assertWarned(page, ['offset-unlikely']);
  const box = page.getByRole('checkbox', { name: 'Accept this finding as expected' });
  assert.match(await box.getAttribute('aria-describedby'), /^finding-/);
  await box.check();
  await finished(page);
  assert.equal(await status(page).textContent(),
               `Exit status 0: the run is complete. ${VERDICT}yes (1 finding accepted as expected).`);
  assert.equal(await status(page).getAttribute('class'), 'good');
  assert.equal(await saveButton(page).textContent(), 'Save patched image');
  assert.match((await findings(page))[0], /^offset-unlikely \(accepted as expected\): the image is 32768 bytes/);
  assert.equal(await focused(page), '');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'offset-unlikely');
  // Accepted for the runs after it too, and for no other finding.
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x80O0');
  await assertWarned(page, ['offset-not-all-read', 'offset-unlikely', 'image-grows'], 2);
  assert.deepEqual(await page.getByRole('checkbox').evaluateAll((boxes) => boxes.map((b) => b.checked)),
                   [false, true, false]);
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x4000');
  await page.getByRole('checkbox').uncheck();
  await finished(page);
  await assertWarned(page, ['offset-unlikely']);
  await close(page);
});

// Catches a result, and its Save, still shown after a file or the offset
// changed: it would save an image made from other inputs.
test('a change of either file or of the offset takes the result and its Save away', async () => {
  const page = await open();
  const gone = async (why) => {
    assert.equal(await page.locator('#result').isVisible(), false, why);
    assert.equal(await saveButton(page).isVisible(), false, why);
  };
  const changes = [
    ['another image', () => imageField(page).setInputFiles(file('other.bin', Buffer.alloc(16)))],
    ['another S-record file', () => s19Field(page).setInputFiles(file('b.s19', 'S1048000AAD1\n'))],
    ['another offset', () => page.getByLabel('Offset').fill('0x4000')],
    // Chromium's answer to the same file chosen again, changed on disk or not.
    ['the S-record chooser closed with no new choice', () => s19Field(page).dispatchEvent('cancel')],
    ['the image chooser closed with no new choice', () => imageField(page).dispatchEvent('cancel')],
    ['the image cleared', () => imageField(page).setInputFiles([])],
  ];
  for (const [why, change] of changes) {
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
    assert.ok(await saveButton(page).isVisible());
    await change();
    await gone(why);
  }
  // Patch pressed with the image cleared: the message alone.
  await patchButton(page).click();
  await page.getByText('Choose the image file first.').waitFor();
  await gone('Patch without an image');
  await close(page);
});

test('a file changed on disk since it was chosen: said plainly, no earlier result left', async () => {
  const page = await open();
  const path = join(scratch, 'patch.s19');
  writeFileSync(path, example('patch.s19'));
  await patch(page, path, examplePath('ecm.bin'));
  assert.ok(await saveButton(page).isVisible());
  // Re-assembled: the file on disk is not the one chosen any more.
  writeFileSync(path, example('patch.s19').toString().replace('S9030000FC', 'S1048000AAD1\nS9030000FC'));
  await patchButton(page).click();
  await page.getByText('patch.s19 changed since you chose it, or cannot be read: choose it again.').waitFor();
  // The run went at once on the bytes read when the file was chosen; the
  // file read again after it took its result away, unannounced.
  page.runs++;
  assert.equal(await page.locator('#announce').textContent(), '');
  assert.equal(await page.locator('#result').isVisible(), false);
  assert.equal(await saveButton(page).isVisible(), false);
  assert.doesNotMatch(await page.locator('body').innerText(), /permission problems/);
  assert.equal(await focused(page), 's19');
  // Chosen again, it is read afresh and the message goes.
  await s19Field(page).setInputFiles(path);
  assert.equal(await page.locator('#problem').isVisible(), false);
  await patchButton(page).click();
  await finished(page);
  assert.equal((await summary(page))['Records applied'], '7');
  await close(page);
});

// A Save after a file changed on disk would give the image patched from
// the files as they were.
test('Save reads both files again: one changed since the run, nothing is saved, said plainly', async () => {
  const page = await open();
  let downloads = 0;
  page.on('download', () => downloads++);
  const s19Path = join(scratch, 'saved.s19'), imagePath = join(scratch, 'saved.bin');
  for (const [changed, path, bytes] of [['saved.s19', s19Path, 'S1048000BBC0\n'],
                                        ['saved.bin', imagePath, Buffer.alloc(0x8000, 0x55)]]) {
    writeFileSync(s19Path, example('patch.s19'));
    writeFileSync(imagePath, example('ecm.bin'));
    await patch(page, s19Path, imagePath);
    await assertClean(page);
    writeFileSync(path, bytes);
    await saveButton(page).click();
    await page.getByText(`${changed} changed since the run: nothing was saved. Choose it again ` +
                         'and press Patch.').waitFor();
    assert.equal(downloads, 0, changed);
    assert.equal(await page.locator('#result').isVisible(), false, changed);
    assert.equal(await focused(page), path === s19Path ? 's19' : 'image');
  }
  // Chosen again, the file is run and saved as it is now.
  await imageField(page).setInputFiles(imagePath);
  await patchButton(page).click();
  await finished(page);
  // The example's bytes over an image of 0x55: every byte it writes differs.
  const want = Buffer.alloc(0x8000, 0x55), patched = example('ecm-patched.bin'), ecm = example('ecm.bin');
  for (let i = 0; i < want.length; i++) if (patched[i] !== ecm[i]) want[i] = patched[i];
  assert.ok((await save(page)).bytes.equals(want), 'the saved image is not the file as it is now, patched');
  await close(page);
});

// A run on a large image took the page's thread for seconds; a file chosen
// meanwhile got the result of the files as they were.
test('a run on a 256 MiB image: said while it works; a file chosen meanwhile never gets its result', async () => {
  const page = await open();
  const big = join(scratch, 'big.bin');
  writeFileSync(big, Buffer.alloc(256 << 20, 0xff));
  // Every result shown, with the count of records applied and whether the
  // S-record file had been chosen anew by then.
  await page.evaluate(() => {
    window.shown = [];
    window.chosenAnew = false;
    document.getElementById('s19').addEventListener('change', () => { window.chosenAnew = true; });
    new MutationObserver(() => {
      const dd = [...document.querySelectorAll('#summary dt')].find((dt) => dt.textContent === 'Records applied');
      window.shown.push({ records: dd && dd.nextElementSibling.textContent, anew: window.chosenAnew });
    }).observe(document.getElementById('result-title'), { childList: true });
  });
  const status = page.getByRole('status').filter({ hasText: /^Patching big\.bin \(268,435,456 bytes\) with patch\.s19/ });
  await s19Field(page).setInputFiles(examplePath('patch.s19'));
  await imageField(page).setInputFiles(big);
  await patchButton(page).click();
  await status.waitFor();
  await s19Field(page).setInputFiles(file('one.s19', 'S1048000AAD1\n'));
  await status.waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#result').isVisible(), false);
  await patchButton(page).click();
  await finished(page);
  assert.deepEqual(await page.evaluate(() => window.shown.filter((s) => s.anew)), [{ records: '1', anew: true }]);
  const said = await summary(page);
  assert.equal(said['Image size'], '268,435,456 bytes, unchanged');
  assert.equal(said['Bytes changed'], '1');
  await close(page);
});

// Catches a result out of view or without the focus after Patch, and a
// page wider than a phone's screen.
test('after Patch the result heading has the focus and is in view, Save with it', async () => {
  for (const viewport of [{ width: 320, height: 640 }, PHONE, { width: 1280, height: 800 }]) {
    const page = await open(viewport);
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
    assert.equal(await focused(page), 'result-title');
    for (const target of [page.locator('#result-title'), saveButton(page)]) {
      const box = await target.boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= viewport.height,
                `at ${viewport.width}x${viewport.height} y=${box.y} lies out of view`);
    }
    // No wider than the screen, a range's bytes opened.
    await page.locator('#ranges summary').first().click();
    await page.locator('#ranges table').waitFor();
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= viewport.width, `the page is ${width} px wide on a ${viewport.width} px screen`);
    await close(page);
  }
});

// Catches a page wider than its window, a summary whose values stand in a
// column of a character or two (a layout's long name beside them took the
// width), and a layout field too short to read a layout in.
test('a phone and a laptop: no wider than the window, values 12 characters wide, the layout readable', async () => {
  const skips = 'sum=8000-FFFD,skip=9000-9003,skip=A000-A003,skip=B000-B003,skip=C000-C003,at=FFFE';
  const states = [
    ['no layout', '', examplePath('ecm.bin'), '0x8000'],
    ['a layout', SUM_PATCHED, fixture('ecm-summed.bin'), '0x8000'],
    ['a layout with skips', skips, fixture('ecm-summed.bin'), '0x8000'],
    ['findings', '', examplePath('ecm.bin'), '0x80O0'],
  ];
  // Widths in the page, against that of N characters in the element's own face.
  const measure = (page) => page.evaluate(() => {
    const chars = (el, n) => {
      const probe = document.createElement('span');
      probe.textContent = '0'.repeat(n);
      probe.style.cssText = `font: ${getComputedStyle(el).font}; white-space: pre; position: absolute`;
      document.body.append(probe);
      const width = probe.getBoundingClientRect().width;
      probe.remove();
      return width;
    };
    const field = document.getElementById('sum'), style = getComputedStyle(field);
    return {
      width: document.documentElement.scrollWidth, window: innerWidth,
      narrow: [...document.querySelectorAll('#summary dd')]
        .filter((dd) => dd.getBoundingClientRect().width < chars(dd, 12))
        .map((dd) => dd.previousElementSibling.textContent),
      layoutField: field.getBoundingClientRect().width - ['paddingLeft', 'paddingRight', 'borderLeftWidth',
        'borderRightWidth'].reduce((sum, side) => sum + parseFloat(style[side]), 0) >= chars(field, 40),
    };
  });
  for (const viewport of [{ width: 320, height: 640 }, { width: 390, height: 844 }, { width: 1280, height: 800 }]) {
    const page = await open(viewport);
    for (const [why, layout, image, offset] of states) {
      await sumField(page).fill(layout);
      await patch(page, examplePath('patch.s19'), image, offset);
      await page.locator('#ranges summary').first().click();
      // The check options open, and a long compare: an image that differs
      // from the patched one in many ranges, each with its bytes.
      if (!await page.locator('details.options').evaluate((d) => d.open))
        await page.getByText('Check options', { exact: true }).click();
      await page.getByLabel('Compare with another image').setInputFiles(file('other.bin', Buffer.alloc(32768, 0x5a)));
      await page.getByRole('region', { name: 'Compared' }).waitFor();
      const at = `${why} at ${viewport.width} px`;
      const got = await measure(page);
      assert.ok(got.width <= got.window, `${at}: the page is ${got.width} px wide`);
      assert.deepEqual(got.narrow, [], `${at}: values narrower than 12 characters`);
      if (viewport.width === 1280) assert.ok(got.layoutField, `${at}: the layout field shows fewer than 40 characters`);
    }
    await close(page);
  }
});

// Catches the "Choose the image file first." message left standing after
// the image is chosen.
test('"Choose the image file first." goes once the image is chosen', async () => {
  const page = await open();
  await s19Field(page).setInputFiles(examplePath('patch.s19'));
  await patchButton(page).click();
  const problem = page.getByText('Choose the image file first.');
  await problem.waitFor();
  assert.equal(await focused(page), 'image');
  await imageField(page).setInputFiles(examplePath('ecm.bin'));
  await problem.waitFor({ state: 'hidden' });
  await close(page);
});

// Catches a failed run whose message, or its meaning, is not announced
// whole, or that leaves something to save.
test('a checksum failure: the exact message, announced with its meaning, the focus on the result, no download', async () => {
  // A phone's width: the long line wraps instead of widening the page.
  const page = await open(PHONE);
  const line = 'S1048000AAD0' + ' ; patch'.repeat(40);
  await patch(page, file('bad.s19', `S1048001AAD0\r\n${line}\n`), file('ecm.bin', Buffer.alloc(4)));
  await assertFailed(page, `CkSum Failure: 0xFE  0xD0\n${line}\n`, /record is damaged/);
  assert.match(await page.locator('#unchanged').textContent(), /^Your image ecm\.bin was not changed/);
  assert.deepEqual(await summary(page), {
    'Records from': 'bad.s19',
    Image: 'ecm.bin, 4 bytes',
    'Offset used': '0x8000',
    'Applied before the failure': '1, in the copy that the page then throws away',
    Addresses: '0x8001 to 0x8001, in 1 range',
    'Image offsets': '0x0001 to 0x0001',
    'Lines passed over': 'none',
  });
  const announced = await page.locator('#announce').textContent();
  assert.ok(announced.startsWith(`Exit status 1: the run failed. ${VERDICT}no, it would fail. CkSum Failure: 0xFE  0xD0`),
            announced);
  assert.match(announced, /"CkSum Failure" means a record is damaged/);
  assert.equal(await page.locator('#announce').getAttribute('aria-live'), 'assertive');
  assert.equal(await focused(page), 'result-title');
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} px wide on a 360 px screen`);
  await close(page);
});

// Catches any violation axe-core finds (roles, names, contrast), light and
// dark, before and after runs.
test('axe-core finds no violation, light and dark, before and after runs', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const page = await open(undefined, { colorScheme });
    const check = async (when) => {
      await page.evaluate(axeSource);
      // A name on an element whose role takes none is only "to review" for
      // axe when the element has text; here it counts as a violation.
      const found = await page.evaluate(async () => {
        const r = await window.axe.run(document);
        return [...r.violations, ...r.incomplete.filter((v) => v.id === 'aria-prohibited-attr')]
          .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      });
      assert.deepEqual(found, [], `${colorScheme}, ${when}`);
    };
    await check('at the start');
    await page.getByText('Check options', { exact: true }).click();
    await check('the check options open');
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
    await check('after the example');
    await page.locator('#ranges summary').first().click();
    await check('after the example, a range opened');
    await page.getByLabel('Compare with another image').setInputFiles(examplePath('ecm.bin'));
    await page.getByRole('region', { name: 'Compared' }).waitFor();
    await saveWith(page, page.getByRole('button', { name: 'Save for a chip', exact: true }));
    await check('after a compare and a Save for a chip');
    await patch(page, examplePath('patch.s19'), file('two.bin', twice(example('ecm.bin'))));
    await check('with every copy offered');
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x80O0');
    await check('with warnings');
    await patch(page, file('bad.s19', 'S1048000AAD0\n'), examplePath('ecm.bin'));
    await check('after a failure');
    await close(page);
  }
});

test('a record below the offset: the message, no download', async () => {
  const page = await open();
  await patch(page, file('low.s19', 'S1048000AAD1\nS1047FFF007D\n'), file('ecm.bin', Buffer.alloc(2)));
  await assertFailed(page, 'Error: s19 address less then offset value:\n\n' +
                     '\tOffset:       0x8000\n\ts19 address:  0x7FFF\n', /lies below the offset/);
  await close(page);
});

// Two files of one name, from two folders: the page's own file system gave
// "FS error" for some names.
test('two files of the same name: the run, the result and the saved image', async () => {
  const page = await open();
  for (const [name, savedAs] of [['patch', 'patch+patch'], ['ecm.bin', 'ecm+ecm.bin'],
                                 ['patch.s19', 'patch+patch.s19']]) {
    await patch(page, file(name, example('patch.s19')), file(name, example('ecm.bin')));
    assert.equal(await output(page), B + D, name);
    await assertClean(page);
    const said = await summary(page);
    assert.equal(said['Records from'], name);
    assert.equal(said.Image, `${name}, 32,768 bytes`);
    const saved = await save(page);
    assert.equal(saved.name, savedAs);
    assert.ok(saved.bytes.equals(example('ecm-patched.bin')), name);
  }
  await close(page);
});

// Drops a list of files (name, text) on the element that Selector finds.
async function drop(page, selector, files) {
  const dropped = await page.evaluateHandle((list) => {
    const t = new DataTransfer();
    for (const [name, text] of list) t.items.add(new File([text], name));
    return t;
  }, files);
  await page.dispatchEvent(selector, 'drop', { dataTransfer: dropped });
}

test('an empty image that the records grow, both files dropped on the page', async () => {
  const page = await open();
  await drop(page, 'h1', [['blank', ''], ['grow.s19', 'S1078010DEADBEEF30\n']]);
  await imageField(page).evaluate((input) => input.files.length === 1 || Promise.reject(new Error('no image')));
  await patchButton(page).click();
  await finished(page);
  assert.equal(await output(page), B + D);
  await assertWarned(page, ['image-grows']);
  assert.deepEqual(await rangeTitles(page), [
    'Image offsets 0x0000 to 0x000F: 16 bytes of zeros, no record: the image grew over them',
    'Addresses 0x8010 to 0x8013, image offsets 0x0010 to 0x0013: 4 bytes written, 4 changed',
  ]);
  const bytes = await listedBytes(page);
  assert.equal(bytes.length, 20);
  assert.equal(bytes[0], '0x0000 — -- 00');
  assert.deepEqual(bytes.slice(16), ['0x0010 0x8010 -- DE', '0x0011 0x8011 -- AD', '0x0012 0x8012 -- BE',
                                     '0x0013 0x8013 -- EF']);
  const saved = await save(page);
  assert.equal(saved.name, 'blank+grow');
  assert.ok(saved.bytes.equals(Buffer.from([...Array(16).fill(0), 0xde, 0xad, 0xbe, 0xef])));
  await close(page);
});

// Catches dropped files put in the wrong field (placed by name, not by
// content), and a drop area that cannot be seen.
test('dropped files: a drop area, placed by content, a word when they do not fit', async () => {
  const page = await open();
  const area = page.locator('#drop-area');
  assert.ok(await area.isVisible());
  assert.equal(await area.evaluate((el) => getComputedStyle(el).borderStyle), 'dashed');
  assert.ok(await area.getByText(/^Drop the S-record file and the image/).isVisible());
  const names = async () => [await s19Field(page).evaluate((i) => i.files[0]?.name),
                             await imageField(page).evaluate((i) => i.files[0]?.name)];
  const problem = page.locator('#problem');

  // The image first, the S-record file under a name that says nothing.
  const ecm = example('ecm.bin').toString('latin1'), s19 = example('patch.s19').toString();
  await drop(page, 'h1', [['ecm.bin', ecm], ['patch.txt', s19]]);
  await page.waitForFunction(() => document.getElementById('image').files.length === 1);
  assert.deepEqual(await names(), ['patch.txt', 'ecm.bin']);

  await drop(page, 'h1', [['a.s19', s19], ['b.s19', s19]]);
  await page.getByText('Both a.s19 and b.s19 are S-record text').waitFor();
  await drop(page, 'h1', [['a.bin', ecm], ['b.bin', ecm]]);
  await page.getByText('Neither a.bin nor b.bin is S-record text').waitFor();
  await drop(page, 'h1', [['a.s19', s19], ['b.bin', ecm], ['c.bin', ecm]]);
  await page.getByText('3 files were dropped: drop the S-record file and the image').waitFor();
  assert.deepEqual(await names(), ['patch.txt', 'ecm.bin']);

  // One file on a field is that field's, whatever it holds.
  await drop(page, '[data-drop=s19] label', [['ecm.bin', ecm]]);
  await page.waitForFunction(() => document.getElementById('s19').files[0]?.name === 'ecm.bin');
  assert.deepEqual(await names(), ['ecm.bin', 'ecm.bin']);
  assert.equal(await problem.isVisible(), false);
  await close(page);
});

// Catches an offset forgotten between visits, or one kept after it gave a
// finding (the next visit would run it again without a word), and a
// chooser that hides the S-record files the tool applies.
test('the offset of a run with no finding is kept between visits; the chooser offers what the tool applies', async () => {
  const page = await open();
  const offset = page.getByLabel('Offset');
  assert.equal(await offset.inputValue(), '0x8000');
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '8000');
  assert.equal(await status(page).getAttribute('class'), 'good');
  await page.reload();
  assert.equal(await offset.inputValue(), '8000');
  page.runs = 0;
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'), '0x80O0');
  assert.notEqual(await status(page).getAttribute('class'), 'good');
  await page.reload();
  assert.equal(await offset.inputValue(), '8000');
  // Nor one typed and never run.
  await offset.fill('0x9000');
  await page.reload();
  assert.equal(await offset.inputValue(), '8000');
  const accept = (await s19Field(page).getAttribute('accept')).split(',').sort();
  assert.deepEqual(accept, ['.mot', '.s1', '.s19', '.srec', '.txt']);
  await close(page);
});

// Catches choosers that are not real file inputs, or left unstyled, and
// a footer without the version.
test('the look: styled choosers on real file inputs, the version in the footer', async () => {
  const page = await open();
  assert.equal(await s19Field(page).getAttribute('type'), 'file');
  // The chooser's button against that of a file input with no style of the page.
  const [styled, plain] = await page.evaluate(() => {
    const host = document.createElement('div');
    const bare = document.createElement('input');
    bare.type = 'file';
    host.attachShadow({ mode: 'open' }).append(bare);
    document.body.append(host);
    const look = (el) => {
      const s = getComputedStyle(el, '::file-selector-button');
      return [s.backgroundColor, s.color, s.borderTopColor, s.borderRadius].join(' ');
    };
    const out = [look(document.getElementById('s19')), look(bare)];
    host.remove();
    return out;
  });
  assert.notEqual(styled, plain);
  assert.ok(await page.getByRole('contentinfo').getByText(`Tesvarn ${version}`).isVisible());
  await close(page);
});

test('run after run: each on the image as chosen, the last on other files', async () => {
  const page = await open();
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
  const first = await rangeTitles(page);
  // Patch again without choosing anew: the same bytes change, so the run
  // started from the original image and not from the last result.
  await patchButton(page).click();
  await finished(page);
  assert.deepEqual(await rangeTitles(page), first);
  assert.ok((await save(page)).bytes.equals(example('ecm-patched.bin')));

  await patch(page, file('two.s19', 'S1058002030471\n'), file('two.img', 'ABCD'), '8000');
  assert.equal(await output(page), B + D);
  assert.deepEqual(await listedBytes(page), ['0x0002 0x8002 43 03', '0x0003 0x8003 44 04']);
  const saved = await save(page);
  assert.equal(saved.name, 'two+two.img');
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
  const page = await open(PHONE, { listen: (p) => p.on('filechooser', (chooser) => {
    choosers.push(chooser);
    if (chosen) chosen();
  }) });
  // Space opens the chooser of the field that has the focus; the next key
  // goes only once the field holds its file.
  const choose = async (id, path) => {
    assert.equal(await focused(page), id);
    const next = new Promise((resolve) => { chosen = resolve; });
    await page.keyboard.press('Space');
    if (!choosers.length) await next;
    chosen = null;
    await choosers.shift().setFiles(path);
    await page.waitForFunction((field) => document.getElementById(field).files.length === 1, id);
  };

  await page.keyboard.press('Tab');
  await choose('s19', examplePath('patch.s19'));
  assert.equal(await page.$eval('#s19', (input) => input.files[0]?.name), 'patch.s19');
  await page.keyboard.press('Tab');
  await choose('image', examplePath('ecm.bin'));
  assert.equal(await page.$eval('#image', (input) => input.files[0]?.name), 'ecm.bin');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'offset');
  assert.equal(await page.getByLabel('Offset').inputValue(), '0x8000');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'sum');
  // The check's options, closed, are one stop.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'check-options');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'patch');
  await page.keyboard.press('Enter');
  assert.equal(await finished(page), B + D);
  assert.equal(await focused(page), 'result-title');

  // From the result, the next stop is Save.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'save');
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  assert.ok(readFileSync(await download.path()).equals(example('ecm-patched.bin')));
  // Then the undo file's Save, then a range of the map, opened by the
  // keyboard, its bytes shown.
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'save-undo');
  // The chip, its Save, the compare's chooser.
  for (const id of ['chip', 'save-chip', 'compare']) {
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), id);
  }
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await page.locator('#ranges table').first().waitFor();
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 360, `the page is ${width} px wide on a 360 px screen`);
  await close(page);
});

// tests/web/fixtures/ecm-summed.bin: examples/ecm.bin with two sums made
// right by the native tesvarn-sum --fix: SUM_OTHER, which the example's
// records leave alone (fixed first, as SUM_PATCHED sums its word), and
// SUM_PATCHED, which they leave wrong. ecm-summed+patch+sum.bin: tesvarn's
// image of examples/patch.s19 at 0x8000 on it, then tesvarn-sum --fix
// SUM_PATCHED 0x8000 on that, both native.
const SUM_PATCHED = 'sum=8000-FFFD,at=FFFE', SUM_OTHER = 'sum=A000-FFFB,at=FFFC';
const fixture = (name) => join(here, 'fixtures', name);
const sumField = (page) => page.getByLabel('Checksum layout');
const fixedSaveButton = (page) => page.getByRole('button', { name: 'Save patched image with the sum fixed' });
const plainSaveButton = (page) => page.getByRole('button', { name: /^Save patched image( \(|$)/ });
async function saveWith(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), button.click()]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}
async function patchSummed(page, layout, image = fixture('ecm-summed.bin'), s19 = examplePath('patch.s19')) {
  await sumField(page).fill(layout);
  await patch(page, s19, image);
}
// Each Save shown: its text, and whether it is the page's first action.
const saves = (page) => page.locator('#saving button:visible').evaluateAll((buttons) =>
  buttons.map((b) => [b.textContent, b.classList.contains('primary')]));

// Catches a Save that says nothing of what stands (the sum-fixed one did,
// as the page's first action, while other findings stood) and a Save that
// is still the first action while a finding stands.
test('every Save says how many findings stand, and none is the first action while one does', async () => {
  const page = await open();
  const passedOver = file('passed.s19', `s1048001AAD0\n${example('patch.s19')}`);
  const needs = (n) => ` (needs checking: ${n} finding${n === 1 ? '' : 's'})`;
  const cases = [
    // sum-wrong stands on tesvarn's image, and the sum-fixed one mends it.
    ['sum-wrong', [], examplePath('patch.s19'), ['sum-wrong'],
     [[`Save patched image${needs(1)}`, false], ['Save patched image with the sum fixed', true],
      [`Save undo file${needs(1)}`, false], ['Save for a chip', false]]],
    ['sum-wrong and a line passed over', [], passedOver, ['record-passed-over', 'sum-wrong'],
     [[`Save patched image${needs(2)}`, false], [`Save patched image with the sum fixed${needs(1)}`, false],
      [`Save undo file${needs(2)}`, false], [`Save for a chip${needs(1)}`, false]]],
    // Accepted, nothing stands: the fixed image is the first offer.
    ['sum-wrong accepted', ['sum-wrong'], examplePath('patch.s19'), ['sum-wrong'],
     [['Save patched image', false], ['Save patched image with the sum fixed', true], ['Save undo file', false],
      ['Save for a chip', false]]],
  ];
  for (const [why, accept, s19, ids, want] of cases) {
    await patchSummed(page, SUM_PATCHED, fixture('ecm-summed.bin'), s19);
    for (const id of accept) {
      await page.locator(`#finding-list input[data-id="${id}"]`).check();
      await finished(page);
    }
    assert.deepEqual(await findingIds(page), ids, why);
    assert.deepEqual(await saves(page), want, why);
    for (const id of accept) {
      await page.locator(`#finding-list input[data-id="${id}"]`).uncheck();
      await finished(page);
    }
  }
  // The fixed image's name, said once it is saved and not before.
  const savedAs = page.getByText(/^Saved as ecm-summed\+patch\+sum\.bin: /);
  assert.equal(await savedAs.count(), 0);
  assert.equal((await saveWith(page, fixedSaveButton(page))).name, 'ecm-summed+patch+sum.bin');
  assert.ok(await savedAs.isVisible());
  await close(page);
});

test('a sum the patch leaves wrong: the engine\'s lines, sum-wrong, the fixed Save as tesvarn-sum --fix', async () => {
  const page = await open();
  await patchSummed(page, SUM_PATCHED);
  assert.equal(await output(page), B + D);
  const shown = await summary(page);
  // The check's own lines, not a sum worked out by the page.
  assert.equal(shown[`Sum before the patch (${SUM_PATCHED})`],
               'Stored 0xA52A at 0xFFFE (image offset 0x7FFE), computed 0xA52A: the sum is right.');
  assert.equal(shown[`Sum after the patch (${SUM_PATCHED})`],
               'Stored 0xA52A at 0xFFFE (image offset 0x7FFE), computed 0x9AFF: the sum is wrong.');
  await assertFindings(page, ['sum-wrong']);
  // Its accept box, as any finding's.
  assert.ok(await page.getByRole('checkbox', { name: 'Accept this finding as expected' }).isVisible());
  // It stands on tesvarn's image, and the image with the sum fixed mends
  // it: that one is the first action (see the table of standing findings
  // below).
  assert.match((await findings(page))[0], /^sum-wrong \(mended in the image saved with the sum fixed\): /);
  assert.deepEqual(await saves(page), [['Save patched image (needs checking: 1 finding)', false],
                                       ['Save patched image with the sum fixed', true],
                                       ['Save undo file (needs checking: 1 finding)', false],
                                       ['Save for a chip', false]]);
  const fixed = await saveWith(page, fixedSaveButton(page));
  assert.equal(fixed.name, 'ecm-summed+patch+sum.bin');
  assert.ok(fixed.bytes.equals(readFileSync(fixture('ecm-summed+patch+sum.bin'))), 'not tesvarn-sum --fix on tesvarn\'s image');
  // The plain image: tesvarn's, its sum words as they were. The fixture
  // differs from examples/ecm.bin in those four bytes alone, which the
  // example's records do not write.
  const summed = readFileSync(fixture('ecm-summed.bin'));
  const plainWanted = Buffer.from(example('ecm-patched.bin'));
  summed.copy(plainWanted, 0x7FFC, 0x7FFC);
  const plain = await saveWith(page, plainSaveButton(page));
  assert.equal(plain.name, 'ecm-summed+patch.bin');
  assert.ok(plain.bytes.equals(plainWanted), 'the plain Save is not tesvarn\'s image');
  await close(page);
});

// Catches the sum-fixed Save offered for a sum that was wrong before the
// patch: the engine offers no fix then, and the word the page wrote went
// over the reset vector.
test('a sum wrong before the patch: sum-wrong-before, no sum-fixed Save, the plain Save as tesvarn\'s', async () => {
  const page = await open();
  await patchSummed(page, SUM_PATCHED, examplePath('ecm.bin'));
  assert.deepEqual(await findingIds(page), ['sum-wrong-before']);
  assert.match((await findings(page))[0], /and no fix is offered$/);
  assert.deepEqual(await saves(page), [['Save patched image (needs checking: 1 finding)', false],
                                       ['Save undo file (needs checking: 1 finding)', false],
                                       ['Save for a chip (needs checking: 1 finding)', false]]);
  assert.equal(await fixedSaveButton(page).count(), 0);
  const plain = await saveWith(page, plainSaveButton(page));
  assert.ok(plain.bytes.equals(example('ecm-patched.bin')), 'the plain Save is not tesvarn\'s image');
  await close(page);
});

test('a sum that stays right: its lines, no finding, the plain Save alone; no layout, no sum at all', async () => {
  const page = await open();
  await patchSummed(page, SUM_OTHER);
  const shown = await summary(page);
  const right = 'Stored 0xAAED at 0xFFFC (image offset 0x7FFC), computed 0xAAED: the sum is right.';
  assert.equal(shown[`Sum before the patch (${SUM_OTHER})`], right);
  assert.equal(shown[`Sum after the patch (${SUM_OTHER})`], right);
  await assertClean(page);
  assert.equal(await fixedSaveButton(page).isVisible(), false);
  await sumField(page).fill('');
  await patchButton(page).click();
  await finished(page);
  assert.deepEqual(Object.keys(await summary(page)).filter((k) => k.startsWith('Sum')), []);
  await close(page);
});

// A correction word of FF FF that the patch takes the sum 0xA2B below its
// target: no value of it brings a 16-bit sum of bytes back, tesvarn-sum
// --fix writes nothing, and an image saved as fixed would not be.
test('a correction no value solves: sum-wrong without a fix, no fixed Save', async () => {
  const page = await open();
  const layout = 'sum=8000-FFFF,fix=FFF0,target=A78F';
  await patchSummed(page, layout, examplePath('ecm.bin'));
  const shown = await summary(page);
  assert.equal(shown[`Sum after the patch (${layout})`], 'Sum 0x9D64, target 0xA78F: the sum is wrong.');
  await assertFindings(page, ['sum-wrong']);
  assert.equal(await fixedSaveButton(page).isVisible(), false);
  assert.ok(await plainSaveButton(page).isVisible());
  await close(page);
});

test('the layout: kept only after a run with no finding, its edit takes the result away, a wrong one said by the engine', async () => {
  const page = await open();
  assert.equal(await sumField(page).inputValue(), '');
  await patchSummed(page, SUM_OTHER);
  assert.equal(await status(page).getAttribute('class'), 'good');
  await page.reload();
  page.runs = 0;
  assert.equal(await sumField(page).inputValue(), SUM_OTHER);
  // A run with a finding (sum-wrong) does not replace it.
  await patchSummed(page, SUM_PATCHED);
  assert.ok(await fixedSaveButton(page).isVisible());
  // An edit after Patch: the result and both Saves go.
  await sumField(page).fill(SUM_OTHER);
  assert.equal(await page.locator('#result').isVisible(), false);
  assert.equal(await fixedSaveButton(page).isVisible(), false);
  assert.equal(await saveButton(page).isVisible(), false);
  await page.reload();
  page.runs = 0;
  assert.equal(await sumField(page).inputValue(), SUM_OTHER);
  // A wrong layout: the engine's line, the focus on the field, no result, no Save.
  let downloads = 0;
  page.on('download', () => downloads++);
  await sumField(page).fill('sum=8000-FFFD,at=FFFE,x=1');
  await s19Field(page).setInputFiles(examplePath('patch.s19'));
  await imageField(page).setInputFiles(examplePath('ecm.bin'));
  await patchButton(page).click();
  const line = "tesvarn-check: --sum sum=8000-FFFD,at=FFFE,x=1: layout: 'x=1': unknown key 'x'; " +
    'the keys are sum, skip, at, target, fix, bits, words, le, neg and not';
  await page.getByText(line, { exact: true }).waitFor();
  assert.equal(await focused(page), 'sum');
  assert.equal(await page.locator('#result').isVisible(), false);
  assert.equal(await saveButton(page).isVisible(), false);
  assert.equal(downloads, 0);
  // Mended in the field, the line goes.
  await sumField(page).fill('sum=8000-FFFD,at=FFFE');
  assert.equal(await page.locator('#problem').textContent(), '');
  await close(page);
});

// --- The whole job: every Save the engine's file, every copy, the chip, the compare -------

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const copiesBox = (page) => page.getByRole('checkbox', { name: 'Every copy of a stacked image' });
async function openOptions(page) {
  if (!await page.locator('details.options').evaluate((d) => d.open))
    await page.getByText('Check options', { exact: true }).click();
}

// Catches a Save that is not the file tesvarn-check -o writes: tesvarn's
// own image where every copy was asked for, a sum fixed by other code than
// the engine's, a sum-fixed Save that the command line would not write.
test('every Save is the file tesvarn-check -o writes with the standing findings accepted (tests/web/saves.txt)', async () => {
  const made = { 'two.bin': twice(example('ecm.bin')), 'two-summed.bin': twice(readFileSync(fixture('ecm-summed.bin'))) };
  const input = (name) => name.includes('/') ? join(root, name) : file(name, made[name]);
  const rows = readFileSync(join(here, 'saves.txt'), 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  const page = await open();
  await openOptions(page);
  for (const row of rows) {
    const [kind, want, ...words] = row.split(' ');
    const cut = words.indexOf('--');
    const options = words.slice(0, cut), [s19, offset, image] = words.slice(cut + 1);
    const values = (name) => options.filter((o) => o.startsWith(`--${name}=`)).map((o) => o.slice(name.length + 3));
    // The page's controls for the options; the --accept words are what
    // its Save accepts, not boxes ticked.
    await sumField(page).fill(values('sum').join(' '));
    await page.getByLabel('Protected ranges').fill(values('protect').join(' '));
    await copiesBox(page).setChecked(options.includes('--all-copies'));
    await patch(page, input(s19), input(image), offset);
    const button = kind === 'fixed' ? fixedSaveButton(page) : plainSaveButton(page);
    if (want === 'none') {
      assert.equal(await button.isVisible(), false, row);
      continue;
    }
    // What stands on it is said on it.
    const standing = options.filter((o) => o.startsWith('--accept=')).length;
    assert.equal(/needs checking/.test(await button.textContent()), standing > 0, row);
    assert.equal(sha256((await saveWith(page, button)).bytes), want, row);
  }
  await close(page);
});

// Catches a stacked image with no way in the page to patch every copy but
// to save, choose the saved file and run again, and a remedy whose command
// line patches the chosen image in place.
test('"Patch every copy (2 copies)": --all-copies, run again, every copy in the Save; its command writes a new file', async () => {
  const page = await open();
  await patch(page, examplePath('patch.s19'), file('two.bin', twice(example('ecm.bin'))));
  assert.deepEqual(await findingIds(page), ['offset-unlikely', 'stacked-copy']);
  const every = page.getByRole('button', { name: 'Patch every copy (2 copies)', exact: true });
  assert.equal(await every.count(), 1);
  // The command beside it does the whole job into the saved file.
  const command = await page.locator('#findings li').nth(1).locator('p.help code').textContent();
  assert.match(command, /^tesvarn-check .*--all-copies/);
  assert.match(command, /--output=two\+patch\.bin/);
  assert.doesNotMatch(command, /--undo/);
  await every.click();
  await finished(page);
  assert.equal(await copiesBox(page).isChecked(), true);
  assert.equal(await every.count(), 0);
  // Both findings mended in the Save, which is the first action again.
  assert.deepEqual((await findings(page)).map((f) => f.split(': ')[0]),
                   ['offset-unlikely (mended in the saved image)', 'stacked-copy (mended in the saved image)']);
  assert.equal(await status(page).getAttribute('class'), 'good');
  assert.equal(await saveButton(page).textContent(), 'Save patched image');
  assert.match(await saveButton(page).getAttribute('class'), /primary/);
  const saved = await save(page);
  assert.ok(saved.bytes.equals(twice(example('ecm-patched.bin'))), 'not every copy patched');
  // An undo file takes back one copy: none is offered for every copy.
  assert.equal(await page.getByRole('button', { name: /^Save undo file/ }).isVisible(), false);
  // Not copies at all: the engine's line at the box.
  await imageField(page).setInputFiles(examplePath('ecm.bin'));
  await patchButton(page).click();
  await page.getByText('tesvarn-check: --all-copies: the image is not 2, 4 or 8 equal copies before the patch',
                       { exact: true }).waitFor();
  assert.equal(await focused(page), 'all-copies');
  await close(page);
});

// Catches a range accept that does not reach the engine as --accept ID@A-B.
test('Accepted ranges: a finding accepted for its addresses only, as --accept ID@A-B', async () => {
  const page = await open();
  await openOptions(page);
  await page.getByLabel('Protected ranges').fill('8000-8FFF');
  const ranges = page.getByLabel('Accepted ranges');
  for (const [given, ids, stands] of [['', ['protected'], 1], ['protected@8000-8FFF', ['protected'], 0],
                                      ['protected@8000-8001', ['protected'], 1]]) {
    await ranges.fill(given);
    await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
    assert.deepEqual(await findingIds(page), ids, given);
    assert.equal(/needs checking/.test(await plainSaveButton(page).textContent()), stands > 0, given);
  }
  await ranges.fill('sum-wrong@8000-8001');
  await patchButton(page).click();
  await page.getByText(/^tesvarn-check: --accept sum-wrong@8000-8001: this finding names no ranges/).waitFor();
  assert.equal(await focused(page), 'accept-ranges');
  await close(page);
});

// Catches a chip file that is not tesvarn-chip's fit of the saved image,
// or named otherwise than after both files and the chip.
test('Save for a chip: the Chip chosen, the saved image fitted to its end, as tesvarn-chip fits it', async () => {
  const page = await open();
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
  const chip = page.getByLabel('Chip', { exact: true });
  // The smallest chip that holds the image, of tesvarn-chip's names.
  assert.equal(await chip.inputValue(), '27C256');
  assert.ok((await chip.locator('option').allTextContents()).includes('27C512 (65,536 bytes)'));
  await chip.selectOption('27C512');
  const saveChip = page.getByRole('button', { name: 'Save for a chip', exact: true });
  const saved = await saveWith(page, saveChip);
  assert.equal(saved.name, 'ecm+patch-27C512.bin');
  assert.ok(saved.bytes.equals(twice(example('ecm-patched.bin'))), 'not tesvarn-chip 27C512 of the patched image');
  assert.match(await page.locator('#chip-name').textContent(), /^Saved as ecm\+patch-27C512\.bin\. 27C512: /);
  // Too small a chip: tesvarn-chip's refusal, no download.
  await chip.selectOption('27C128');
  await saveChip.click();
  await page.locator('#chip-name', { hasText: /^refused: 27C128 / }).waitFor();
  await close(page);
});

// Catches a compare that is not tesvarn-diff's, or one that outlives the
// run it was made beside.
test('Compare with another image: tesvarn-diff\'s ranges by CPU address, both images\' bytes; gone with the run', async () => {
  const page = await open();
  await patch(page, examplePath('patch.s19'), examplePath('ecm.bin'));
  await page.getByLabel('Compare with another image').setInputFiles(examplePath('ecm.bin'));
  const compared = page.getByRole('region', { name: 'Compared' });
  await compared.waitFor();
  const text = await compared.textContent();
  assert.match(text, /^a: ecm\+patch\.bin, 32768 bytes, 32 KiB\nb: ecm\.bin, 32768 bytes, 32 KiB\n/);
  assert.match(text, /\n {2}0x8000-0x8002 {2}at 0x0000-0x0002 {2}3 bytes\n {4}a: 7E 8A 40\n {4}b: 85 30 D5\n/);
  // The same image: no range.
  await page.getByLabel('Compare with another image').setInputFiles(file('again.bin', example('ecm-patched.bin')));
  await page.waitForFunction(() => /again\.bin/.test(document.getElementById('compare-output').textContent));
  assert.doesNotMatch(await compared.textContent(), /0x8000-0x8002/);
  await page.getByLabel('Offset').fill('0x8000 ');
  assert.equal(await compared.isVisible(), false);
  await close(page);
});

// Catches a chip read patched at an offset that puts the patch in the
// wrong block, with no way in the page to take out the block the ECM reads.
test('a chip read as the image: the block the ECM reads taken out, as tesvarn-chip --extract takes it, and patched', async () => {
  const page = await open();
  // A 27C512 read and a 27C010 one, the ECM's 32 KiB at the top of each.
  for (const below of [32768, 98304]) {
    const read = Buffer.concat([Buffer.alloc(below, 0xff), example('ecm.bin')]);
    await patch(page, examplePath('patch.s19'), file('read.bin', read));
    assert.deepEqual(await findingIds(page), ['offset-unlikely'], String(below));
    const take = page.getByRole('button', { name: 'Take out the block the ECM reads (32,768 bytes)' });
    await take.click();
    await finished(page);
    assert.equal(await imageField(page).evaluate((i) => i.files[0].name), 'read-32K.bin');
    assert.match(await page.locator('#extracted').textContent(), /^32K: /);
    await assertClean(page);
    assert.ok((await save(page)).bytes.equals(example('ecm-patched.bin')), String(below));
  }
  await close(page);
});
