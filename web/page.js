// The page around the tool: it hands the page's module (compiled from src/
// and engine/, createTesvarn; run by run.js, in the page's thread for small
// files and in its worker, worker.js, for large ones) the three arguments
// and in-memory copies of the two files. The module runs the check's engine,
// whose report (the JSON object of tesvarn-check --json) the page shows,
// then tesvarn's own run, whose output and image the page shows and saves.
// The page words no finding and applies no rule of the tool: what it says
// about a run comes from the report. A result stands only beside the inputs
// that made it: each run has a token, and whatever changes an input takes
// the result away.
'use strict';

const $ = (id) => document.getElementById(id);
const form = $('run'), s19Input = $('s19'), imageInput = $('image'), offsetInput = $('offset');
const sumInput = $('sum'), freeInput = $('free'), protectInput = $('protect'), expectInput = $('expect');
const rangesInput = $('accept-ranges'), copiesInput = $('all-copies'), compareInput = $('compare');
const chipChoice = $('chip');
const patchButton = $('patch'), problem = $('problem');
const OFFSET_KEY = 'tesvarn.offset', SUM_KEY = 'tesvarn.sum';
const RANGES_AT_ONCE = 24;

// What each message means, for the sentence under a failed run: doc/messages.md's
// rows, which web/assemble.mjs puts before this script.
const MEANINGS = TESVARN_MEANINGS;

let runs = 0;
let token = 0; // the current run's; a result for another is dropped
let running = null; // the run under way: { token, ... }
let current = null; // the run whose result is shown
const links = {}; // each Save's download, made at its first click
let problemCause = null; // the input whose change mends the problem shown
// The ids of the findings marked as expected, for every run: the page's
// --accept ID.
const accepted = new Set();
let refocus = null; // the finding whose box had the focus, across its run again

// The module, as the page carries it: gzipped, then base64.
function wasmBytes() {
  const text = atob(TESVARN_WASM);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')))
    .arrayBuffer();
}
// Compiled once; every run gets an instance of its own. A run on small
// files goes in the page's own thread, at once in the task of the click: a
// task handed on (to a worker, to a file read) waits for the frame after
// the click. So the instance is made ahead, and a small file is read as soon
// as it is chosen.
const compiled = wasmBytes().then((bytes) => WebAssembly.compile(bytes));
const runtime = tesvarnRuntime();
const SMALL = 4 << 20; // bytes, each file: a run on these takes a few milliseconds
let spare = null; // a fresh instance, for the next run
let spareMade = null;
// Later: once the run of this task is shown, for making an instance takes
// its time from the task it is made in.
function prepareSpare(later = false) {
  spareMade = (later ? new Promise((resolve) => setTimeout(resolve)) : compiled)
    .then(() => compiled).then((module) => runtime.instance(module)).then((made) => (spare = made));
}
prepareSpare();

// Each file field's file, with its bytes once read.
const reads = new Map();
function readOf(input) {
  const file = input.files[0];
  let entry = reads.get(input);
  if (!entry || entry.file !== file) {
    entry = { file, bytes: null, failed: false, done: Promise.resolve() };
    const made = entry;
    if (file && file.size <= SMALL) {
      made.done = file.arrayBuffer().then((bytes) => { made.bytes = new Uint8Array(bytes); },
                                          () => { made.failed = true; });
    }
    reads.set(input, entry);
  }
  return entry;
}

// The engine's report as web/page_module.cpp wrote it: the JSON object of
// tesvarn-check --json (doc/tesvarn-check.1), or null without one.
function readReport(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The report into the result; false, with the problem shown, when there is
// none or it holds the engine's line of a usage error (a wrong layout): then
// there is no result.
function takeReport(result) {
  result.report = readReport(result.report);
  if (!result.report) {
    showProblem('The page could not run the tool: its module gave no report.', null);
    return false;
  }
  const { error } = result.report;
  if (error) {
    // The field of the option that the engine's line names.
    const [, field] = [['--free', freeInput], ['--protect', protectInput], ['--expect', expectInput],
                       ['--accept', rangesInput], ['--all-copies', copiesInput], ['', sumInput]]
      .find(([name]) => error.startsWith(`tesvarn-check: ${name}`));
    showProblem(error, field);
    field.closest('details')?.setAttribute('open', '');
    field.focus();
    return false;
  }
  return true;
}

// The worker, started when a run needs it, ended when the run under way is
// no longer wanted: the tool's run cannot be stopped otherwise.
let worker = null;
let workerSource = null;
function startWorker(module) {
  workerSource ||= URL.createObjectURL(new Blob([`(${tesvarnWorker})((${tesvarnRuntime})());`],
                                                { type: 'text/javascript' }));
  worker = new Worker(workerSource);
  worker.onmessage = ({ data }) => finish(data);
  worker.onerror = (e) => {
    e.preventDefault();
    finish({ token: running && running.token, error: e.message || 'the worker stopped' });
  };
  worker.postMessage({ module });
}

function stopRun() {
  if (!running) return;
  if (running.inWorker) {
    worker.terminate();
    worker = null;
  }
  clearTimeout(running.timer);
  running = null;
  working(false);
}

// Says that a run is under way, for a run long enough to see.
function working(on, run) {
  const note = $('working');
  if (on) {
    note.textContent = `Patching ${run.image.name} (${bytesText(run.image.size)}) with ` +
      `${run.s19.name}: the page works on a copy of the image, and goes on answering meanwhile.`;
    patchButton.setAttribute('aria-disabled', 'true');
  } else {
    note.textContent = '';
    patchButton.removeAttribute('aria-disabled');
  }
  note.hidden = !on;
}

// The tool's output as text: UTF-8 where it is (file names are), else one
// character per byte, so that nothing it printed is lost.
function asText(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return text;
  }
}

