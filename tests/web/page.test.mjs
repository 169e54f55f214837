// The browser page in Debian's Chromium, headless, through the DevTools
// protocol (puppeteer-core, pinned by package-lock.json, driving
// /usr/bin/chromium: no browser is downloaded). Run by ctest with
//   AFTERGLOW_PAGE          the built afterglow.html
//   AFTERGLOW_BINARY        the native program, for the expected pictures and traces
//   AFTERGLOW_NODE_MODULES  where puppeteer-core is installed
//   AFTERGLOW_SOURCE_DIR    the source tree, for the golden traces
// and optionally AFTERGLOW_CHROMIUM (default /usr/bin/chromium) and
// AFTERGLOW_WEB_SHOTS=DIR to keep a screenshot of the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';
import { readPng } from './png.mjs';
import { env, sleep, assertSameLines, golden, nativeLastFrame } from './support.mjs';

const PAGE = env('AFTERGLOW_PAGE');
const BINARY = env('AFTERGLOW_BINARY');
const CHROMIUM = process.env.AFTERGLOW_CHROMIUM || '/usr/bin/chromium';
const SHOTS = process.env.AFTERGLOW_WEB_SHOTS;
const puppeteer = createRequire(path.join(env('AFTERGLOW_NODE_MODULES'), 'index.js'))('puppeteer-core');

const VIEW = { width: 800, height: 500 };
let browser;
let scratch;
const problems = [];  // console errors and warnings, uncaught exceptions, requests that leave the page

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'afterglow-web-'));
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    // A profile of its own, removed with the scratch directory.
    userDataDir: path.join(scratch, 'profile'),
    args: [
      // Chromium's sandbox needs a user namespace that root does not get.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
      '--disable-backgrounding-occluded-windows',
    ],
  });
});

after(async () => {
  await browser?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// Each page in a context of its own, downloads going to `downloads`. A
// `search` longer than Chromium navigates to (2 MiB) takes the place of the
// query before the page's script runs.
async function open(query, view = VIEW, search = null) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  page.saved = [];
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {
    behavior: 'allowAndName', downloadPath: page.downloads, eventsEnabled: true, browserContextId: context.id,
  });
  const names = new Map();
  cdp.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  cdp.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed') page.saved.push({ name: names.get(e.guid), file: path.join(page.downloads, e.guid) });
  });
  await page.setViewport(view);
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') problems.push(`${query}: console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`${query}: uncaught ${e.message}`));
  page.on('request', (r) => {
    if (!/^(file|data|blob):/.test(r.url())) problems.push(`${query}: request to ${r.url()}`);
  });
  if (search !== null) await page.evaluateOnNewDocument((q) => history.replaceState(null, '', q), search);
  await page.goto(pathToFileURL(PAGE).href + query);
  return page;
}

const done = (page) => page.browserContext().close();
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const visible = (page, selector) =>
  page.$eval(selector, (e) => !e.hidden && e.offsetParent !== null && getComputedStyle(e).visibility !== 'hidden');
const stateOf = (page) => page.evaluate(() => document.body.dataset.state);

async function waitForState(page, states, timeout = 120000) {
  await page.waitForFunction((s) => s.includes(document.body.dataset.state), { timeout, polling: 50 }, states);
  return stateOf(page);
}
const firstFrame = (page) =>
  page.waitForFunction(() => document.body.dataset.firstFrameMs, { timeout: 20000, polling: 20 });

// Plays to the end; at the final key wait a key press ends the show.
async function playToEnd(page) {
  if ((await waitForState(page, ['waiting', 'over'])) === 'waiting') await page.keyboard.press('Space');
  await waitForState(page, ['over']);
}

const nativeTrace = (args) => execFileSync(BINARY, ['--headless', '--trace', '-', ...args], { encoding: 'utf8' });


// The canvas's pixels as 0xRRGGBB words, with its size. Read as a PNG, as
// the page's own readbacks would otherwise make Chromium warn.
async function canvasPixels(page) {
  const url = await page.$eval('#screen', (c) => c.toDataURL('image/png'));
  const png = readPng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  const px = new Uint32Array(png.width * png.height);
  for (let y = 0; y < png.height; ++y) for (let x = 0; x < png.width; ++x) px[y * png.width + x] = png.rgb(x, y);
  return { w: png.width, h: png.height, px };
}
const mean = ({ px }) => px.reduce((s, c) => s + (c >> 16) + ((c >> 8) & 255) + (c & 255), 0) / px.length / 3;
const box = (page) =>
  page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });

// Nearest neighbour: does screen pixel (x, y), of colour c, show one of the
// frame's pixels under it, for the frame drawn over box b? (On an edge
// between two frame pixels either may win.)
function showsFrame(c, x, y, b, frame) {
  const covered = (from, at, len, n) => [Math.max(Math.floor(((from - at) / len) * n), 0),
                                         Math.min(Math.floor(((from + 1 - at) / len) * n - 1e-9), n - 1)];
  const [x0, x1] = covered(x, b.x, b.w, 320), [y0, y1] = covered(y, b.y, b.h, 200);
  for (let fy = y0; fy <= y1; ++fy)
    for (let fx = x0; fx <= x1; ++fx) if (c === frame.rgb(fx, fy)) return true;
  return false;
}

test('unpaced, the page writes the golden traces: the whole show and Esc at poll 300', async () => {
  for (const [query, file] of [['?fps=0&trace=1', 'show.trace'], ['?fps=0&trace=1&keys=esc-down@p300', 'show-esc-p300.trace']]) {
    const page = await open(query);
    await playToEnd(page);
    assertSameLines(await text(page, '#trace'), golden(file), file);
    // The show is over and says so, with a way to play it again.
    assert.match(await text(page, '#message'), /over/);
    assert.ok(await visible(page, '#again-button'));
    await done(page);
  }
});

