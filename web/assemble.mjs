// Assembles tesvarn.html: the page, its style, the tool's runtime (the
// emscripten glue and run.js, as one function), the worker's function, the
// module gzipped as base64, the messages' meanings (doc/messages.md, by
// tests/contract --page) and the page's script, in one file. The Content-
// Security-Policy allows exactly that style and that script (by their
// hashes), the compilation of WebAssembly and a worker made by the page's
// script (from a blob), and no request to anywhere. At most 200,000 bytes:
// the page is loaded whole, on a phone as on a desktop.
//
//   usage: TESVARN_VERSION=X.Y.Z node web/assemble.mjs WEB_DIR GLUE_JS MODULE_WASM MEANINGS_JS OUT_HTML
import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [webDir, glueFile, wasmFile, meaningsFile, outFile] = process.argv.slice(2);
const version = process.env.TESVARN_VERSION;
if (!/^\d+\.\d+\.\d+$/.test(version || '')) throw new Error(`no version in TESVARN_VERSION: ${version}`);
const read = (file) => readFileSync(file, 'utf8');
const sha256 = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// emscripten's glue, minified by Debian's node-terser: the page's own
// scripts stay as written, to be read in the browser as in the repository.
// Its top-level names stay (createTesvarn is called by run.js).
const terser = createRequire(import.meta.url)('terser');
const glue = (await terser.minify(read(glueFile), { compress: true, mangle: true })).code;
if (!glue) throw new Error(`terser gave nothing for ${glueFile}`);

const style = read(join(webDir, 'page.css'));
const script = [
  // Called in the page, and given to the worker as source text: the glue
  // is in the page once.
  `function tesvarnRuntime() {\n${glue}\n${read(join(webDir, 'run.js'))}\n` +
    'return { instance, run, runTool };\n}',
  read(join(webDir, 'worker.js')),
  // Gzipped, which takes the module to less than half its size; the page
  // unpacks it with the browser's own DecompressionStream.
  `const TESVARN_WASM = '${gzipSync(readFileSync(wasmFile), { level: 9 }).toString('base64')}';`,
  read(meaningsFile),
  read(join(webDir, 'page.js')),
].join('\n');
// The closing tag would end the inline script early.
if (script.includes('</script') || style.includes('</style')) throw new Error('closing tag inside');

const csp = [
  "default-src 'none'",
  `script-src ${sha256(script)} 'wasm-unsafe-eval'`,
  `style-src ${sha256(style)}`,
  'worker-src blob:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// Replaced by position, not by pattern: the script's text must stay as hashed.
let html = read(join(webDir, 'page.html'));
for (const [mark, text] of [['@CSP@', csp], ['@STYLE@', style], ['@VERSION@', version],
                            ['@SCRIPT@', script]]) {
  const at = html.indexOf(mark);
  if (at < 0) throw new Error(`${mark} missing from page.html`);
  html = html.slice(0, at) + text + html.slice(at + mark.length);
}
const limit = 200000;
if (Buffer.byteLength(html) > limit) throw new Error(`the page is over ${limit} bytes`);
writeFileSync(outFile, html);