// S-record text, for placing dropped files: the first line that is not
// blank begins with S, a digit, then hex digits.
function isS19Text(bytes) {
  let text = '';
  for (const b of bytes.subarray(0, 4096)) text += String.fromCharCode(b);
  const line = text.split('\n').find((l) => l.trim() !== '');
  return line !== undefined && /^S[0-9][0-9A-Fa-f]/.test(line);
}
const fileIsS19 = async (file) => isS19Text(new Uint8Array(await file.slice(0, 4096).arrayBuffer()));

const hex = (n, width = 4) => '0x' + n.toString(16).toUpperCase().padStart(width, '0');
const hex2 = (b) => b === undefined ? '--' : b.toString(16).toUpperCase().padStart(2, '0');
const number = new Intl.NumberFormat('en').format; // once: toLocaleString makes one a call
const bytesText = (n) => `${number(n)} byte${n === 1 ? '' : 's'}`;
const plural = (n, one, many) => `${number(n)} ${n === 1 ? one : many}`;

// The report's changed ranges as image positions, end exclusive, with the
// CPU address of each one's first byte.
const rangesOf = (report) => report.ranges.map((r) => (
  { start: r.position, end: r.last_position + 1, first: r.address, last: r.last_address, written: true }));

// The saved image's name: the image's, with the S-record file's before its
// extension (ecm.bin patched by patch.s19: ecm+patch.bin), and +sum after
// it for the image with its sum fixed (ecm+patch+sum.bin); the undo file's,
// ecm+patch.undo.s19.
// A file name as its stem and its extension (with the dot, or '').
function splitName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
}

function patchedName(imageName, s19Name, kind) {
  const [image, extension] = splitName(imageName);
  const tail = { fixed: `+sum${extension}`, undo: '.undo.s19' }[kind] ?? extension;
  return `${image}+${splitName(s19Name)[0]}${tail}`;
}

function meaning(output) {
  let best = null, at = Infinity;
  for (const [message, text] of MEANINGS) {
    const i = output.indexOf(message);
    if (i >= 0 && i < at) { best = [message, text]; at = i; }
  }
  return best;
}

// A finding's message, its quoted parts ("0x80O0") in a monospace face,
// where O and 0 differ.
function quoted(text) {
  return text.split(/("[^"]*")/).filter((part) => part !== '').map((part) => {
    if (!part.startsWith('"')) return part;
    const code = document.createElement('code');
    code.textContent = part;
    return code;
  });
}

function clearResult() {
  compareInput.value = '';
  $('compare-output').textContent = '';
  $('compare-output').hidden = true;
  for (const kind of Object.keys(links)) {
    URL.revokeObjectURL(links[kind].href);
    delete links[kind];
  }
  current = null;
  $('result').hidden = true;
  $('announce').textContent = '';
}

// Whatever changes an input: the result and its Save go, and a run under
// way for the inputs as they were is stopped.
function invalidate() {
  token++;
  stopRun();
  clearResult();
}

function showProblem(text, cause) {
  problem.textContent = text;
  problemCause = cause;
}

function dt(list, term, detail) {
  const t = document.createElement('dt'), d = document.createElement('dd');
  t.textContent = term;
  d.textContent = detail;
  list.append(t, d);
}