test('clips write the whole show\'s lines of their scenes, paced at any speed', async () => {
  const cases = [
    ['?fps=0&trace=1&start=globe&stop=globe', ['--start', 'globe', '--stop', 'globe']],
    ['?fps=0&trace=1&start=spiral', ['--start', 'spiral']],
    // Paced, four times as fast: the speed changes when, never what.
    ['?trace=1&speed=4&start=noisereveal', ['--start', 'noisereveal']],
  ];
  for (const [query, args] of cases) {
    const page = await open(query);
    await playToEnd(page);
    assertSameLines(await text(page, '#trace'), nativeTrace(args), query);
    await done(page);
  }
});

test('Esc held on the keyboard over a poll ends the paced show; page keys never reach it', async () => {
  const page = await open('?trace=1');
  await firstFrame(page);
  await sleep(300);
  await page.keyboard.down('Escape');
  await sleep(300);  // some ten polls at 35 presents a second
  await page.keyboard.up('Escape');
  await waitForState(page, ['over'], 20000);
  const trace = await text(page, '#trace');
  assert.match(trace, /^escape bolts \d+ poll=\d+$/m);
  assert.match(trace.trimEnd().split('\n').at(-1), /^end polls=\d+ presents=\d+ /);
  await done(page);

  // At the final key wait, the screenshot key does not count as a key of the
  // show; a press of Space does.
  const again = await open('?fps=0&start=noisereveal');
  await waitForState(again, ['waiting']);
  await again.keyboard.press('F12');
  await sleep(700);
  assert.equal(await stateOf(again), 'waiting');
  assert.equal(again.saved.length, 2, 'F12 saves two screenshots');
  await again.keyboard.press('Space');
  await waitForState(again, ['over'], 5000);
  // Play again: the same clip once more, to its final key wait.
  await again.click('#again-button');
  await waitForState(again, ['waiting'], 20000);
  await again.keyboard.press('Enter');
  await waitForState(again, ['over'], 5000);
  await done(again);
});

test('pause holds the picture, step moves it on, and Esc still ends the show', async () => {
  const page = await open('?trace=1');
  await firstFrame(page);
  await sleep(400);
  await page.keyboard.press('F5');
  await page.waitForFunction(() => /paused/.test(document.getElementById('status').textContent), { timeout: 5000 });
  await sleep(100);
  const held = await canvasPixels(page);
  await sleep(600);
  assert.deepEqual(await canvasPixels(page), held, 'the picture changed while paused');
  // Bolts changes the picture at every present: a step shows the next.
  await page.keyboard.press('F6');
  await sleep(300);
  const stepped = await canvasPixels(page);
  assert.notDeepEqual(stepped, held, 'a step showed nothing new');
  await sleep(400);
  assert.deepEqual(await canvasPixels(page), stepped, 'the picture moved on after one step');
  // F8 doubles the speed; the status names it.
  await page.keyboard.press('F8');
  await page.waitForFunction(() => /2x speed/.test(document.getElementById('status').textContent), { timeout: 5000 });
  await page.keyboard.down('Escape');
  await sleep(300);
  await page.keyboard.up('Escape');
  await waitForState(page, ['over'], 20000);
  assert.match(await text(page, '#trace'), /^escape bolts \d+ poll=\d+$/m);
  await done(page);
});

test('a tab that got no frames for a while does not race to catch up', async () => {
  // Drift: 500 presents, some 14 s at 35 a second.
  const page = await open('?trace=1&start=drift');
  await firstFrame(page);
  // Every picture the page draws, by the page's clock.
  await page.evaluate(() => {
    const draw = agPage.draw;
    window.drawn = [];
    agPage.draw = (...args) => {
      window.drawn.push(performance.now());
      return draw(...args);
    };
  });
  const count = (from, to) => page.evaluate((a, b) => window.drawn.filter((t) => t >= a && t < b).length, from, to);
  const now = () => page.evaluate(() => performance.now());
  const t0 = await now();
  await sleep(1000);
  const before = await count(t0, await now());
  // Two seconds behind another tab: hidden, without animation frames.
  const other = await page.browserContext().newPage();
  await other.bringToFront();
  await sleep(2000);
  assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
  const t1 = await now();
  const hidden = await count(t0, t1);
  await page.bringToFront();
  await other.close();
  await sleep(1000);
  const afterwards = await count(t1, await now());
  assert.ok(before > 10, `only ${before} pictures in a second of Drift`);
  assert.ok(hidden - before <= 2, `${hidden - before} pictures drawn in a hidden tab`);
  assert.ok(afterwards > 10, `only ${afterwards} pictures in the second after the tab came back`);
  // Catching up would put two seconds of pictures into the first one.
  assert.ok(afterwards < before * 1.5 + 3, `${afterwards} pictures in the second after, ${before} before`);
  await page.keyboard.down('Escape');
  await sleep(300);
  await page.keyboard.up('Escape');
  await waitForState(page, ['over'], 20000);
  await done(page);
});

test('the title tells the scene and the time; the page asks for the key as soon as the show waits', async () => {
  const page = await open('?speed=4&start=spiral');
  await firstFrame(page);
  await page.waitForFunction(
    () => /^afterglow - (Spiral|NoiseReveal) · \d:\d\d \/ \d:\d\d · sharp look/.test(document.title),
    { timeout: 10000, polling: 50 });
  await waitForState(page, ['waiting'], 30000);
  // Read in one go with the state: the page says it with the wait.
  const shown = await page.evaluate(() => ({
    message: document.getElementById('message-text').textContent,
    boxHidden: document.getElementById('message').hidden,
    againHidden: document.getElementById('again').hidden,
    title: document.title,
  }));
  assert.match(shown.message, /press or tap to leave/i);
  assert.equal(shown.boxHidden, false);
  assert.equal(shown.againHidden, true, 'Play again only after the key');
  assert.match(shown.title, /NoiseReveal · (\d:\d\d) \/ \1 · sharp look · the end, press or tap to leave$/);
  await sleep(300);
  assert.equal(await stateOf(page), 'waiting');
  await page.keyboard.press('Space');
  await waitForState(page, ['over'], 5000);
  assert.ok(await visible(page, '#again-button'));
  assert.doesNotMatch(await text(page, '#message'), /press or tap/i);
  assert.equal(await page.evaluate(() => document.title), 'afterglow');
  await done(page);
});

