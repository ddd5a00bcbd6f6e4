// One run of the tool, for the page and for its worker alike: assemble.mjs
// puts this file, after emscripten's glue (createTesvarn), inside the
// function tesvarnRuntime(), which the page calls for itself and whose source
// text it gives the worker (page.js).

// A fresh instance of the compiled module, with what it prints kept. Every
// run gets one of its own: the tool's state starts as the command line's does.
async function instance(module) {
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
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
  });
  return { tool, printed };
}

// Every byte compared, not only those the report names: a byte changed
// elsewhere shows in the count. Four at a time where both are aligned.
function countChanged(before, after) {
  const common = Math.min(before.length, after.length);
  let n = after.length - common, i = 0;
  if (before.byteOffset % 4 === 0 && after.byteOffset % 4 === 0) {
    const words = common >> 2;
    const a = new Uint32Array(before.buffer, before.byteOffset, words);
    const b = new Uint32Array(after.buffer, after.byteOffset, words);
    for (let w = 0; w < words; w++) {
      if (a[w] === b[w]) continue;
      for (let k = 4 * w; k < 4 * w + 4; k++) if (before[k] !== after[k]) n++;
    }
    i = 4 * words;
  }
  for (; i < common; i++) if (before[i] !== after[i]) n++;
  return n;
}

// The module's main (web/page_module.cpp) on in-memory copies of the two files,
// under their own names, as the command line would be given them, after the
// check's options (--accept=ID, -o NAME, ...) and the read-back file's
// (--expect). Returns tesvarn's exit status, what it printed (bytes), the
// check's report (JSON text), its verdict line and its sums' lines (two for
// each of the report's sums), the image after the run, the count of its
// bytes that changed, and the Saves that the engine wrote (each null when
// it wrote none): patched, fixed (its sums fixed) and undo, with the count
// of findings that stand on each. imageBytes is left as it was.
function run({ tool, printed }, options, s19Name, s19Bytes, offsetText, imageName, imageBytes, expect) {
  tool.FS.mkdir('/run');
  tool.FS.chdir('/run');

  // Two files of the same name: the S-record file goes to a folder of its
  // own, whose name is not the image's.
  let s19Path = s19Name;
  if (s19Name === imageName) {
    let folder = 'patch';
    while (folder === imageName) folder += '_';
    tool.FS.mkdir(folder);
    s19Path = `${folder}/${s19Name}`;
  }
  tool.FS.writeFile(s19Path, s19Bytes);
  // The file system keeps a copy of its own, which the run writes into.
  tool.FS.writeFile(imageName, imageBytes);
  // The read-back file, [name, bytes], or null: under its own name as the
  // engine names it, in a folder of its own when an input has that name.
  const more = [];
  if (expect) {
    let path = expect[0];
    if (tool.FS.analyzePath(path).exists) {
      let folder = 'readback';
      while (tool.FS.analyzePath(folder).exists) folder += '_';
      tool.FS.mkdir(folder);
      path = `${folder}/${path}`;
    }
    tool.FS.writeFile(path, expect[1]);
    more.push(`--expect=${path}`);
  }
  const status = tool.callMain([...options, ...more, '--', s19Path, offsetText, imageName]);
  const text = (path) => { try { return tool.FS.readFile(path, { encoding: 'utf8' }); } catch { return ''; } };
  const patched = bytes(tool, '/patched'), fixed = bytes(tool, '/fixed'), undo = bytes(tool, '/undo.s19');
  // The file's own bytes, not a copy of them: an image of a gigabyte is
  // held twice (before and after), not three times. With every copy
  // patched, the image is the engine's, which has them all.
  const node = tool.FS.lookupPath(imageName).node;
  const after = patched || (node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0));
  return { status, printed: new Uint8Array(printed), report: text('/report'),
           verdict: text('/verdict').trim(), sumLines: text('/sums').split('\n'),
           after, patched, fixed, undo, changed: countChanged(imageBytes, after),
           chips: text('/chips').split('\n').filter(Boolean).map((line) => {
             const [name, size] = line.split(' ');
             return { name, size: Number(size) };
           }),
           standing: { after: Number(text('/standing-patched')), fixed: Number(text('/standing-fixed')) } };
}

// A file the module made, or null. Looked up, not read and caught: a
// throw costs the run a stack trace. Made by the engine as the umask
// allows, which here allows nothing: read as its owner would.
function bytes(tool, path) {
  if (!tool.FS.analyzePath(path).exists) return null;
  tool.FS.chmod(path, 0o600);
  return tool.FS.readFile(path);
}

// tesvarn-chip or tesvarn-diff (args[0]) in the module, on the files
// given as [name, bytes], each in the run's folder under its own name.
// Returns its exit status, what it printed as text, and the bytes of the
// file named made (or null).
function runTool({ tool, printed }, args, files, made) {
  tool.FS.mkdir('/run');
  tool.FS.chdir('/run');
  for (const [name, content] of files) {
    const slash = name.lastIndexOf('/');
    if (slash > 0) tool.FS.mkdirTree(name.slice(0, slash));
    tool.FS.writeFile(name, content);
  }
  const status = tool.callMain(args);
  return { status, printed: new TextDecoder().decode(new Uint8Array(printed)),
           made: made ? bytes(tool, `/run/${made}`) : null };
}