function showSummary(run, ok, rangeList) {
  const list = $('summary');
  list.replaceChildren();
  const { report } = run;
  // Past the engine's bound, records and lines are counted, not listed.
  const applied = report.records.length + report.records_more;
  // What the run was given.
  dt(list, 'Records from', run.s19.name);
  dt(list, 'Image', `${run.image.name}, ${bytesText(run.before.length)}`);
  if (report.offset) dt(list, 'Offset used', hex(report.offset.value));
  dt(list, ok ? 'Records applied' : 'Applied before the failure',
     applied === 0 ? 'none' : number(applied) + (ok ? '' : ', in the copy that the page then throws away'));
  if (rangeList.length) {
    const first = Math.min(...rangeList.map((r) => r.first));
    const last = Math.max(...rangeList.map((r) => r.last));
    dt(list, 'Addresses', `${hex(first)} to ${hex(last)}, in ${plural(rangeList.length, 'range', 'ranges')}`);
    dt(list, 'Image offsets', `${hex(rangeList[0].start)} to ${hex(rangeList[rangeList.length - 1].end - 1)}`);
  }
  const kinds = {};
  for (const line of report.passed_over) kinds[line.kind] = (kinds[line.kind] || 0) + 1;
  const passed = [['S0', 'S0'], ['S2', 'S2'], ['S3', 'S3'], ['S5', 'S5'], ['S', 'other S'],
                  ['text', 'not beginning with S']].filter(([kind]) => kinds[kind] > 0)
    .map(([kind, name]) => `${number(kinds[kind])} ${name}`);
  if (report.passed_over_more > 0) passed.push(`${number(report.passed_over_more)} more`);
  dt(list, 'Lines passed over', passed.length ? passed.join(', ') : 'none');
  if (ok) {
    dt(list, 'Image size', report.size_after === report.size_before
      ? `${bytesText(report.size_before)}, unchanged`
      : `${bytesText(report.size_before)} before, ${bytesText(report.size_after)} after`);
    dt(list, 'Bytes written', number(report.written));
    dt(list, 'Bytes changed', number(run.result.changed));
  }
  // Each sum before and after the patch, in the engine's words for its kind
  // of layout (/sums: two lines for each of report.sums, in its order); one
  // not computed before the patch has a note in the report instead.
  report.sums.forEach((sum, i) => {
    if (!sum.before) return;
    ['before', 'after'].forEach((when, j) =>
      dt(list, `Sum ${when} the patch (${sum.layout})`, run.result.sumLines[2 * i + j] || 'not known'));
  });
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(name, attrs) {
  const el = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
}

// The image as a bar, the ranges written marked on it; the bar is stretched
// to the width of the page, so its ends are named in text beside it.
function drawMap(run, rangeList) {
  const size = Math.max(run.after.length, 1);
  const W = 1000, H = 10;
  const map = svg('svg', { viewBox: `0 0 ${W} ${H}`, preserveAspectRatio: 'none', role: 'img',
                           'aria-labelledby': 'map-label' });
  const label = svg('title', { id: 'map-label' });
  label.textContent = `The image, ${bytesText(run.after.length)}, with ` +
    `${plural(rangeList.length, 'range', 'ranges')} written: listed under Changed bytes`;
  map.append(label, svg('rect', { x: 0, y: 0, width: W, height: H, class: 'map-image' }));
  if (run.after.length > run.before.length)
    map.append(svg('rect', { x: W * run.before.length / size, y: 0,
                             width: W * (run.after.length - run.before.length) / size, height: H,
                             class: 'map-grown' }));
  for (const r of rangeList)
    map.append(svg('rect', { x: W * r.start / size, y: 0,
                             width: Math.max(W * (r.end - r.start) / size, 2), height: H,
                             class: 'map-range' }));
  const ends = document.createElement('p');
  ends.className = 'map-ends';
  ends.setAttribute('aria-hidden', 'true');
  const from = document.createElement('span'), to = document.createElement('span');
  from.textContent = hex(0);
  to.textContent = `${hex(run.after.length)} (${bytesText(run.after.length)})`;
  ends.append(from, to);
  $('map').replaceChildren(map, ends);
}

// The changed bytes of one range, drawn when it is opened.
function byteTable(run, range) {
  const rows = [];
  for (let at = range.start; at < range.end; at++) {
    const was = at < run.before.length ? run.before[at] : undefined;
    if (was === run.after[at]) continue;
    const address = range.written ? range.first + (at - range.start) : null;
    rows.push(`<tr><td>${hex(at)}</td><td>${address === null ? '—' : hex(address)}</td>` +
              `<td>${hex2(was)}</td><td>${hex2(run.after[at])}</td></tr>`);
  }
  const table = document.createElement('table');
  table.innerHTML = '<thead><tr><th scope="col">Image offset</th><th scope="col">Address</th>' +
    `<th scope="col">Before</th><th scope="col">After</th></tr></thead><tbody>${rows.join('')}</tbody>`;
  return table;
}

function changedIn(run, start, end) {
  let n = 0;
  for (let at = start; at < end; at++)
    if (at >= run.before.length || run.before[at] !== run.after[at]) n++;
  return n;
}

function listRanges(run, rangeList) {
  // Bytes the image grew by and no record wrote: zeros.
  let covered = 0;
  const gaps = [];
  for (const r of rangeList) {
    if (r.start > covered && r.start > run.before.length)
      gaps.push({ start: Math.max(covered, run.before.length), end: r.start, written: false });
    covered = Math.max(covered, r.end);
  }
  const all = [...rangeList, ...gaps].sort((a, b) => a.start - b.start);
  const item = (r) => {
    const changed = changedIn(run, r.start, r.end);
    const li = document.createElement('li');
    const details = document.createElement('details');
    const summary = document.createElement('summary');
    summary.textContent = r.written
      ? `Addresses ${hex(r.first)} to ${hex(r.last)}, image offsets ${hex(r.start)} to ` +
        `${hex(r.end - 1)}: ${bytesText(r.end - r.start)} written, ${number(changed)} changed`
      : `Image offsets ${hex(r.start)} to ${hex(r.end - 1)}: ${bytesText(r.end - r.start)} of zeros, ` +
        'no record: the image grew over them';
    details.append(summary);
    details.addEventListener('toggle', () => {
      if (details.open && details.childElementCount === 1) details.append(byteTable(run, r));
    });
    li.append(details);
    return li;
  };
  // A patch of many ranges lists the first ones at once, the rest on asking.
  $('ranges').replaceChildren(...all.slice(0, RANGES_AT_ONCE).map(item));
  const more = $('more-ranges');
  more.hidden = all.length <= RANGES_AT_ONCE;
  more.textContent = `Show the other ${plural(all.length - RANGES_AT_ONCE, 'range', 'ranges')}`;
  more.onclick = () => {
    more.hidden = true;
    $('ranges').append(...all.slice(RANGES_AT_ONCE).map(item));
    $('ranges').children[RANGES_AT_ONCE].querySelector('summary').focus();
  };
}

// A name as a word of a command line, as the engine writes one.
const word = (name) => /^[\w.\/+,=:@%-]+$/.test(name) ? name : `'${name.replace(/'/g, "'\\''")}'`;

// The command line of a finding's remedy, as the engine gives it for the
// whole job into a new file (the copy the page saves), never one that
// patches the chosen image in place; null without one.
function wholeCommand(run, f) {
  if (!f.whole_command) return null;
  const line = document.createElement('p');
  const code = document.createElement('code');
  code.textContent = f.whole_command;
  line.className = 'help';
  line.append(`On the command line, writing a new file ${patchedName(run.image.name, run.s19.name)}: `, code);
  return line;
}

// The page's own remedies: a button that does what the finding's command
// does, run again on the image as chosen.
function remedy(text, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'secondary';
  button.textContent = text;
  button.addEventListener('click', action);
  return button;
}

function remedies(run, f) {
  const made = [];
  if (f.offset) {
    made.push(remedy(`Use offset ${f.offset}`, () => {
      offsetInput.value = f.offset;
      patch();
    }));
  }
  if (f.copies && !f.resolved) {
    made.push(remedy(`Patch every copy (${f.copies} copies)`, () => {
      copiesInput.checked = true;
      copiesInput.closest('details').setAttribute('open', '');
      patch();
    }));
  }
  if (f.extract) {
    made.push(remedy(`Take out the block the ECM reads (${bytesText(f.extract.bytes)})`,
                     () => extractBlock(run, f.extract)));
  }
  const line = wholeCommand(run, f);
  if (line) made.push(line);
  return made;
}

// The report's findings, each with its box to mark it as expected.
function listFindings(run, findings) {
  $('finding-list').replaceChildren(...findings.map((f, i) => {
    const li = document.createElement('li');
    li.className = f.accepted ? 'finding accepted' : 'finding';
    const text = document.createElement('p');
    text.id = `finding-${i}`;
    const id = document.createElement('code');
    id.textContent = f.id;
    text.append(id, f.accepted ? ' (accepted as expected): ' : f.resolved
      ? ` (mended in the ${run.result.fixed ? 'image saved with the sum fixed' : 'saved image'}): ` : ': ',
                ...quoted(f.message));
    if (f.resolved) li.classList.add('resolved');
    li.append(text);
    li.append(...remedies(run, f));
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = f.accepted;
    box.dataset.id = f.id;
    box.setAttribute('aria-describedby', text.id);
    box.addEventListener('change', () => {
      if (box.checked) accepted.add(f.id);
      else accepted.delete(f.id);
      refocus = f.id;
      patch();
    });
    label.append(box, ' Accept this finding as expected');
    li.append(label);
    return li;
  }));
}

// The last line of tesvarn-check's report for a person, in its words, as it
// picks it from the facts that its JSON holds too. The JSON does not hold
// the line itself, so the page has it here, word for word.
function show(run) {
  const { result } = run;
  const { report } = result;
  const imageName = run.image.name;
  current = run;
  const output = asText(result.printed);
  const ok = result.status === 0;
  Object.assign(run, { report, after: result.after });
  const rangeList = rangesOf(report);
  const findings = report.findings;
  // Said with the result: each finding not accepted, those that a Save
  // mends (every copy patched, a sum fixed) too.
  const standing = findings.filter((f) => !f.accepted);
  const acceptedCount = findings.filter((f) => f.accepted).length;

  $('result-title').textContent = `Run ${++runs}`;
  $('output').textContent = output;
  const status = $('status');
  // Clean: nothing stands on tesvarn's own result (the plain Save), a sum
  // that only the sum-fixed Save mends included.
  const clean = report.exit_status === 0 && result.standing.after === 0;
  status.className = ok ? (clean ? 'good' : 'warn') : 'bad';
  // The tool's own status, then the check's verdict, then what to do.
  const accepting = clean && acceptedCount
    ? ` (${plural(acceptedCount, 'finding', 'findings')} accepted as expected)` : '';
  status.textContent = [ok ? 'Exit status 0: the run is complete.' : `Exit status ${result.status}: the run failed.`,
                        `${result.verdict}${accepting}.`,
                        ok && !clean && 'Check the result before you flash it.'].filter(Boolean).join(' ');
  showSummary(run, ok, rangeList);
  listFindings(run, findings);
  $('findings').hidden = findings.length === 0;

  const save = $('save');
  // Nothing written, nothing to save: the copy is the image as it was.
  const applied = ok && report.written > 0;
  // Each Save is a file the engine wrote (tesvarn-check -o, the findings
  // that stand accepted): the patched image, and with a layout the image
  // with its sums fixed when the engine could fix them.
  const patched = ok && result.patched, fixed = ok && result.fixed;
  $('saving').hidden = !patched && !fixed;
  $('save-undo').hidden = $('undo-name').hidden = !(patched && result.undo);
  save.hidden = !patched;
  $('fixed-saving').hidden = !fixed;
  $('failure').hidden = ok;
  $('where').hidden = !applied;
  let said = status.textContent;
  if (ok) {
    // Every Save says what stands on its file, and none is the first
    // action then.
    const needs = (n) => n ? ` (needs checking: ${plural(n, 'finding', 'findings')})` : '';
    const onPatched = result.standing.after, onFixed = result.standing.fixed;
    save.textContent = `Save patched image${needs(onPatched)}`;
    save.className = onPatched || fixed ? 'secondary' : 'primary';
    $('save-fixed').textContent = `Save patched image with the sum fixed${needs(onFixed)}`;
    $('save-fixed').className = onFixed ? 'secondary' : 'primary';
    const chipSave = $('save-chip');
    chipSave.textContent = `Save for a chip${needs(fixed ? onFixed : onPatched)}`;
    chipSave.className = 'secondary';
    fillChips(result.chips, (fixed || patched || result.after).length);
    $('chip-name').textContent = `The ${fixed ? 'patched image with the sum fixed' : 'patched image'}, ` +
      'fitted to the chip\'s end as tesvarn-chip fits it.';
    $('save-name').textContent = `A copy: your ${imageName} stays as it is.`;
    $('fixed-name').textContent = 'The patched image with the word of the sum set as tesvarn-sum ' +
      '--fix sets it.';
    $('save-undo').textContent = `Save undo file${needs(onPatched)}`;
    $('undo-name').textContent = `The engine's S-records that take the patched image back to ${imageName}.`;
    drawMap(run, rangeList);
    listRanges(run, rangeList);
  } else {
    $('unchanged').textContent = `Your image ${imageName} was not changed: the page works on a ` +
      'copy of it, and offers no download after a failed run.';
    const found = meaning(output);
    $('meaning').textContent = found
      ? `"${found[0]}" means ${found[1]}`
      : 'The tool stopped without one of its messages.';
    const message = output.split('\n').filter((l) => l !== '').slice(2).join(' ');
    said += ` ${message} ${$('meaning').textContent}`;
  }
  for (const f of standing) said += ` ${f.id}: ${f.message}.`;
  said = said.trim();
  // Kept for the next visit only when no finding stands.
  if (clean) {
    try {
      localStorage.setItem(OFFSET_KEY, run.offsetText);
      localStorage.setItem(SUM_KEY, run.sumText);
    } catch {}
  }
  $('result').hidden = false;
  // After a box marked a finding as expected, the focus stays on its box.
  const box = refocus && [...$('finding-list').querySelectorAll('input')].find((b) => b.dataset.id === refocus);
  refocus = null;
  if (box) {
    box.focus();
  } else {
    const title = $('result-title');
    title.focus({ preventScroll: true });
    title.scrollIntoView({ block: 'start' });
  }
  return said;
}

// A file that cannot be read now: the browser holds only what was chosen,
// and a file changed on disk since then cannot be read again. Emptied, so
// that choosing the same file again counts as a change.
function unreadable(input, text) {
  invalidate();
  input.value = '';
  reads.delete(input);
  showProblem(text, input);
  input.focus();
}
const changedSinceChosen = (file) =>
  `${file.name} changed since you chose it, or cannot be read: choose it again.`;

function patch() {
  // Not disabled while it runs: a disabled button would lose the focus.
  if (running) return;
  showProblem('', null);
  invalidate();
  const s19 = s19Input.files[0], image = imageInput.files[0], expect = expectInput.files[0];
  if (!s19 || !image) {
    showProblem(!s19 ? 'Choose the S-record file first.' : 'Choose the image file first.',
                !s19 ? s19Input : imageInput);
    (!s19 ? s19Input : imageInput).focus();
    return;
  }
  // Every run is on the image as chosen, never on a result.
  const sumText = sumInput.value;
  const words = (input) => input.value.split(/\s+/).filter(Boolean);
  // The new files under the names the page saves them as, so that the
  // engine's command lines name them: -o does the whole job into a new
  // file, as the page does, and the undo file is its.
  const copy = patchedName(image.name, s19.name);
  const run = { token, s19, image, offsetText: offsetInput.value, sumText,
                expect: expect && [expect.name, expect],
                // Each as --name=VALUE: a value that begins with - is no option.
                options: [...[...accepted].map((id) => `--accept=${id}`),
                          ...words(rangesInput).map((w) => `--accept=${w}`),
                          ...(sumText === '' ? [] : [`--sum=${sumText}`]),
                          ...(freeInput.value === '' ? [] : [`--free=${freeInput.value}`]),
                          ...words(protectInput).map((r) => `--protect=${r}`),
                          ...(copiesInput.checked ? ['--all-copies']
                            : [`--undo=${patchedName(image.name, s19.name, 'undo')}`]),
                          `--output=${copy}`] };
  if (s19.size > SMALL || image.size > SMALL || (expect && expect.size > SMALL)) {
    inWorker(run);
    return;
  }
  const s19Read = readOf(s19Input), imageRead = readOf(imageInput), expectRead = readOf(expectInput);
  if (s19Read.bytes && imageRead.bytes && (!expect || expectRead.bytes) && spare) {
    here(run, s19Read.bytes, imageRead.bytes, expectRead.bytes);
    return;
  }
  running = run;
  run.timer = setTimeout(() => working(true, run), 300);
  Promise.all([s19Read.done, imageRead.done, expectRead.done, spareMade]).then(() => {
    if (running !== run) return;
    stopRun();
    const failed = [s19Read, imageRead, expectRead].findIndex((r) => r.failed);
    if (failed >= 0) {
      const input = [s19Input, imageInput, expectInput][failed];
      unreadable(input, changedSinceChosen(input.files[0]));
    } else {
      here(run, s19Read.bytes, imageRead.bytes, expectRead.bytes);
    }
  }, (e) => {
    if (running !== run) return;
    stopRun();
    showProblem(`The page could not run the tool: ${e && e.message ? e.message : e}`, null);
  });
}

// A run in the page's own thread, on the bytes read when the files were
// chosen. The files are read again after it: one that changed on disk since
// it was chosen takes the result away, and only then is the result announced.
function here(run, s19Bytes, imageBytes, expectBytes) {
  const made = spare;
  spare = null;
  prepareSpare(true);
  let result;
  try {
    result = runtime.run(made, run.options, run.s19.name, s19Bytes, run.offsetText, run.image.name,
                         imageBytes, run.expect && [run.expect[0], expectBytes]);
  } catch (e) {
    showProblem(`The page could not run the tool: ${e && e.message ? e.message : e}`, null);
    return;
  }
  if (!takeReport(result)) return;
  Object.assign(run, { result, s19Bytes, before: imageBytes });
  const said = show(run);
  changedFile(run).then((input) => {
    if (run !== current) return;
    if (input) unreadable(input, changedSinceChosen(input === s19Input ? run.s19 : run.image));
    else $('announce').textContent = said;
  });
}

// A run on large files, in the worker, which reads them afresh.
function inWorker(run) {
  running = run;
  run.inWorker = true;
  working(true, run);
  const { token: runToken, options, s19, image, offsetText, expect } = run;
  compiled.then((module) => {
    if (running !== run) return;
    if (!worker) startWorker(module);
    worker.postMessage({ token: runToken, options, s19, image, offsetText, expect });
  }, (e) => finish({ token: runToken, error: e.message }));
}

// What the worker answered for a run.
function finish(data) {
  if (!running || data.token !== running.token) return;
  const run = running;
  running = null;
  working(false);
  if (data.unreadable) {
    const input = { s19: s19Input, image: imageInput, expect: expectInput }[data.unreadable];
    unreadable(input, changedSinceChosen(input.files[0]));
  } else if (data.error) {
    showProblem(`The page could not run the tool: ${data.error}`, null);
  } else {
    const { result } = data;
    if (!takeReport(result)) return;
    Object.assign(run, { result, s19Bytes: data.s19Bytes, before: data.imageBytes });
    $('announce').textContent = show(run);
  }
}

// Whether a and b hold the same bytes; a few megabytes at a time, so that
// the page goes on answering over an image of a gigabyte.
async function same(a, b) {
  if (a.length !== b.length) return false;
  const step = 1 << 24;
  for (let at = 0; at < a.length; at += step) {
    const end = Math.min(at + step, a.length);
    for (let i = at; i < end; i++) if (a[i] !== b[i]) return false;
    if (end < a.length) await new Promise((resolve) => setTimeout(resolve));
  }
  return true;
}

// The field of the first of the run's files that is not now as the run
// read it, or null.
async function changedFile(run) {
  const check = async (file, bytes) => {
    try {
      return await same(new Uint8Array(await file.arrayBuffer()), bytes);
    } catch {
      return false;
    }
  };
  const [s19Same, imageSame] = await Promise.all([check(run.s19, run.s19Bytes),
                                                  check(run.image, run.before)]);
  return !s19Same ? s19Input : !imageSame ? imageInput : null;
}

// Save reads both files again: the saved image is the result of the files
// as they are, or nothing is saved.
// True when the run still stands and both files are as it read them;
// else nothing is to be saved, and a file changed is said.
async function filesAsRun(run) {
  run.checking = true;
  const input = await changedFile(run);
  run.checking = false;
  if (run !== current) return false;
  if (input) {
    unreadable(input, `${(input === s19Input ? run.s19 : run.image).name} changed since the ` +
               'run: nothing was saved. Choose it again and press Patch.');
    return false;
  }
  return true;
}

async function save(kind) {
  const run = current;
  if (!run || run.checking || !await filesAsRun(run)) return;
  let link = links[kind];
  if (!link) {
    link = links[kind] = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([run.result[kind]], { type: 'application/octet-stream' }));
    link.download = patchedName(run.image.name, run.s19.name, kind);
  }
  link.click();
  // Said once the download is made, not before.
  $(`${kind === 'after' ? 'save' : kind}-name`).textContent = `Saved as ${link.download}: ` + ({
    fixed: 'the patched image with the word of the sum set as tesvarn-sum --fix sets it.',
    undo: `tesvarn ${word(link.download)} ${hex(run.report.offset.value)} ` +
      `${word(patchedName(run.image.name, run.s19.name))} takes the patch back.`,
  }[kind] ?? `your ${run.image.name} stays as it is.`);
}