// The picture on the canvas as the page's raw screenshot has it: the
// 320 x 200 frame with its palette.
async function rawFrame(page) {
  const b64 = await page.evaluate(() => {
    const p = _ag_web_raw_png(), n = _ag_web_png_size();
    let s = '';
    for (let i = 0; i < n; i += 8192) s += String.fromCharCode(...HEAPU8.subarray(p + i, p + Math.min(n, i + 8192)));
    return btoa(s);
  });
  return readPng(Buffer.from(b64, 'base64'));
}
// The picture at moment `at` (as --at takes it) as the native program's
// trace has it: the screen's and the palette's checksums. A time lands on
// the present that --at starts its trace with; a scene's start shows the
// picture the scene before left, which its scene-end line gives.
let wholeTrace = null;
function nativePictureAt(at) {
  const first = nativeTrace(['--at', at]).split('\n')[0];
  let line = first;
  if (/^[a-z]+$/.test(at)) {
    wholeTrace ??= nativeTrace([]).split('\n');
    line = wholeTrace.slice(0, wholeTrace.indexOf(first)).findLast((l) => / screen=/.test(l));
  }
  return line.match(/ (screen=\w+ dac=\w+)/)[1];
}
// The same checksums of a raw frame: its pixels, and its palette as the
// display's 6-bit values.
function pictureCrcs(png) {
  const screen = Buffer.alloc(320 * 200);
  for (let y = 0; y < 200; ++y) for (let x = 0; x < 320; ++x) screen[y * 320 + x] = png.index(x, y);
  const dac = Buffer.from(png.palette).map((v) => v >> 2);
  const hex = (b) => zlib.crc32(b).toString(16).padStart(8, '0');
  return `screen=${hex(screen)} dac=${hex(dac)}`;
}
async function assertPictureAt(page, at, what) {
  assert.equal(pictureCrcs(await rawFrame(page)), nativePictureAt(at), `${what}: the picture at ${at}`);
}
const landings = (page) => page.evaluate(() => Number(document.body.dataset.landings || 0));
const waitLandings = (page, n) =>
  page.waitForFunction((k) => Number(document.body.dataset.landings || 0) >= k, { timeout: 10000, polling: 10 }, n);
async function endShow(page) {
  await page.$eval('#end', (e) => e.click());
  await waitForState(page, ['over'], 20000);
}

test('t= opens the show at that moment, as --at does', async () => {
  // Unpaced the show is shorter: its moments are those of fps=0.
  for (const [t, extra] of [['globe+1.5', ''], ['7.5', ''], ['0:05.25', '&start=terrain&stop=drift'], ['noisereveal', '']]) {
    const query = `?fps=0&trace=1&t=${t}${extra}`;
    const page = await open(query);
    await playToEnd(page);
    const args = ['--fps', '0', '--at', t];
    if (extra) args.push('--start', 'terrain', '--stop', 'drift');
    assertSameLines(await text(page, '#trace'), nativeTrace(args), query);
    await done(page);
  }
});

