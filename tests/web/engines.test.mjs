// The browser page in the engines other than Chromium, from file://, as a
// visitor opens the one file:
//   AFTERGLOW_ENGINE=firefox  Debian's Firefox ESR through puppeteer-core over
//                             WebDriver BiDi (AFTERGLOW_FIREFOX, default
//                             /usr/bin/firefox-esr; puppeteer downloads none)
//   AFTERGLOW_ENGINE=webkit   WebKitGTK's MiniBrowser (--automation) through
//                             WebKitWebDriver and selenium-webdriver, on a
//                             private Xvfb (AFTERGLOW_MINIBROWSER,
//                             AFTERGLOW_WEBKIT_DRIVER)
// Run by ctest with the same variables as page.test.mjs. Each engine must
// play the show byte-exact: the golden traces line for line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { readPng } from './png.mjs';
import { env, sleep, assertSameLines, golden, nativeLastFrame } from './support.mjs';

const ENGINE = env('AFTERGLOW_ENGINE');
const PAGE = env('AFTERGLOW_PAGE');
const BINARY = env('AFTERGLOW_BINARY');
const modules = createRequire(path.join(env('AFTERGLOW_NODE_MODULES'), 'index.js'));

let scratch;
let engine;

// What the tests need of a browser: open the page at a query (after a
// script of the test's, where the driver can run one first), evaluate an
// expression in it, press Space, click an element's middle, hold Esc, close it (with the console's errors and
// the uncaught exceptions, where the driver tells them).
const engines = {
  async firefox() {
    const puppeteer = modules('puppeteer-core');
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.AFTERGLOW_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: path.join(scratch, 'profile'),
    });
    return {
      name: (await browser.version()).replace(/^firefox\//, 'Firefox '),
      preloads: true,
      async open(query, { before: preload } = {}) {
        const page = await browser.newPage();
        page.problems = [];
        page.on('console', (m) => {
          if (m.type() === 'error' || m.type() === 'warn') page.problems.push(`console ${m.type()}: ${m.text()}`);
        });
        page.on('pageerror', (e) => page.problems.push(`uncaught ${e.message}`));
        if (preload) await page.evaluateOnNewDocument(preload);
        await page.goto(pathToFileURL(PAGE).href + query);
        return {
          eval: (expression) => page.evaluate(expression),
          press: () => page.keyboard.press(' '),
          click: (selector) => page.click(selector),
          async holdEscape(ms) {
            await page.keyboard.down('Escape');
            await sleep(ms);
            await page.keyboard.up('Escape');
          },
          async close() {
            const problems = page.problems;
            await page.close();
            return problems;
          },
        };
      },
      close: () => browser.close(),
    };
  },

  async webkit() {
    const { Builder, By, Key } = modules('selenium-webdriver');
    const minibrowser = process.env.AFTERGLOW_MINIBROWSER;
    const children = [];
    const stop = () => children.reverse().forEach((c) => c.kill());
    // A private X server: Xvfb picks a free display and writes its number.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
                       { stdio: ['ignore', 'ignore', 'inherit', 'pipe'] });
    children.push(xvfb);
    const display = await new Promise((resolve, reject) => {
      let out = '';
      xvfb.stdio[3].on('data', (d) => {
        out += d;
        if (out.includes('\n')) resolve(':' + out.trim());
      });
      xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
    });
    // A free port for the driver (taken back from the kernel just before).
    const port = await new Promise((resolve) => {
      const s = net.createServer().listen(0, '127.0.0.1', () => {
        const p = s.address().port;
        s.close(() => resolve(p));
      });
    });
    const driverProcess = spawn(process.env.AFTERGLOW_WEBKIT_DRIVER || 'WebKitWebDriver', [`--port=${port}`],
                                { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, DISPLAY: display } });
    children.push(driverProcess);
    let driver;
    for (let i = 0; ; ++i) {
      try {
        driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': { binary: minibrowser, args: ['--automation'] },
        }).build();
        break;
      } catch (e) {
        // The driver takes a moment to listen.
        if (i === 50) {
          stop();
          throw e;
        }
        await sleep(100);
      }
    }
    const version = await driver.getCapabilities().then((c) => c.get('browserVersion'));
    return {
      name: `WebKitGTK ${version}`,
      preloads: false,
      // One window, navigated anew for each page. (A preload needs a
      // protocol of Firefox's kind; WebDriver classic has none.)
      async open(query) {
        await driver.get(pathToFileURL(PAGE).href + query);
        return {
          eval: (expression) => driver.executeScript(`return (${expression});`),
          press: () => driver.actions().sendKeys(' ').perform(),
          click: async (selector) => driver.actions().click(await driver.findElement(By.css(selector))).perform(),
          holdEscape: (ms) => driver.actions().keyDown(Key.ESCAPE).pause(ms).keyUp(Key.ESCAPE).perform(),
          close: async () => [],
        };
      },
      async close() {
        try {
          await driver.quit();
        } finally {
          stop();
        }
      },
    };
  },
};

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), `afterglow-${ENGINE}-`));
  if (!engines[ENGINE]) throw new Error(`AFTERGLOW_ENGINE: no engine '${ENGINE}'`);
  engine = await engines[ENGINE]();
});

