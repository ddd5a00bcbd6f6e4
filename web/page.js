// The page around the tool: it hands the tool's own main (compiled from src/,
// createTesvarn) the three arguments and in-memory copies of the two files,
// and shows what the tool printed. It applies no rule of the tool itself.
'use strict';

const $ = (id) => document.getElementById(id);
const form = $('run'), s19Input = $('s19'), imageInput = $('image'), offsetInput = $('offset');
const patchButton = $('patch'), problem = $('problem');
const CHANGED_ROWS = 16;

// The README's table of messages, for the sentence under a failed run.
const MEANINGS = [
  ["Can't open file", 'the S-record file or the image could not be opened.'],
  ['Error: s19 address less then offset value',
   'a record lies below the offset: the offset is wrong, or the record is for another part of memory.'],
  ['CkSum Failure',
   'a record is damaged: the low byte of the sum of all its bytes (first number) is not FF, ' +
   'against its checksum field (second number). That record was not written.'],
  ['Error: s19 record too short',
   'the line ends before the checksum that its count calls for, or its count is below 3; ' +
   'nothing of it was written.'],
  ['Error on File Seek',
   'the image could not be positioned there: the position is negative, or the bytes before it ' +
   'could not be written.'],
  ['Error on File Write', "the image's bytes could not be written."],
  ['Error on File Read', 'the S-record file could not be read to its end.'],
];

let wasmModule = null; // compiled once; every run gets an instance of its own
let runs = 0;
let running = false;
let saveLink = null;

function wasmBytes() {
  const text = atob(TESVARN_WASM);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// One run of the tool on a fresh instance. Returns its status, what it
// printed (bytes) and the image after the run.
async function runTool(s19Name, s19Bytes, offsetText, imageName, imageBytes) {
  if (!wasmModule) wasmModule = await WebAssembly.compile(wasmBytes());
  const printed = [];
  const keep = (byte) => { if (byte !== null) printed.push(byte & 0xff); };
  const tool = await createTesvarn({
    noInitialRun: true,
    stdin: () => null,
    stdout: keep,
    stderr: keep,
    print: () => {},
    printErr: (text) => console.error(text),
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
      return {};
    },
  });
  tool.FS.mkdir('/run');
  tool.FS.chdir('/run');
  // Two files of the same name: the S-record file goes to a folder of its own.
  let s19Path = s19Name;
  if (s19Name === imageName) {
    tool.FS.mkdir('patch');
    s19Path = 'patch/' + s19Name;
  }
  tool.FS.writeFile(s19Path, s19Bytes);
  tool.FS.writeFile(imageName, imageBytes);
  const status = tool.callMain([s19Path, offsetText, imageName]);
  return { status, printed: new Uint8Array(printed), after: tool.FS.readFile(imageName) };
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

const hex2 = (b) => b === undefined ? '--' : b.toString(16).toUpperCase().padStart(2, '0');

// The changed bytes as examples/run lists them; bytes past the end of the
// original image show as -- before.
function changes(before, after) {
  const rows = [];
  let count = 0;
  const end = Math.max(before.length, after.length);
  for (let i = 0; i < end; i++) {
    if (before[i] === after[i]) continue;
    if (++count <= CHANGED_ROWS)
      rows.push('  0x' + i.toString(16).toUpperCase().padStart(4, '0') + '  ' +
                hex2(before[i]) + ' -> ' + hex2(after[i]));
  }
  let text = 'image offset, before, after:\n' + rows.join('\n');
  if (count === 0) text = 'No byte of the image changed.';
  else if (count > CHANGED_ROWS) text += `\n  ... the first ${CHANGED_ROWS} of ${count} changed bytes`;
  if (after.length !== before.length)
    text += `\nThe image grew from ${before.length} to ${after.length} bytes.`;
  return text;
}

function patchedName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) + '-patched' + name.slice(dot) : name + '-patched';
}