test('the seek bar: a chapter for each scene; a click and a drag land on their moments, paused', async () => {
  const page = await open('?trace=1');
  await firstFrame(page);
  await page.keyboard.press('F5');
  await waitStatus(page, /^paused/);
  const chapters = await page.$$eval('#chapters div', (cs) => cs.map((c) => {
    const r = c.getBoundingClientRect();
    return { name: c.title, x: r.x, w: r.width, y: r.y, h: r.height };
  }));
  assert.deepEqual(chapters.map((c) => c.name), ['Bolts', 'Terrain', 'Globe', 'CardFlip', 'Drift', 'Spiral', 'NoiseReveal']);
  const track = await page.$eval('#seek', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  assert.ok(track.h >= 44, `the seek bar is ${track.h} px tall`);
  const y = track.y + track.h / 2;
  const middle = (name) => { const c = chapters.find((e) => e.name === name); return c.x + c.w / 2; };

  // A click in the middle of the Globe: there, still paused, said at once.
  let n = await landings(page);
  await page.mouse.click(middle('Globe'), y);
  await waitLandings(page, n + 1);
  assert.match(await page.evaluate(() => document.title), /^afterglow - Globe · /);
  assert.match(await text(page, '#seek-time'), /^Globe · \d:\d\d \/ \d:\d\d$/);
  assert.match(await statusText(page), /^paused/);
  let at = await page.evaluate(() => document.body.dataset.seekTo);
  await assertPictureAt(page, at, 'a click');

  // A drag from the Terrain to the Drift: it shows where it will land on
  // the way and goes there when let go.
  n = await landings(page);
  await page.mouse.move(middle('Terrain'), y);
  await page.mouse.down();
  await page.mouse.move(middle('Drift'), y, { steps: 5 });
  assert.match(await text(page, '#seek-time'), /^Drift · /);
  const thumb = await page.$eval('#thumb', (e) => { const r = e.getBoundingClientRect(); return r.x + r.width / 2; });
  assert.ok(Math.abs(thumb - middle('Drift')) < 2, `the thumb at ${thumb}, the pointer at ${middle('Drift')}`);
  assert.equal(await landings(page), n, 'the drag seeked before it was let go');
  await page.mouse.up();
  await waitLandings(page, n + 1);
  at = await page.evaluate(() => document.body.dataset.seekTo);
  await assertPictureAt(page, at, 'a drag');
  assert.match(await statusText(page), /^paused/);
  await endShow(page);
  await done(page);
});

test('a touch drag on a phone lands where the finger lets go', async () => {
  const page = await open('', SCREENS[0][1]);
  await firstFrame(page);
  await page.$eval('#pause', (e) => e.click());
  await waitStatus(page, /^paused/);
  const c = await page.$eval('#chapters div:nth-child(3)', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  const n = await landings(page);
  await page.touchscreen.touchStart(c.x - 60, c.y);
  await page.touchscreen.touchMove(c.x, c.y);
  await page.touchscreen.touchEnd();
  await waitLandings(page, n + 1);
  assert.match(await text(page, '#seek-time'), /^Globe · /);
  const at = await page.evaluate(() => document.body.dataset.seekTo);
  await assertPictureAt(page, at, 'a touch drag');
  await endShow(page);
  await done(page);
});

test('Page Down twice during the Bolts shows the Globe\'s first picture; the seek keys never reach the show', async () => {
  const page = await open('?trace=1');
  await firstFrame(page);
  await page.keyboard.press('F5');
  await waitStatus(page, /^paused/);
  const n = await landings(page);
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageDown');
  await waitLandings(page, n + 2);
  // The Globe's first picture: the palette its set-up writes just before it
  // is no picture to stop on. (The Terrain begins with its palette morph,
  // so Page Up below lands on its very start.)
  await assertPictureAt(page, 'globe+0', 'Page Down twice');
  assert.match(await page.evaluate(() => document.title), /^afterglow - Globe · /);
  assert.match(await statusText(page), /^paused/);
  // Home: the start again; Page Up there goes back to the Terrain.
  await page.keyboard.press('Home');
  await waitLandings(page, n + 3);
  assert.match(await page.evaluate(() => document.title), /^afterglow - Bolts · 0:00 /);
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageUp');
  await waitLandings(page, n + 6);
  await assertPictureAt(page, 'terrain', 'Page Down twice and Page Up');
  await endShow(page);
  // The trace is that of the show from its start to the Esc: no key of
  // the viewer's reached it, the seeks dropped what they left.
  const trace = await text(page, '#trace');
  const polls = Number(trace.match(/^escape terrain \d+ poll=(\d+)$/m)[1]);
  assertSameLines(trace, nativeTrace(['--keys', `esc-down@p${polls}`]), 'the trace after the seeks');
  await done(page);
});

test('a seek from the final wait plays on from there, and the session is the one finally played', async () => {
  const page = await open('?fps=0&trace=1&start=spiral');
  await waitForState(page, ['waiting']);
  const n = await landings(page);
  await page.keyboard.press('PageUp');
  await waitLandings(page, n + 1);
  // The show plays on from the NoiseReveal's start to the end again.
  await waitForState(page, ['waiting']);
  assert.match(await page.evaluate(() => document.title), /NoiseReveal · .* the end, press or tap to leave$/);
  await page.keyboard.press('Space');
  await waitForState(page, ['over'], 5000);
  assertSameLines(await text(page, '#trace'), nativeTrace(['--start', 'spiral']), 'the trace');
  await done(page);
});

test('a link copied to this moment opens at it', async () => {
  const page = await open('?start=terrain');
  await firstFrame(page);
  await page.keyboard.press('F5');
  await waitStatus(page, /^paused/);
  const n = await landings(page);
  await page.keyboard.press('PageDown');
  await waitLandings(page, n + 1);
  await page.keyboard.press('ArrowRight');
  await waitLandings(page, n + 2);
  const here = pictureCrcs(await rawFrame(page));
  await page.$eval('#link', (e) => e.click());
  // The clipboard where the browser allows it, else the link to copy by hand.
  await page.waitForFunction(() => document.getElementById('link-text').value !== '', { timeout: 5000 });
  const link = await page.$eval('#link-text', (e) => e.value);
  const t = new URL(link).searchParams.get('t');
  assert.match(t, /^\d+(\.\d+)?$/);
  assert.equal(new URL(link).searchParams.get('start'), 'terrain');
  assert.equal(here, nativePictureAt(t), `the picture at t=${t}`);
  await endShow(page);
  await done(page);
});

test('loop=1 plays the show again at once, and Esc still ends it', async () => {
  const whole = golden('show.trace');
  const polls = Number(whole.match(/^end polls=(\d+) /m)[1]);
  const page = await open(`?fps=0&loop=1&trace=1&keys=esc-down@p${polls + 300}`);
  // No final wait between the runs (nothing would end it), and the Esc
  // pressed is the key the last one takes.
  await waitForState(page, ['over']);
  assertSameLines(await text(page, '#trace'), whole + golden('show-esc-p300.trace'), 'two runs');
  await done(page);

  // A clip loops as well, each run in full, until End.
  const clip = await open('?fps=0&loop=1&trace=1&start=noisereveal');
  await waitLandings(clip, 2);
  await endShow(clip);
  const run = nativeTrace(['--start', 'noisereveal']);
  const trace = await text(clip, '#trace');
  let runs = 0;
  while (trace.startsWith(run, runs * run.length)) ++runs;
  assert.ok(runs >= 2, `${runs} whole runs of the clip before the End`);
  const last = trace.slice(runs * run.length).trimEnd().split('\n');
  assert.match(last.at(-2), /^escape noisereveal \d+ poll=\d+$/);
  assert.match(last.at(-1), /^end polls=\d+ presents=\d+ /);
});

// Every screen: a phone upright and on its side (touch), a desktop (mouse).
const SCREENS = [
  ['phone upright', { width: 390, height: 844, hasTouch: true, isMobile: true, deviceScaleFactor: 2 }],
  ['phone on its side', { width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 2 }],
  ['desktop', { width: 1280, height: 960 }],
];
// Each control with the name it must give.
const CONTROLS = [['pause', /^(Pause|Play)$/], ['step', /^Step$/], ['slower', /^Slower$/], ['faster', /^Faster$/],
                  ['look', /^Look\b/], ['fullscreen', /^Fullscreen$/], ['shot', /^Screenshot$/], ['link', /^Copy link$/],
                  ['end', /^End$/], ['seek', /^Position in the show/], ['seek-time', /^Bolts · \d:\d\d \/ \d:\d\d$/]];

// The controls as drawn: their boxes, names and the contrast of their
// labels against what is behind them (their backgrounds composited up to
// the first opaque one; 0 where the picture shows through, as under an
// ancestor's opacity or a transparent background).
const drawnControls = (page) =>
  page.evaluate(() => {
    const rgba = (c) => {
      const v = c.match(/[\d.]+/g).map(Number);
      return { r: v[0], g: v[1], b: v[2], a: v.length > 3 ? v[3] : 1 };
    };
    const over = (top, under) => ({ r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a),
                                     b: top.b * top.a + under.b * (1 - top.a), a: 1 });
    const lum = ({ r, g, b }) => {
      const f = (x) => ((x /= 255) <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4);
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const contrast = (e) => {
      const layers = [];
      for (let at = e; at && at !== document.documentElement; at = at.parentElement) {
        const s = getComputedStyle(at);
        if (Number(s.opacity) < 1) return 0;
        const bg = rgba(s.backgroundColor);
        if (bg.a > 0) layers.push(bg);
        if (bg.a === 1) break;
      }
      if (!layers.length || layers.at(-1).a !== 1) return 0;
      const back = layers.reverse().reduce((under, top) => over(top, under));
      const fore = over(rgba(getComputedStyle(e).color), back);
      const [l1, l2] = [lum(fore), lum(back)].sort((x, y) => y - x);
      return (l1 + 0.05) / (l2 + 0.05);
    };
    return [...document.querySelectorAll('#bar button, #hint, #seek, #seek-time')]
      .filter((e) => {
        const s = getComputedStyle(e);
        return e.offsetParent !== null && s.visibility !== 'hidden' && Number(s.opacity) > 0;
      })
      .map((e) => {
        const r = e.getBoundingClientRect();
        return { id: e.id, name: e.getAttribute('aria-label') || e.textContent.trim(), contrast: contrast(e),
                 x: r.x, y: r.y, w: r.width, h: r.height };
      });
  });
const overlap = (a, b) =>
  Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)) * Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));
