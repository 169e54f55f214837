// The page's own inflate (src/web/inflate.js), for browsers without
// DecompressionStream, against node's zlib: every kind of block, the
// header's optional fields, the page's own WebAssembly, and damaged input.
//   AFTERGLOW_SOURCE_DIR  the source tree
//   AFTERGLOW_PAGE        the built afterglow.html (optional)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';

const source = process.env.AFTERGLOW_SOURCE_DIR;
if (!source) throw new Error('AFTERGLOW_SOURCE_DIR is not set (run through ctest)');
// As in the page: the script runs with the runtime's Module in scope. (Its
// errors come from that context: they are told by their message.)
const sandbox = { Module: {} };
vm.runInNewContext(fs.readFileSync(path.join(source, 'src/web/inflate.js'), 'utf8'), sandbox);
const gunzip = sandbox.Module.agGunzip;

// Deterministic bytes: a small linear congruential generator.
function noise(n, seed, alphabet = 256) {
  const out = Buffer.alloc(n);
  let x = seed;
  for (let i = 0; i < n; ++i) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = (x >>> 16) % alphabet;
  }
  return out;
}
// Matches at every distance up to the window's 32 KiB and of every length.
function echoes(n) {
  const out = Buffer.alloc(n);
  const fresh = noise(n, 7);
  for (let i = 0; i < n; ++i) {
    const back = 1 + ((i * 2654435761) >>> 0) % 32768;
    out[i] = i >= back && i % 300 < 258 ? out[i - back] : fresh[i];
  }
  return out;
}

const inputs = [
  ['empty', Buffer.alloc(0)],
  ['one byte', Buffer.from('a')],
  ['short text (fixed codes)', Buffer.from('The show is over. Press any key. The show is over.')],
  ['a run of one byte', Buffer.alloc(100000, 0x2a)],
  ['text of few letters', noise(200000, 1, 6)],
  ['random bytes', noise(150000, 2)],
  ['far and long matches', echoes(300000)],
];

test('inflates what zlib deflates, at every level and strategy', () => {
  const strategies = [zlib.constants.Z_DEFAULT_STRATEGY, zlib.constants.Z_FIXED, zlib.constants.Z_HUFFMAN_ONLY,
                      zlib.constants.Z_RLE];
  for (const [name, data] of inputs)
    for (const level of [0, 1, 6, 9])
      for (const strategy of strategies) {
        const packed = zlib.gzipSync(data, { level, strategy });
        const out = gunzip(new Uint8Array(packed));
        assert.ok(Buffer.from(out).equals(data), `${name}, level ${level}, strategy ${strategy}`);
      }
});

function crc32(bytes) {
  let crc = -1;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
// A gzip header with every optional field: extra, name, comment, header CRC.
function withFields(packed) {
  const extra = Buffer.from([4, 0, 1, 2, 3, 4]);
  const header = Buffer.concat([Buffer.from([0x1f, 0x8b, 8, 2 | 4 | 8 | 16]), packed.subarray(4, 10), extra,
                                Buffer.from('name.wasm\0comment\0')]);
  const crc = crc32(header) & 0xffff;
  return Buffer.concat([header, Buffer.from([crc & 255, crc >> 8]), packed.subarray(10)]);
}

test('skips the header\'s optional fields', () => {
  const data = echoes(50000);
  const packed = withFields(zlib.gzipSync(data));
  assert.ok(Buffer.from(gunzip(new Uint8Array(packed))).equals(zlib.gunzipSync(packed)));
  assert.ok(zlib.gunzipSync(packed).equals(data));
});

test('inflates the page\'s own WebAssembly as zlib does', (t) => {
  const page = process.env.AFTERGLOW_PAGE;
  if (!page || !fs.existsSync(page)) return t.skip('the page is not built');
  const html = fs.readFileSync(page, 'utf8');
  const base64 = html.match(/<script id="afterglow-wasm" type="application\/octet-stream">([^<]*)<\/script>/);
  assert.ok(base64, 'no inlined WebAssembly in the page');
  const packed = Buffer.from(base64[1], 'base64');
  const expected = zlib.gunzipSync(packed);
  const start = process.hrtime.bigint();
  const out = gunzip(new Uint8Array(packed));
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  assert.ok(Buffer.from(out).equals(expected));
  assert.ok(WebAssembly.validate(out), 'not WebAssembly');
  t.diagnostic(`${packed.length} bytes to ${out.length} in ${ms.toFixed(1)} ms`);
});

test('refuses damaged input instead of returning wrong bytes', () => {
  const data = echoes(40000);
  const packed = zlib.gzipSync(data);
  const stored = zlib.gzipSync(noise(1000, 3), { level: 0 });
  const change = (buffer, at, value) => {
    const b = Buffer.from(buffer);
    b[at < 0 ? b.length + at : at] = value;
    return b;
  };
  const cases = [
    ['not gzip', change(packed, 0, 0x1e), /no gzip header/],
    ['cut short', packed.subarray(0, packed.length >> 1), /./],
    ['a changed checksum', change(packed, -8, packed[packed.length - 8] ^ 1), /bad checksum/],
    ['a changed length', change(packed, -4, packed[packed.length - 4] ^ 1), /./],
    ['a changed stored length', change(stored, 12, stored[12] ^ 1), /bad stored block/],
    ['a block of the reserved type', Buffer.concat([packed.subarray(0, 10), Buffer.from([7, 0, 0]), packed.subarray(-8)]),
     /bad block type/],
    ['a changed byte inside', change(packed, 1000, packed[1000] ^ 0x10), /./],
  ];
  for (const [name, bytes, why] of cases)
    assert.throws(() => gunzip(new Uint8Array(bytes)), (e) => why.test(e.message), name);
});
