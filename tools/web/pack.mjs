// Packs the browser page into one file: the page (src/web/shell.html), the
// compiled program's script and its WebAssembly, gzip-compressed and
// inlined as base64. The page's loader (in the shell) decompresses it with
// the browser's own DecompressionStream (or the script's inflate where there
// is none) and instantiates it, so that no request leaves the page.
//   node pack.mjs SHELL SCRIPT WASM OUTPUT
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [shellPath, scriptPath, wasmPath, outPath] = process.argv.slice(2);
if (!outPath) {
  console.error('usage: node pack.mjs SHELL SCRIPT WASM OUTPUT');
  process.exit(2);
}

const shell = fs.readFileSync(shellPath, 'utf8');
const script = fs.readFileSync(scriptPath, 'utf8');
// mtime 0 and no name: the same input gives the same page.
const wasm = zlib.gzipSync(fs.readFileSync(wasmPath), { level: 9 });

const marks = ['<!-- afterglow:wasm -->', '<!-- afterglow:script -->'];
for (const mark of marks) {
  if (shell.split(mark).length !== 2) {
    console.error(`pack.mjs: ${shellPath} needs exactly one ${mark}`);
    process.exit(1);
  }
}
// "</script" inside the script would end its element early.
if (/<\/script/i.test(script)) {
  console.error(`pack.mjs: ${scriptPath} contains "</script"`);
  process.exit(1);
}
const page = shell
  .replace(marks[0], () => `<script id="afterglow-wasm" type="application/octet-stream">${wasm.toString('base64')}</script>`)
  .replace(marks[1], () => `<script>\n${script}\n</script>`);

// Written under a temporary name and renamed, so that a failed pack leaves
// no half page behind.
const tmp = path.join(path.dirname(outPath), `.${path.basename(outPath)}.tmp`);
fs.writeFileSync(tmp, page);
fs.renameSync(tmp, outPath);