const statusText = (page) => text(page, '#status');
const waitStatus = (page, test, timeout = 5000) =>
  page.waitForFunction((src) => new RegExp(src).test(document.getElementById('status').textContent),
                       { timeout, polling: 20 }, test.source);
const controlsShown = (page) =>
  page.evaluate(() => document.body.dataset.layout === 'below' || document.body.dataset.controls === 'shown');

// A tap on the picture's middle: a finger on a touch screen, else the mouse.
async function tapPicture(page, touch) {
  const b = await box(page);
  if (touch) await page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
  else await page.mouse.click(b.x + b.w / 2, b.y + b.h / 2);
}
// A control pressed as the viewer does: the controls brought first where
// they hide.
async function press(page, id, touch) {
  if (!(await controlsShown(page))) {
    await tapPicture(page, touch);
    await page.waitForFunction(() => document.body.dataset.controls === 'shown', { timeout: 5000, polling: 20 });
  }
  if (touch) await page.tap(`#${id}`);
  else await page.click(`#${id}`);
}

test('every screen: the picture at 4:3 and the controls beside it, readable, large enough and working', async () => {
  for (const [what, view] of SCREENS) {
    const touch = !!view.hasTouch;
    const page = await open('?trace=1', view);
    await firstFrame(page);
    // The picture as large as the screen takes it at 4:3.
    const b = await box(page);
    assert.ok(Math.abs(b.w * 3 - b.h * 4) <= 4, `${what}: 4:3 box, got ${b.w} x ${b.h}`);
    assert.ok(Math.abs(Math.min(view.width, (view.height * 4) / 3) - b.w) <= 1, `${what}: picture ${b.w} wide`);

    // Shown at the start: every control named, readable, large enough to touch.
    const shown = await drawnControls(page);
    for (const [id, name] of CONTROLS) {
      const c = shown.find((e) => e.id === id);
      assert.ok(c, `${what}: no ${id} control shown`);
      assert.match(c.name, name, `${what}: ${id} names itself`);
      // Everything but the time is a touch target.
      if (touch && id !== 'seek-time') assert.ok(c.w >= 44 && c.h >= 44, `${what}: ${id} is ${c.w} x ${c.h}`);
    }
    for (const c of shown) assert.ok(c.contrast >= 4.5, `${what}: ${c.id || 'hint'} contrast ${c.contrast.toFixed(2)}`);
    // Keys are named only where there is a keyboard.
    assert.equal(shown.some((e) => e.id === 'hint'), !touch, `${what}: the hint of the keys`);

    // Left alone, nothing of them covers the playing picture.
    await page.waitForFunction(
      () => document.body.dataset.layout === 'below' || getComputedStyle(document.getElementById('bar')).visibility === 'hidden',
      { timeout: 10000, polling: 50 });
    assert.equal(await stateOf(page), 'playing');
    for (const c of await drawnControls(page)) assert.equal(overlap(c, b), 0, `${what}: ${c.id || 'hint'} covers the picture`);

    // A tap brings the controls and, with them there, pauses: it does not
    // end the show. (A mouse brings them as it moves to the picture.)
    const hidden = !(await controlsShown(page));
    await tapPicture(page, touch);
    if (touch && hidden) {
      await page.waitForFunction(() => document.body.dataset.controls === 'shown', { timeout: 5000, polling: 20 });
      assert.doesNotMatch(await statusText(page), /paused/, `${what}: the tap that brings the controls paused`);
      await tapPicture(page, touch);
    }
    await waitStatus(page, /^paused/);
    assert.equal(await text(page, '#pause'), 'Play');
    assert.doesNotMatch(await statusText(page), /ending/, `${what}: a tap is on its way to end the show`);
    assert.equal(await stateOf(page), 'playing');

    // Step, slower, faster, play on: the show's clock follows.
    const held = await page.$eval('#screen', (c) => c.toDataURL());
    await press(page, 'step', touch);
    // Bolts changes the picture at every present: a step shows the next.
    await page.waitForFunction((before) => document.getElementById('screen').toDataURL() !== before,
                               { timeout: 5000, polling: 50 }, held);
    await press(page, 'faster', touch);
    await waitStatus(page, /^paused, 2x speed/);
    await press(page, 'slower', touch);
    await press(page, 'slower', touch);
    await waitStatus(page, /^paused, 0.5x speed/);
    await press(page, 'pause', touch);
    await waitStatus(page, /^0.5x speed$/);
    assert.equal(await text(page, '#pause'), 'Pause');
    // Touch screens get no keys named in the status.
    await press(page, 'pause', touch);
    await waitStatus(page, /^paused/);
    assert.equal(/F5/.test(await statusText(page)), !touch, `${what}: ${await statusText(page)}`);

    // End ends it, paused or not: Esc held until the show sees it.
    await press(page, 'end', touch);
    await waitForState(page, ['over'], 20000);
    assert.match(await text(page, '#trace'), /^escape bolts \d+ poll=\d+$/m, what);
    await done(page);
  }
});