// A run of tesvarn-chip or tesvarn-diff in a fresh instance of the module.
async function toolRun(args, files, made) {
  return runtime.runTool(await runtime.instance(await compiled), args, files, made);
}

// The chips tesvarn-chip takes, from the module, the choice kept from run
// to run; the first that holds the image is chosen until one is.
function fillChips(chips, size) {
  if (chipChoice.options.length !== chips.length) {
    chipChoice.replaceChildren(...chips.map(({ name, size: bytes }) => {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = `${name} (${bytesText(bytes)})`;
      option.dataset.size = bytes;
      return option;
    }));
  }
  const chosen = chipChoice.selectedOptions[0];
  if (!chosen || Number(chosen.dataset.size) < size) {
    const fits = [...chipChoice.options].find((o) => Number(o.dataset.size) >= size);
    if (fits) chipChoice.value = fits.value;
  }
}

// The Save for a chip: the image the other Saves give (with its sums
// fixed when there is that one), fitted by tesvarn-chip to the chip's
// end; what tesvarn-chip says goes under the button.
async function saveForChip() {
  const run = current;
  if (!run || run.checking || !await filesAsRun(run)) return;
  run.checking = true;
  const { result } = run;
  const kind = result.fixed ? 'fixed' : undefined;
  const from = patchedName(run.image.name, run.s19.name, kind);
  const chip = chipChoice.value;
  const [stem, extension] = splitName(from);
  const name = `${stem}-${chip}${extension}`;
  const made = await toolRun(['tesvarn-chip', chip, from, name], [[from, result.fixed || result.patched]], name);
  run.checking = false;
  if (run !== current) return;
  const note = $('chip-name');
  if (!made.made) {
    note.textContent = made.printed.trim();
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([made.made], { type: 'application/octet-stream' }));
  link.download = name;
  links[`chip-${chip}`] && URL.revokeObjectURL(links[`chip-${chip}`].href);
  links[`chip-${chip}`] = link;
  link.click();
  note.textContent = `Saved as ${name}. ${made.printed.trim()}`;
}

