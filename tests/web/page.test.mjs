// The browser page in Debian's Chromium, headless, through the DevTools
// protocol (playwright-core, pinned by package-lock.json, driving
// /usr/bin/chromium: no browser is downloaded). Run by ctest with
//   AFTERGLOW_PAGE     the built afterglow.html
//   AFTERGLOW_BINARY   the native program, for the expected pictures
//   AFTERGLOW_NODE_MODULES, AFTERGLOW_CHROMIUM, AFTERGLOW_SOURCE_DIR
// and optionally AFTERGLOW_WEB_SHOTS=DIR to keep the page's screenshots.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { readPng } from './png.mjs';

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (run through ctest)`);
  return v;
};
const PAGE = env('AFTERGLOW_PAGE');
const BINARY = env('AFTERGLOW_BINARY');
const SOURCE = env('AFTERGLOW_SOURCE_DIR');
const CHROMIUM = process.env.AFTERGLOW_CHROMIUM || '/usr/bin/chromium';
const SHOTS = process.env.AFTERGLOW_WEB_SHOTS;
const { chromium } = createRequire(path.join(env('AFTERGLOW_NODE_MODULES'), 'index.js'))('playwright-core');

const VIEW = { width: 800, height: 500 };
let browser;
let scratch;
const problems = [];  // console errors, uncaught exceptions, requests that leave the page

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'afterglow-web-'));
  // A fresh profile (--user-data-dir) of the driver's making, removed at the end.
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Chromium's sandbox needs a user namespace that root does not get.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// Each page in a context (a window) of its own: a page behind another in
// the same window gets no animation frames, and the show waits for those.
async function open(query) {
  const context = await browser.newContext({
    viewport: VIEW,
    acceptDownloads: true,
    // The page's policy forbids eval, which the driver's waits use.
    bypassCSP: true,
  });
  const page = await context.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') problems.push(`${query}: console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`${query}: uncaught ${e.message}`));
  page.on('request', (r) => {
    if (!/^(file|data|blob):/.test(r.url())) problems.push(`${query}: request to ${r.url()}`);
  });
  await page.goto(pathToFileURL(PAGE).href + query);
  return page;
}

const done = (page) => page.context().close();

const stateOf = (page) => page.evaluate(() => document.body.dataset.state);

async function waitForState(page, states, timeout = 120000) {
  await page.waitForFunction((s) => s.includes(document.body.dataset.state), states, { timeout, polling: 50 });
  return stateOf(page);
}

// Plays to the end; at the final key wait a key press ends the show.
async function playToEnd(page) {
  if ((await waitForState(page, ['waiting', 'over'])) === 'waiting') await page.keyboard.press('Space');
  await waitForState(page, ['over']);
}

function assertSameLines(actual, goldenFile) {
  const expected = fs.readFileSync(path.join(SOURCE, 'tests/golden', goldenFile), 'utf8');
  const a = actual.split('\n'), e = expected.split('\n');
  for (let i = 0; i < Math.max(a.length, e.length); ++i)
    assert.equal(a[i], e[i], `${goldenFile} line ${i + 1} differs`);
  assert.equal(actual, expected);
}

// The native program's pictures for a key script: the last picture the
// show leaves on the screen, as a 320 x 200 indexed PNG.
function nativeLastFrame(keys) {
  const dir = fs.mkdtempSync(path.join(scratch, 'frames-'));
  execFileSync(BINARY, ['--frames', dir, '--keys', keys], { stdio: 'ignore' });
  const last = fs.readdirSync(dir).filter((f) => f.endsWith('.png')).sort().at(-1);
  return readPng(fs.readFileSync(path.join(dir, last)));
}

test('unpaced, the page writes the golden traces: the whole show and Esc at poll 300', async () => {
  const [whole, esc] = await Promise.all([open('?fps=0&trace=1'), open('?fps=0&trace=1&keys=esc-down@p300')]);
  await Promise.all([playToEnd(whole), playToEnd(esc)]);
  assertSameLines(await whole.textContent('#trace'), 'show.trace');
  assertSameLines(await esc.textContent('#trace'), 'show-esc-p300.trace');
  // The show is over and says so, with a way to play it again.
  assert.match(await whole.textContent('#message'), /over/);
  assert.ok(await whole.isVisible('#again-button'));
  await Promise.all([done(whole), done(esc)]);
});

test('Esc held on the keyboard over a poll ends the paced show; page keys never reach it', async () => {
  const page = await open('?trace=1');
  await page.waitForFunction(() => document.body.dataset.firstFrameMs, null, { timeout: 20000 });
  await page.waitForTimeout(300);
  await page.keyboard.down('Escape');
  await page.waitForTimeout(150);  // a few polls at 35 presents a second
  await page.keyboard.up('Escape');
  await waitForState(page, ['over'], 20000);
  const trace = await page.textContent('#trace');
  assert.match(trace, /^escape bolts \d+ poll=\d+$/m);
  assert.match(trace.trimEnd().split('\n').at(-1), /^end polls=\d+ presents=\d+ /);

  // At the final key wait, the screenshot key does not count as a key of the
  // show; a press of Space does.
  const again = await open('?fps=0&keys=esc-down@p2,esc-up@p3');
  await waitForState(again, ['waiting']);
  const downloads = [];
  again.on('download', (d) => downloads.push(d));
  await again.keyboard.press('F12');
  await again.waitForTimeout(500);
  assert.equal(await stateOf(again), 'waiting');
  assert.equal(downloads.length, 2, 'F12 saves two screenshots');
  await again.keyboard.press('Space');
  await waitForState(again, ['over'], 5000);
  await Promise.all([done(page), done(again)]);
});