test('the picture and the controls keep clear of a phone\'s notch and rounded corners', async () => {
  // The insets a phone reports (env(safe-area-inset-*)), upright and on its side.
  const cases = [
    [SCREENS[0][1], { top: 47, left: 0, right: 0, bottom: 34 }],
    [SCREENS[1][1], { top: 0, left: 47, right: 47, bottom: 21 }],
  ];
  for (const [view, insets] of cases) {
    const what = `${view.width} x ${view.height}`;
    const page = await open('?trace=1', view);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
    await page.reload();
    await firstFrame(page);
    const safe = { x: insets.left, y: insets.top, w: view.width - insets.left - insets.right,
                   h: view.height - insets.top - insets.bottom };
    const inside = (b) => b.x >= safe.x - 0.5 && b.y >= safe.y - 0.5 && b.x + b.w <= safe.x + safe.w + 0.5 &&
                          b.y + b.h <= safe.y + safe.h + 0.5;
    const b = await box(page);
    assert.ok(inside(b), `${what}: the picture ${JSON.stringify(b)} outside ${JSON.stringify(safe)}`);
    assert.ok(Math.abs(Math.min(safe.w, (safe.h * 4) / 3) - b.w) <= 1, `${what}: picture ${b.w} wide`);
    const shown = await drawnControls(page);
    assert.ok(shown.length >= CONTROLS.length, `${what}: ${shown.length} controls shown`);
    for (const c of shown) assert.ok(inside(c), `${what}: ${c.id} ${JSON.stringify(c)} outside ${JSON.stringify(safe)}`);
    await press(page, 'end', true);
    await waitForState(page, ['over'], 20000);
    await done(page);
  }
});

test('on a touch screen the end says a tap leaves, and a tap does', async () => {
  const page = await open('?fps=0&start=noisereveal', SCREENS[0][1]);
  await waitForState(page, ['waiting']);
  assert.match(await text(page, '#message-text'), /^The end, press or tap to leave\.$/);
  await tapPicture(page, true);
  await waitForState(page, ['over'], 5000);
  assert.ok(await visible(page, '#again-button'));
  await page.tap('#again-button');
  await waitForState(page, ['waiting'], 20000);
  await done(page);
});

