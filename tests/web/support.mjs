// What the page's tests in every engine share: their settings from ctest,
// the golden traces and how two traces are compared, and the native
// program's last frame to compare a canvas with.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { readPng } from './png.mjs';

export const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (run through ctest)`);
  return v;
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Line by line first, so that a difference names its line.
export function assertSameLines(actual, expected, what) {
  const a = actual.split('\n'), e = expected.split('\n');
  for (let i = 0; i < Math.max(a.length, e.length); ++i) assert.equal(a[i], e[i], `${what} line ${i + 1} differs`);
  assert.equal(actual, expected);
}

export const golden = (name) => fs.readFileSync(path.join(env('AFTERGLOW_SOURCE_DIR'), 'tests/golden', name), 'utf8');

// The native program's last picture for a key script, as a 320 x 200
// indexed PNG, made in a directory of its own under `scratch`.
export function nativeLastFrame(keys, scratch) {
  const dir = fs.mkdtempSync(path.join(scratch, 'frames-'));
  execFileSync(env('AFTERGLOW_BINARY'), ['--frames', dir, '--keys', keys], { stdio: 'ignore' });
  const last = fs.readdirSync(dir).filter((f) => f.endsWith('.png')).sort().at(-1);
  return readPng(fs.readFileSync(path.join(dir, last)));
}