test('a tap on the picture ends the show', async () => {
  const page = await open('?fps=0');
  await page.waitForFunction(() => document.body.dataset.firstFrameMs, null, { timeout: 20000 });
  await page.mouse.click(VIEW.width / 2, VIEW.height / 2);
  // Esc from the tap ends the show; its press is the key the ending takes.
  await waitForState(page, ['over'], 20000);
  await done(page);
});

test('the canvas shows the first scene at 4:3 with black bars, and the screenshots are that picture', async () => {
  const keys = 'esc-down@p3';
  const expected = nativeLastFrame(keys);
  const page = await open(`?fps=0&keys=${keys}`);
  await waitForState(page, ['over'], 20000);

  // The canvas holds the 320 x 400 scan lines: each row of the frame twice.
  const pixels = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  assert.equal(pixels.length, 320 * 400 * 4);
  let wrong = 0;
  for (let line = 0; line < 400; ++line)
    for (let x = 0; x < 320; ++x) {
      const o = (line * 320 + x) * 4;
      if (((pixels[o] << 16) | (pixels[o + 1] << 8) | pixels[o + 2]) !== expected.rgb(x, line >> 1)) ++wrong;
    }
  assert.equal(wrong, 0, 'canvas pixels that differ from the native frame');

  // On the screen: the largest 4:3 box, centred, nearest-neighbour, black around it.
  await page.evaluate(() => {
    for (const id of ['message', 'bar']) document.getElementById(id).style.visibility = 'hidden';
  });
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  assert.ok(Math.abs(box.w * 3 - box.h * 4) <= 4, `4:3 box, got ${box.w} x ${box.h}`);
  assert.equal(box.h, VIEW.height);
  assert.ok(Math.abs(box.x - (VIEW.width - box.w) / 2) <= 1);
  const shot = readPng(await page.screenshot());
  if (SHOTS) fs.writeFileSync(path.join(SHOTS, 'web-bolts.png'), await page.screenshot());
  let off = 0, inside = 0, barsLit = 0;
  for (let y = 0; y < shot.height; ++y)
    for (let x = 0; x < shot.width; ++x) {
      const c = shot.rgb(x, y);
      const u = (x - box.x) / box.w, v = (y - box.y) / box.h;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) {
        if (c !== 0) ++barsLit;
        continue;
      }
      ++inside;
      if (c !== expected.rgb(Math.floor(u * 320), Math.floor(v * 200))) ++off;
    }
  assert.equal(barsLit, 0, 'lit pixels in the bars');
  // Only pixels on the edges between source pixels may round the other way.
  assert.ok(off < inside * 0.02, `${off} of ${inside} screen pixels differ`);

  // The screenshot button: the picture as shown and the raw frame with its palette.
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  await page.click('#shot', { force: true });
  await page.waitForTimeout(500);
  assert.deepEqual(downloads.map((d) => d.suggestedFilename().replace(/\d{8}-\d{6}/, 'T')).sort(),
                   ['afterglow-T-raw.png', 'afterglow-T.png']);
  for (const d of downloads) {
    const png = readPng(fs.readFileSync(await d.path()));
    if (d.suggestedFilename().endsWith('-raw.png')) {
      assert.deepEqual([png.width, png.height], [320, 200]);
      assert.deepEqual(png.palette, expected.palette);
      for (let y = 0; y < 200; ++y)
        for (let x = 0; x < 320; ++x) assert.equal(png.index(x, y), expected.index(x, y));
    } else {
      assert.deepEqual([png.width, png.height], [Math.round(box.w), Math.round(box.h)]);
    }
  }
  await done(page);
});

test('a bad parameter gives a message and the show does not start', async () => {
  const cases = [
    ['?fps=fast', /parameter 'fps' needs a whole number from 0 to 1000, not 'fast'/],
    ['?keys=esc-down@p0', /parameter 'keys': bad key event 'esc-down@p0'/],
    ['?keys=tab-down@p3', /unknown key name/],
    ['?trace=yes', /parameter 'trace' takes 0 or 1/],
    ['?speed=2', /unknown parameter 'speed'/],
  ];
  for (const [query, message] of cases) {
    const page = await open(query);
    assert.equal(await waitForState(page, ['error'], 20000), 'error', query);
    assert.match(await page.textContent('#message'), message, query);
    assert.ok(await page.isVisible('#message'), query);
    assert.equal(await page.evaluate(() => document.body.dataset.firstFrameMs), undefined, `${query} drew a frame`);
    await done(page);
  }
});

test('figures: the show unpaced, the time to the first frame, the page size', async (t) => {
  const page = await open('?bench=7');
  await waitForState(page, ['over'], 60000);
  const report = await page.textContent('#bench');
  assert.match(report, /^median [\d.]+ ms$/m);
  const paced = await open('');
  await paced.waitForFunction(() => document.body.dataset.firstFrameMs, null, { timeout: 20000 });
  const first = await paced.evaluate(() => document.body.dataset.firstFrameMs);
  t.diagnostic(`whole show unpaced in the page: ${report.match(/^median ([\d.]+) ms$/m)[1]} ms (median of 7)`);
  t.diagnostic(`load to first frame: ${first} ms`);
  t.diagnostic(`page size: ${fs.statSync(PAGE).size} bytes`);
  await Promise.all([done(page), done(paced)]);
});

test('nothing went to the console and no request left the page', () => {
  assert.deepEqual(problems, []);
});