// A chip read chosen as the image: the block the ECM reads, taken out as
// tesvarn-chip --extract takes it, becomes the image, and the run goes on
// with it.
async function extractBlock(run, extract) {
  const name = run.image.name, [stem, extension] = splitName(name);
  const out = `${stem}-${extract.size}${extension}`;
  const made = await toolRun(['tesvarn-chip', '--extract', extract.size, '--block', String(extract.block),
                              name, out], [[name, run.before]], out);
  if (run !== current) return;
  if (!made.made) {
    showProblem(made.printed.trim(), imageInput);
    return;
  }
  put(imageInput, new File([made.made], out));
  $('extracted').textContent = made.printed.trim();
  patch();
}

// The patched image (the one with its sums fixed, when there is one)
// beside another image, by CPU address, as tesvarn-diff compares them.
async function compareWith() {
  const run = current, other = compareInput.files[0];
  const output = $('compare-output');
  output.textContent = '';
  output.hidden = true;
  if (!run || !other) return;
  let bytes;
  try {
    bytes = new Uint8Array(await other.arrayBuffer());
  } catch {
    output.textContent = changedSinceChosen(other);
    output.hidden = false;
    return;
  }
  if (run !== current || compareInput.files[0] !== other) return;
  const { result } = run;
  const mine = patchedName(run.image.name, run.s19.name, result.fixed ? 'fixed' : undefined);
  const theirs = other.name === mine ? `other/${other.name}` : other.name;
  const made = await toolRun(['tesvarn-diff', mine, theirs, hex(run.report.offset.value)],
                             [[mine, result.fixed || result.patched || result.after], [theirs, bytes]]);
  if (run !== current || compareInput.files[0] !== other) return;
  output.textContent = made.printed;
  output.hidden = false;
}