test('the canvas shows the first scene at 4:3 with black bars, and the screenshots are that picture', async () => {
  const keys = 'esc-down@p3';
  const expected = nativeLastFrame(keys, scratch);
  const page = await open(`?fps=0&keys=${keys}`);
  await waitForState(page, ['over'], 20000);

  // The canvas holds the 320 x 400 scan lines: each row of the frame twice.
  const canvas = await canvasPixels(page);
  assert.deepEqual([canvas.w, canvas.h], [320, 400]);
  let wrong = 0;
  for (let line = 0; line < 400; ++line)
    for (let x = 0; x < 320; ++x) if (canvas.px[line * 320 + x] !== expected.rgb(x, line >> 1)) ++wrong;
  assert.equal(wrong, 0, 'canvas pixels that differ from the native frame');

  // On the screen: the largest 4:3 box, centred, nearest-neighbour, black around it.
  await page.evaluate(() => {
    for (const id of ['message', 'bar', 'hint']) document.getElementById(id).style.visibility = 'hidden';
  });
  const b = await box(page);
  assert.ok(Math.abs(b.w * 3 - b.h * 4) <= 4, `4:3 box, got ${b.w} x ${b.h}`);
  assert.equal(b.h, VIEW.height);
  assert.ok(Math.abs(b.x - (VIEW.width - b.w) / 2) <= 1);
  const shot = readPng(Buffer.from(await page.screenshot()));
  let off = 0, inside = 0, barsLit = 0;
  for (let y = 0; y < shot.height; ++y)
    for (let x = 0; x < shot.width; ++x) {
      const c = shot.rgb(x, y);
      const u = (x + 0.5 - b.x) / b.w, v = (y + 0.5 - b.y) / b.h;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) {
        if (c !== 0) ++barsLit;
        continue;
      }
      ++inside;
      const match = showsFrame(c, x, y, b, expected);
      if (!match) ++off;
    }
  assert.equal(barsLit, 0, 'lit pixels in the bars');
  assert.equal(off, 0, `${off} of ${inside} screen pixels show no pixel of the frame under them`);

  // The screenshot button: the picture as shown and the raw frame with its palette.
  await page.$eval('#shot', (e) => e.click());
  for (let i = 0; i < 50 && page.saved.length < 2; ++i) await sleep(100);
  assert.deepEqual(page.saved.map((d) => d.name.replace(/\d{8}-\d{6}/, 'T')).sort(),
                   ['afterglow-T-raw.png', 'afterglow-T.png']);
  for (const d of page.saved) {
    const png = readPng(fs.readFileSync(d.file));
    if (d.name.endsWith('-raw.png')) {
      assert.deepEqual([png.width, png.height], [320, 200]);
      assert.deepEqual(png.palette, expected.palette);
      for (let y = 0; y < 200; ++y)
        for (let x = 0; x < 320; ++x) assert.equal(png.index(x, y), expected.index(x, y));
    } else {
      assert.deepEqual([png.width, png.height], [Math.round(b.w), Math.round(b.h)]);
      let wrongShown = 0;
      for (let y = 0; y < png.height; ++y)
        for (let x = 0; x < png.width; ++x)
          if (!showsFrame(png.rgb(x, y), x, y, { x: 0, y: 0, w: png.width, h: png.height }, expected)) ++wrongShown;
      assert.equal(wrongShown, 0, 'pixels of the picture as shown that the frame does not have there');
    }
  }

  // Integer scale: every frame pixel a 2 x 2 block in 800 x 500, centred;
  // and back.
  await page.evaluate(() => {
    for (const id of ['message', 'bar']) document.getElementById(id).style.visibility = '';
  });
  await page.click('#integer');
  assert.deepEqual(await box(page), { x: 80, y: 50, w: 640, h: 400 });
  await page.click('#integer');
  assert.deepEqual(await box(page), b);
  // Fullscreen by the button and by a double-click on the picture, and out again.
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
  // (Beside the message in the middle.)
  await page.mouse.click(150, 100, { clickCount: 1 });
  await page.mouse.click(150, 100, { clickCount: 2 });
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
  assert.equal(await stateOf(page), 'over');
  await done(page);
});

test('looks: crt and smooth are drawn at the picture\'s size on the screen; F9 cycles them', async () => {
  const view = { width: 960, height: 720 };
  const keys = 'esc-down@p3';
  const pictures = {};
  for (const look of ['sharp', 'smooth', 'crt']) {
    const page = await open(`?fps=0&keys=${keys}&look=${look}`, view);
    await waitForState(page, ['over'], 20000);
    assert.equal(await text(page, '#look'), `Look: ${look}`);
    pictures[look] = await canvasPixels(page);
    if (look !== 'sharp') assert.deepEqual([pictures[look].w, pictures[look].h], [960, 720], look);
    if (look === 'crt' && SHOTS) fs.writeFileSync(path.join(SHOTS, 'web-crt.png'), await page.screenshot());
    await done(page);
  }
  const sharp = mean(pictures.sharp);
  for (const look of ['smooth', 'crt']) {
    assert.ok(Math.abs(mean(pictures[look]) - sharp) < sharp * 0.15, `${look} brightness ${mean(pictures[look])} vs ${sharp}`);
  }
  assert.notDeepEqual(pictures.crt.px, pictures.smooth.px);

  // F9 after the show: the picture kept, drawn in the next look.
  const page = await open(`?fps=0&keys=${keys}`, view);
  await waitForState(page, ['over'], 20000);
  for (const look of ['smooth', 'crt', 'sharp']) {
    await page.keyboard.press('F9');
    assert.equal(await text(page, '#look'), `Look: ${look}`);
    assert.deepEqual(await canvasPixels(page), pictures[look], `F9 to ${look}`);
  }
  await done(page);
});

test('a bad parameter gives a message and the show does not start', async () => {
  const cases = [
    ['?fps=fast', /parameter 'fps' needs a whole number from 0 to 1000, not 'fast'/],
    ['?keys=esc-down@p0', /parameter 'keys': bad key event 'esc-down@p0'/],
    ['?keys=warp-down@p3', /unknown key name/],
    ['?keys=@session.keys', /parameter 'keys' takes a key list, not a file/],
    ['?trace=yes', /parameter 'trace' takes 0 or 1/],
    ['?speed=9', /parameter 'speed' needs a number from 0.25 to 4, not '9'/],
    ['?start=nowhere', /parameter 'start' needs a scene \(bolts, .*\), not 'nowhere'/],
    ['?start=drift&stop=globe', /stop=globe comes before start=drift/],
    ['?look=blurry', /parameter 'look' takes sharp, smooth or crt, not 'blurry'/],
    ['?colour=red', /unknown parameter 'colour'/],
    ['?t=soon', /parameter 't' needs a moment of the show/],
    ['?t=99', /^t=99 is past the end: the show ends at \d:\d\d \(at fps=35\); give an earlier moment$/m],
    ['?t=globe&start=drift', /t=globe: the scene globe is not played/i],
  ];
  for (const [query, message] of cases) {
    const page = await open(query);
    assert.equal(await waitForState(page, ['error'], 20000), 'error', query);
    assert.match(await text(page, '#message'), message, query);
    assert.ok(await visible(page, '#message'), query);
    assert.equal(await page.evaluate(() => document.body.dataset.firstFrameMs), undefined, `${query} drew a frame`);
    await done(page);
  }
});

// The page's message for a bad parameter: its one line, then the list of
// parameters.
async function errorLine(page) {
  const message = await text(page, '#message-text');
  const at = message.indexOf('\n\nParameters:\n');
  assert.ok(at >= 0, `no list of parameters after the message: ${message.slice(0, 200)}`);
  return message.slice(0, at);
}