after(async () => {
  await engine?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const stateOf = (page) => page.eval('document.body.dataset.state');

async function waitFor(page, expression, timeout) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.eval(expression);
    if (value) return value;
    if (Date.now() > end) assert.fail(`${timeout} ms without ${expression}`);
    await sleep(50);
  }
}
const waitForState = async (page, states, timeout = 240000) => {
  await waitFor(page, `${JSON.stringify(states)}.includes(document.body.dataset.state)`, timeout);
  return stateOf(page);
};

// Plays to the end; at the final key wait a key press ends the show.
async function playToEnd(page) {
  const state = await waitForState(page, ['waiting', 'over', 'error']);
  if (state === 'error') assert.fail(await page.eval("document.getElementById('message-text').textContent"));
  if (state === 'waiting') await page.press();
  await waitForState(page, ['over']);
}

const traceOf = (page) => page.eval("document.getElementById('trace').textContent");

const goldenCases = [
  ['?fps=0&trace=1', 'show.trace'],
  ['?fps=0&trace=1&keys=esc-down@p300', 'show-esc-p300.trace'],
];

test('unpaced, the page writes the golden traces: the whole show and Esc at poll 300', async () => {
  for (const [query, file] of goldenCases) {
    const page = await engine.open(query);
    await playToEnd(page);
    assertSameLines(await traceOf(page), golden(file), `${engine.name}: ${file}`);
    assert.match(await page.eval("document.getElementById('message').textContent"), /over/);
    assert.deepEqual(await page.close(), [], `${engine.name}: ${file}: problems`);
  }
});


test('the canvas holds the native frame\'s scan lines, colour for colour', async () => {
  const keys = 'esc-down@p3';
  const expected = nativeLastFrame(keys, scratch);
  const page = await engine.open(`?fps=0&keys=${keys}`);
  await waitForState(page, ['over'], 60000);
  const url = await page.eval("document.getElementById('screen').toDataURL('image/png')");
  const canvas = readPng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  assert.deepEqual([canvas.width, canvas.height], [320, 400]);
  let wrong = 0;
  for (let line = 0; line < 400; ++line)
    for (let x = 0; x < 320; ++x) if (canvas.rgb(x, line) !== expected.rgb(x, line >> 1)) ++wrong;
  assert.equal(wrong, 0, `${engine.name}: canvas pixels that differ from the native frame`);
  assert.deepEqual(await page.close(), [], `${engine.name}: problems`);
});

// Paced, as a visitor sees it: Esc held over a poll, or the End control (a
// tap on the picture only brings the controls up), ends the show in its
// first scene.
const endings = [
  ['Esc held on the keyboard', (page) => page.holdEscape(300)],
  [
    'a tap on the picture, then End',
    async (page) => {
      await page.click('#screen');
      await sleep(300);
      await page.click('#end');
    },
  ],
];

test('Esc held on the keyboard or the End control ends the paced show', async () => {
  for (const [what, end] of endings) {
    const page = await engine.open('?trace=1');
    await waitFor(page, 'document.body.dataset.firstFrameMs', 30000);
    await sleep(300);
    await end(page);
    await waitForState(page, ['over'], 30000);
    assert.match(await traceOf(page), /^escape bolts \d+ poll=\d+$/m, `${engine.name}: ${what}`);
    assert.deepEqual(await page.close(), [], `${engine.name}: ${what}: problems`);
  }
});

// What older engines lack, taken away before the page's script runs: the
// page still plays byte-exact on its fallbacks. (Only where the driver can
// run a script before the page's.)
test('without DecompressionStream, the page inflates its program itself', async (t) => {
  if (!engine.preloads) return t.skip(`${engine.name}: no script before the page's`);
  const [query, file] = goldenCases[1];
  const page = await engine.open(query, {
    before: () => {
      delete window.DecompressionStream;
    },
  });
  await playToEnd(page);
  assert.equal(await page.eval('typeof DecompressionStream'), 'undefined');
  assertSameLines(await traceOf(page), golden(file), `${engine.name}: ${file}`);
  assert.deepEqual(await page.close(), [], `${engine.name}: problems`);
});

test('figures: the show unpaced and the time to the first frame, beside the native program', async (t) => {
  const page = await engine.open('?bench=15');
  await waitForState(page, ['over']);
  const report = await page.eval("document.getElementById('bench').textContent");
  const median = report.match(/^median ([\d.]+) ms$/m);
  assert.ok(median, `no median in the page's report: ${report}`);
  await page.close();
  const firsts = [];
  for (let i = 0; i < 3; ++i) {
    const paced = await engine.open('');
    firsts.push(Number(await waitFor(paced, 'document.body.dataset.firstFrameMs', 30000)));
    await paced.close();
  }
  const native = execFileSync(BINARY, ['--bench'], { encoding: 'utf8' }).match(/^whole show +([\d.]+)/m);
  t.diagnostic(`${engine.name}: whole show unpaced in the page: ${median[1]} ms (median of 15)`);
  t.diagnostic(`native --bench in the same run: ${native ? native[1] : '?'} ms (median)`);
  t.diagnostic(`${engine.name}: load to first frame: ${firsts.map((f) => f.toFixed(1)).join(', ')} ms`);
});