function inputChanged(input) {
  refocus = null;
  if (input === imageInput) $('extracted').textContent = '';
  invalidate();
  readOf(input);
  if (problemCause === input || problemCause === 'drop') showProblem('', null);
}

// The 68HC11's vectors, FFC0-FFFF, in one click.
$('vectors').addEventListener('click', () => {
  if (protectInput.value.split(/\s+/).includes('FFC0-FFFF')) return;
  protectInput.value = `${protectInput.value} FFC0-FFFF`.trim();
  protectInput.dispatchEvent(new Event('input'));
});
form.addEventListener('submit', (e) => { e.preventDefault(); patch(); });
for (const [id, kind] of [['save', 'after'], ['save-fixed', 'fixed'], ['save-undo', 'undo']])
  $(id).addEventListener('click', () => save(kind));
for (const input of [s19Input, imageInput, expectInput]) {
  input.addEventListener('change', () => inputChanged(input));
  // The chooser closed without a new choice: Chromium's answer to the same
  // file chosen again, changed on disk or not.
  input.addEventListener('cancel', invalidate);
}
$('save-chip').addEventListener('click', saveForChip);
compareInput.addEventListener('change', compareWith);
copiesInput.addEventListener('change', () => {
  refocus = null;
  invalidate();
  if (problemCause === copiesInput) showProblem('', null);
});
for (const input of [offsetInput, sumInput, freeInput, protectInput, rangesInput]) {
  input.addEventListener('input', () => {
    refocus = null;
    invalidate();
    if (problemCause === input) showProblem('', null);
  });
}
// From file://, a browser may give the page no storage: the offset is then
// simply not remembered.
try {
  for (const [input, key] of [[offsetInput, OFFSET_KEY], [sumInput, SUM_KEY]]) {
    const kept = localStorage.getItem(key);
    if (kept !== null) input.value = kept;
  }
} catch {}