test('a URL of any length or content plays or gives one short line', async () => {
  // 100,000 key events, as many as the command line takes, in 1.4 MB: the
  // show sees them as the native program does. The last of them, Esc at
  // poll 3, ends it.
  const events = Array.from({ length: 99999 }, (_, i) => `a-down@p${i + 1}`);
  events.push('esc-down@p3');
  const list = events.join(',');
  const file = path.join(scratch, 'many.keys');
  fs.writeFileSync(file, list + '\n');
  const many = await open(`?fps=0&trace=1&keys=${list}`);
  if ((await waitForState(many, ['waiting', 'over', 'error'])) === 'error') assert.fail(await text(many, '#message-text'));
  await playToEnd(many);
  assertSameLines(await text(many, '#trace'), nativeTrace(['--keys', `@${file}`]), '100,000 key events');
  await done(many);

  const x = 'x'.repeat(2000000);
  const cases = [
    // What the page quotes from the URL: escaped and cut short, as the
    // program's messages quote what they are given.
    [`?trace=${x}`, `parameter 'trace' takes 0 or 1, not '${'x'.repeat(127)}...' (2000000 bytes)`],
    [`?${x}=1`, `unknown parameter '${'x'.repeat(127)}...' (2000000 bytes) (known: fps, keys, start, stop, t, loop, speed, look, integer, trace, bench)`],
    ['?trace=%1B%5B2J%0D%0Aok', "parameter 'trace' takes 0 or 1, not '\\x1B[2J\\r\\nok'"],
    ['?bench=%E2%80%AE1%07', "parameter 'bench' needs a whole number from 0 to 100 or 'seek', not '\\u{202E}1\\x07'"],
    ['?look=%1B%5B2Jcrt', "parameter 'look' takes sharp, smooth or crt, not '\\x1B[2Jcrt'"],
    // Longer than the page takes.
    ['', "the URL's parameters are longer than the page takes (4 MiB)", `?fps=0${'&'.repeat(4 << 20)}`],
  ];
  for (const [query, line, search = null] of cases) {
    const what = (search ?? query).slice(0, 40);
    const page = await open(query, VIEW, search);
    assert.equal(await waitForState(page, ['error'], 20000), 'error', what);
    assert.equal(await errorLine(page), line, what);
    assert.equal(await page.evaluate(() => document.body.dataset.firstFrameMs), undefined, `${what} drew a frame`);
    await done(page);
  }
  // A value the command line's parser refuses: one line naming the
  // parameter, and no crash.
  const keys = await open(`?keys=${x}`);
  assert.equal(await waitForState(keys, ['error'], 20000), 'error');
  const line = await errorLine(keys);
  assert.match(line, /^parameter 'keys': bad key event '[^\n]*$/);
  assert.ok(line.length <= 1000, `${line.length} characters`);
  await done(keys);
});

test('figures: the show unpaced, the time to the first frame, the page size', async (t) => {
  const page = await open('?bench=7');
  await waitForState(page, ['over'], 60000);
  const report = await text(page, '#bench');
  const median = report.match(/^median ([\d.]+) ms$/m);
  assert.ok(median, report);
  // A line per scene, as the native --bench has, and the whole show's
  // median, which is the report's median.
  for (const scene of ['bolts', 'terrain', 'globe', 'cardflip', 'drift', 'spiral', 'noisereveal'])
    assert.match(report, new RegExp(`^${scene} +[\\d.]+ ms$`, 'm'), report);
  const whole = report.match(/^whole show +([\d.]+) ms$/m);
  assert.ok(whole, report);
  assert.ok(Math.abs(Number(whole[1]) - Number(median[1])) < 0.006, report);
  await done(page);
  // Seeks: from the request to the new picture, at 50 moments over the show.
  const seeking = await open('?bench=seek');
  await waitForState(seeking, ['over'], 60000);
  const seeks = (await text(seeking, '#bench')).match(/^seeks 50: median ([\d.]+) ms, max ([\d.]+) ms$/m);
  assert.ok(seeks, await text(seeking, '#bench'));
  await done(seeking);
  const firsts = [];
  for (let i = 0; i < 3; ++i) {
    const paced = await open('');
    await firstFrame(paced);
    firsts.push(Number(await paced.evaluate(() => document.body.dataset.firstFrameMs)));
    await done(paced);
  }
  if (SHOTS) {
    // The README's picture: the page a few seconds into the Globe scene.
    const globe = await open('?start=globe', { width: 960, height: 600 });
    await firstFrame(globe);
    await sleep(3000);
    fs.writeFileSync(path.join(SHOTS, 'web.png'), await globe.screenshot());
    await done(globe);
    // And on a phone, upright and on its side, with the controls shown.
    for (const [name, view] of [['web-phone-portrait.png', SCREENS[0][1]], ['web-phone-landscape.png', SCREENS[1][1]]]) {
      const phone = await open('?start=globe', { ...view, deviceScaleFactor: 1 });
      await firstFrame(phone);
      await sleep(3000);
      if (!(await controlsShown(phone))) await tapPicture(phone, true);
      await phone.waitForFunction(() => getComputedStyle(document.getElementById('bar')).visibility !== 'hidden',
                                  { timeout: 5000, polling: 20 });
      fs.writeFileSync(path.join(SHOTS, name), await phone.screenshot());
      await done(phone);
    }
  }
  t.diagnostic(`whole show unpaced in the page: ${report.match(/^median ([\d.]+) ms$/m)[1]} ms (median of 7)`);
  t.diagnostic(`seeks: median ${seeks[1]} ms, max ${seeks[2]} ms (50 moments)`);
  t.diagnostic(`load to first frame: ${firsts.map((f) => f.toFixed(1)).join(', ')} ms`);
  t.diagnostic(`page size: ${fs.statSync(PAGE).size} bytes`);
});

test('nothing went to the console and no request left the page', () => {
  assert.deepEqual(problems, []);
});