function meaning(output) {
  let best = null, at = Infinity;
  for (const [message, text] of MEANINGS) {
    const i = output.indexOf(message);
    if (i >= 0 && i < at) { best = [message, text]; at = i; }
  }
  return best;
}

function show(result, imageName, before) {
  const output = asText(result.printed);
  $('result-title').textContent = `Run ${++runs}`;
  $('output').textContent = output;
  const status = $('status');
  const ok = result.status === 0;
  status.className = ok ? 'good' : 'bad';
  status.textContent = ok
    ? 'Exit status 0: the run is complete, every record is in the patched copy.'
    : `Exit status ${result.status}: the run failed.`;
  $('success').hidden = !ok;
  $('failure').hidden = ok;
  if (saveLink) URL.revokeObjectURL(saveLink.href);
  saveLink = null;
  if (ok) {
    $('changes').textContent = changes(before, result.after);
    saveLink = document.createElement('a');
    saveLink.href = URL.createObjectURL(new Blob([result.after], { type: 'application/octet-stream' }));
    saveLink.download = patchedName(imageName);
  } else {
    $('unchanged').textContent = `Your image ${imageName} was not changed: the page works on a ` +
      'copy of it, and offers no download after a failed run.';
    const found = meaning(output);
    $('meaning').textContent = found
      ? `"${found[0]}" means ${found[1]}`
      : 'The tool stopped without one of its messages.';
  }
  $('result').hidden = false;
}

async function patch() {
  // Not disabled while it runs: a disabled button would lose the focus.
  if (running) return;
  problem.textContent = '';
  const s19 = s19Input.files[0], image = imageInput.files[0];
  if (!s19 || !image) {
    problem.textContent = !s19 ? 'Choose the S-record file first.' : 'Choose the image file first.';
    (!s19 ? s19Input : imageInput).focus();
    return;
  }
  running = true;
  patchButton.setAttribute('aria-disabled', 'true');
  try {
    // Read afresh on every run: the image is always the one chosen, never a result.
    const [s19Bytes, imageBytes] = await Promise.all(
      [s19.arrayBuffer(), image.arrayBuffer()].map((p) => p.then((b) => new Uint8Array(b))));
    const result = await runTool(s19.name, s19Bytes, offsetInput.value, image.name, imageBytes);
    show(result, image.name, imageBytes);
  } catch (e) {
    problem.textContent = `The page could not run the tool: ${e && e.message ? e.message : e}`;
  } finally {
    running = false;
    patchButton.removeAttribute('aria-disabled');
  }
}

form.addEventListener('submit', (e) => { e.preventDefault(); patch(); });
$('save').addEventListener('click', () => { if (saveLink) saveLink.click(); });

// Dropping files: on a field, the file is that field's; elsewhere a file
// named like an S-record file is the S-record file, and the other the image.
const looksLikeS19 = (file) => /\.(s19|s28|s37|srec|mot|s|sx)$/i.test(file.name);
function put(input, file) {
  const list = new DataTransfer();
  list.items.add(file);
  input.files = list.files;
}
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  const zone = e.target.closest && e.target.closest('.drop');
  for (const z of document.querySelectorAll('.drop')) z.classList.toggle('over', z === zone);
});
document.addEventListener('dragleave', (e) => {
  if (!e.relatedTarget) for (const z of document.querySelectorAll('.drop')) z.classList.remove('over');
});
document.addEventListener('drop', (e) => {
  e.preventDefault();
  for (const z of document.querySelectorAll('.drop')) z.classList.remove('over');
  const files = [...e.dataTransfer.files];
  const zone = e.target.closest && e.target.closest('.drop');
  if (zone && files.length === 1) {
    put(zone.dataset.drop === 's19' ? s19Input : imageInput, files[0]);
    return;
  }
  if (files.length === 1) {
    put(looksLikeS19(files[0]) ? s19Input : imageInput, files[0]);
  } else if (files.length === 2) {
    const s19 = files.find(looksLikeS19) || files[0];
    put(s19Input, s19);
    put(imageInput, files.find((f) => f !== s19));
  }
});