// Dropping files: one on a field is that field's; elsewhere each goes by its
// content, S-record text to the S-record field and anything else to the image.
function put(input, file) {
  const list = new DataTransfer();
  list.items.add(file);
  input.files = list.files;
  inputChanged(input);
}
const zones = () => document.querySelectorAll('.drop, .drop-area');
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  const zone = e.target.closest && e.target.closest('.drop');
  for (const z of zones()) z.classList.toggle('over', z === zone || (!zone && z.id === 'drop-area'));
});
document.addEventListener('dragleave', (e) => {
  if (!e.relatedTarget) for (const z of zones()) z.classList.remove('over');
});
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  for (const z of zones()) z.classList.remove('over');
  const files = [...e.dataTransfer.files];
  const zone = e.target.closest && e.target.closest('.drop');
  if (files.length === 0) return;
  if (files.length > 2) {
    showProblem(`${files.length} files were dropped: drop the S-record file and the image, ` +
                'two files at most.', 'drop');
    return;
  }
  if (zone && files.length === 1) {
    put(zone.dataset.drop === 's19' ? s19Input : imageInput, files[0]);
    return;
  }
  const kinds = await Promise.all(files.map((f) => fileIsS19(f).catch(() => false)));
  if (files.length === 1) {
    put(kinds[0] ? s19Input : imageInput, files[0]);
  } else if (kinds[0] === kinds[1]) {
    showProblem(kinds[0]
      ? `Both ${files[0].name} and ${files[1].name} are S-record text: drop one image with one S-record file.`
      : `Neither ${files[0].name} nor ${files[1].name} is S-record text: drop one S-record file with the image.`,
    'drop');
  } else {
    put(s19Input, kinds[0] ? files[0] : files[1]);
    put(imageInput, kinds[0] ? files[1] : files[0]);
  }
});
