// The page around the show: the canvas and its size, the keyboard and
// taps, fullscreen, screenshots, messages. The show itself, its key codes,
// its parameters, its layout and its looks come from the compiled program.
var agPage = (function () {
  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  let image = null;  // ImageData of the canvas's size
  const messageBox = document.getElementById('message');
  const messageText = document.getElementById('message-text');
  const again = document.getElementById('again');
  const integerButton = document.getElementById('integer');
  const lookButton = document.getElementById('look');
  const hint = document.getElementById('hint');
  const area = document.getElementById('area');
  const bar = document.getElementById('bar');
  const pauseButton = document.getElementById('pause');
  const seekBar = document.getElementById('seek');
  const chapters = document.getElementById('chapters');
  const thumb = document.getElementById('thumb');
  const seekTime = document.getElementById('seek-time');
  const linkButton = document.getElementById('link');
  const linkText = document.getElementById('link-text');
  const body = document.body;
  // Keys are named where there is a keyboard, as the page's style does:
  // not where the pointer is a finger.
  const touch = matchMedia('(pointer: coarse)');
  const keyTable = new Map();
  const swallowed = new Set();  // page keys whose release must not reach the show either
  // The viewer's keys: pause or play on, step, slower, faster.
  const controls = new Map([['F5', 0], ['Pause', 0], ['F6', 1], ['F7', 2], ['F8', 3]]);
  // Where the viewer goes: the next scene, the previous one (or the start of
  // this one), 5 s back, 5 s on, the start.
  const seekKeys = new Map([['PageDown', 0], ['PageUp', 1], ['ArrowLeft', 2], ['ArrowRight', 3], ['Home', 4]]);
  let total = 0;  // the clip's length in seconds
  let scenes = [];  // { name, begins, chapter }
  let at = 0;  // the picture on screen, in seconds from the clip's start
  let atText = '';
  let dragging = null;  // the pointer dragging the thumb
  let dragTo = 0;
  const landings = [];  // waiting for the picture a seek goes to
  let integer = false;
  let rect = { x: 0, y: 0, w: 0, h: 0 };  // the picture in device pixels
  let state = 'loading';
  let lastYield = 0;
  let inputWaiter = null;
  let frameWaiter = null;
  let woken = false;
  let tapTimer = null;
  let hintTimer = null;
  let controlsTimer = null;
  const yielder = new MessageChannel();

  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, canvas.width, canvas.height);

  // The picture as large as the safe area takes it at 4:3. The controls go
  // below it where the room left there holds them (a phone upright), the
  // picture and they centred together; else they lie over the picture's
  // bottom edge and hide when left alone.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const a = area.getBoundingClientRect();
    const gap = 8;
    body.dataset.layout = 'below';
    bar.style.left = a.left + 'px';
    bar.style.width = a.width + 'px';
    const need = bar.offsetHeight + gap;
    const fit = (w, h, whole) => {
      const p = _ag_web_fit(Math.round(w * dpr), Math.round(h * dpr), whole ? 1 : 0) >> 2;
      return { x: HEAP32[p], y: HEAP32[p + 1], w: HEAP32[p + 2], h: HEAP32[p + 3] };
    };
    // Where the controls go follows from the largest picture, so that
    // integer scaling does not move them.
    const below = a.height - fit(a.width, a.height, false).h / dpr >= need;
    rect = fit(a.width, below ? a.height - need : a.height, integer);
    rect.x += Math.round(a.left * dpr);
    if (below) {
      rect.y = Math.round((a.top + (a.height - need - rect.h / dpr) / 2) * dpr);
      bar.style.top = (rect.y + rect.h) / dpr + gap + 'px';
      bar.style.bottom = '';
    } else {
      rect.y += Math.round(a.top * dpr);
      body.dataset.layout = 'overlay';
      bar.style.top = '';
      bar.style.bottom = innerHeight - a.bottom + gap + 'px';
    }
    canvas.style.left = rect.x / dpr + 'px';
    canvas.style.top = rect.y / dpr + 'px';
    canvas.style.width = rect.w / dpr + 'px';
    canvas.style.height = rect.h / dpr + 'px';
    // The looks other than sharp are drawn at this size.
    _ag_web_resize(rect.w, rect.h);
  }

  function setInteger(on) {
    integer = on;
    integerButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    layout();
  }

  function showLook() {
    lookButton.textContent = 'Look: ' + UTF8ToString(_ag_web_look_name());
  }

  function nextLook() {
    _ag_web_set_look(-1);
    showLook();
  }

  // Pause, step, slower, faster; the pause button tells which it does next.
  function control(n) {
    _ag_web_control(n);
    showPaused();
  }

  function showPaused() {
    const paused = _ag_web_paused() !== 0;
    pauseButton.textContent = paused ? 'Play' : 'Pause';
    pauseButton.setAttribute('aria-pressed', paused ? 'true' : 'false');
  }

  // Over the picture the controls come with input and go after two seconds
  // without it (not while one of them has the keyboard's focus).
  function showControls() {
    body.dataset.controls = 'shown';
    clearTimeout(controlsTimer);
    controlsTimer = setTimeout(() => {
      if (bar.contains(document.activeElement)) showControls();
      else body.dataset.controls = 'hidden';
    }, 2000);
  }

  const controlsShown = () => body.dataset.layout === 'below' || body.dataset.controls === 'shown';

  // Esc from the End button or a tap at the final wait, held until the show
  // has seen it.
  function end() {
    if (!showTakesKeys()) return;
    _ag_web_tap();
    wake();
  }

  // The seek bar: a chapter for each scene, as wide as the scene is long.
  function buildSeekBar() {
    const lines = UTF8ToString(_ag_web_timeline()).trim().split('\n');
    total = Number(lines[0]) || 0;
    // A clip of no length (unpaced, without a retrace wait) has no bar.
    scenes = !total ? [] : lines.slice(1).map((l) => {
      const [name, begins] = l.split(' ');
      return { name, begins: Number(begins) };
    });
    chapters.textContent = '';
    scenes.forEach((s, i) => {
      const ends = i + 1 < scenes.length ? scenes[i + 1].begins : total;
      s.ends = ends;
      s.chapter = document.createElement('div');
      s.chapter.title = s.name;
      s.chapter.style.left = (s.begins / total) * 100 + '%';
      s.chapter.style.width = `calc(${((ends - s.begins) / total) * 100}% - 2px)`;
      s.chapter.appendChild(document.createElement('span'));
      chapters.appendChild(s.chapter);
    });
    seekBar.setAttribute('aria-valuemax', total.toFixed(1));
    linkText.hidden = true;
  }

  // The thumb at `t` seconds and the chapters played up to it.
  function drawSeekBar(t) {
    if (!total) return;
    thumb.style.left = (Math.min(Math.max(t / total, 0), 1)) * 100 + '%';
    for (const s of scenes) {
      const part = Math.min(Math.max((t - s.begins) / (s.ends - s.begins), 0), 1);
      s.chapter.firstChild.style.width = part * 100 + '%';
    }
  }

  function seekTo(t) {
    t = Math.round(Math.min(Math.max(t, 0), total) * 1000) / 1000;
    body.dataset.seekTo = t;
    _ag_web_seek(5, t);
  }

  function seekFraction(e) {
    const r = seekBar.getBoundingClientRect();
    return Math.min(Math.max((e.clientX - r.left) / r.width, 0), 1) * total;
  }

  // While dragged the thumb and the time say where the show will land; it
  // goes there when the pointer lets go.
  function onSeekPointer(e) {
    if (e.type === 'pointerdown') {
      if (e.button !== 0 || !total) return;
      dragging = e.pointerId;
      seekBar.setPointerCapture(e.pointerId);
      body.dataset.dragging = '';
    } else if (dragging !== e.pointerId) {
      return;
    }
    e.preventDefault();
    showControls();
    if (e.type === 'pointercancel') {
      endDrag();
      return;
    }
    dragTo = seekFraction(e);
    if (e.type === 'pointerup') {
      endDrag();
      seekTo(dragTo);
      return;
    }
    drawSeekBar(dragTo);
    seekTime.textContent = UTF8ToString(_ag_web_moment(dragTo));
  }

  function endDrag() {
    dragging = null;
    delete body.dataset.dragging;
    drawSeekBar(at);
    seekTime.textContent = atText;
  }

  // A link to the picture on screen: this page with t= at its show time.
  function copyLink() {
    const url = new URL(location.href);
    url.searchParams.set('t', UTF8ToString(_ag_web_link_time(at)));
    const link = url.href;
    linkText.value = link;
    const fallback = () => {
      linkText.hidden = false;
      layout();
      linkText.focus();
      linkText.select();
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(() => {
        linkButton.textContent = 'Link copied';
        setTimeout(() => (linkButton.textContent = 'Copy link'), 2000);
      }, fallback);
    } else {
      fallback();
    }
  }

  // bench=seek: 50 moments spread over the clip, in an order that goes
  // back and forth; each time from the request to the new picture.
  async function benchSeeks() {
    const times = [];
    const report = document.getElementById('bench');
    report.hidden = false;
    for (let i = 0; i < 50; ++i) {
      await new Promise(requestAnimationFrame);
      await new Promise(requestAnimationFrame);
      const t = (total * (((i * 21) % 50) + 0.5)) / 50;
      const landed = new Promise((resolve) => landings.push(resolve));
      const t0 = performance.now();
      if (!_ag_web_seek(5, t)) break;
      times.push((await landed) - t0);
      report.textContent = `seek ${i + 1} of 50 to ${t.toFixed(3)} s: ${times.at(-1).toFixed(1)} ms`;
    }
    const sorted = [...times].sort((a, b) => a - b);
    report.textContent = `seeks ${times.length}: median ${sorted[sorted.length >> 1].toFixed(1)} ms, ` +
                         `max ${sorted.at(-1).toFixed(1)} ms\n`;
    end();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen().catch(() => {});
  }

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  function stamp() {
    const d = new Date(), two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }

  // The picture as shown (at its size on the screen, in its look; a tiny
  // one at 1280 x 960) and the raw 320 x 200 frame with its palette.
  function screenshot() {
    const name = 'afterglow-' + stamp();
    const big = rect.w >= 320;
    const shot = document.createElement('canvas');
    shot.width = big ? rect.w : 1280;
    shot.height = big ? rect.h : 960;
    const g = shot.getContext('2d');
    g.imageSmoothingEnabled = false;
    g.drawImage(canvas, 0, 0, shot.width, shot.height);
    shot.toBlob((blob) => blob && download(blob, name + '.png'), 'image/png');
    const p = _ag_web_raw_png(), n = _ag_web_png_size();
    if (n > 0) download(new Blob([HEAPU8.slice(p, p + n)], { type: 'image/png' }), name + '-raw.png');
  }

  // The page's own keys; they never reach the show.
  function pageAction(e) {
    if (e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'))) return toggleFullscreen;
    if (e.code === 'F12') return screenshot;
    if (e.code === 'F9') return nextLook;
    const n = controls.get(e.code);
    if (n !== undefined) return () => control(n);
    const kind = seekKeys.get(e.code);
    if (kind !== undefined && !e.altKey && !e.ctrlKey && !e.metaKey) return () => _ag_web_seek(kind, 0);
    return null;
  }

  function showTakesKeys() {
    return state === 'playing' || state === 'waiting';
  }

  function wake() {
    woken = true;
    if (inputWaiter) inputWaiter();
    if (frameWaiter) frameWaiter();
  }

  function onKey(e) {
    // The link to copy by hand keeps its keys.
    if (e.target === linkText) return;
    const down = e.type === 'keydown';
    if (down) {
      const action = pageAction(e);
      if (action) {
        e.preventDefault();
        swallowed.add(e.code);
        if (!e.repeat) action();
        return;
      }
    } else if (swallowed.delete(e.code)) {
      e.preventDefault();
      return;
    }
    const make = keyTable.get(e.code);
    // The seek keys are the viewer's, with a modifier too (the browser's).
    if (make === undefined || !showTakesKeys() || seekKeys.has(e.code)) return;
    // Browser shortcuts (Ctrl+R, ...) and F1..F4, F10 keep working; the show sees them all the same.
    if (!e.ctrlKey && !e.metaKey && !/^F([1-4]|10)$/.test(e.code)) e.preventDefault();
    _ag_web_key(make, down ? 1 : 0, e.repeat ? 1 : 0);
    wake();
  }

  // A tap on the picture brings the controls, and while they are there
  // pauses or plays on; at the final wait it is the key that leaves. Only
  // the End control ends the show, so that touching the page to focus it
  // ends nothing. A mouse's second click soon after makes a double click:
  // fullscreen.
  function onTap() {
    if (state === 'waiting') end();
    else if (controlsShown() && state === 'playing') control(0);
    showControls();
  }

  function onPointer(e) {
    if (e.button !== 0) return;
    if (e.pointerType !== 'mouse') return onTap();
    if (tapTimer !== null) {
      clearTimeout(tapTimer);
      tapTimer = null;
      toggleFullscreen();
      return;
    }
    tapTimer = setTimeout(() => {
      tapTimer = null;
      onTap();
    }, 300);
  }

  // The query goes to the program on its heap: ccall would copy a string
  // argument onto the WebAssembly stack, which a long URL overflows into the
  // program's data. No more than the page's limit and one character crosses,
  // so that the program can tell a longer query from one it takes. It copies
  // the query before it first waits, so it is freed as soon as the call
  // returns or waits.
  function play() {
    _ag_web_set_keyboard(touch.matches ? 0 : 1);
    const query = location.search.slice(0, _ag_web_query_limit() + 1);
    const size = lengthBytesUTF8(query) + 1;
    const text = _malloc(size);
    if (!text) {
      agPage.setState('error', 'There is not memory enough to read the address of the page.');
      return;
    }
    stringToUTF8(query, text, size);
    try {
      Module.ccall('ag_web_play', null, ['number'], [text], { async: true });
    } finally {
      _free(text);
    }
  }

  function start() {
    for (const line of UTF8ToString(_ag_web_key_table()).split('\n')) {
      const [code, make] = line.split(' ');
      if (code) keyTable.set(code, Number(make));
    }
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
    window.addEventListener('resize', layout);
    document.addEventListener('fullscreenchange', layout);
    canvas.addEventListener('pointerdown', onPointer);
    // A mouse moving brings the controls too; a touch brings them by its tap.
    window.addEventListener('pointermove', (e) => e.pointerType === 'mouse' && showControls());
    bar.addEventListener('pointerdown', showControls);
    ['pause', 'step', 'slower', 'faster'].forEach((id, n) =>
      document.getElementById(id).addEventListener('click', () => control(n)));
    document.getElementById('end').addEventListener('click', end);
    integerButton.addEventListener('click', () => setInteger(!integer));
    lookButton.addEventListener('click', nextLook);
    document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
    document.getElementById('shot').addEventListener('click', screenshot);
    linkButton.addEventListener('click', copyLink);
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
      seekBar.addEventListener(type, onSeekPointer);
    document.getElementById('again-button').addEventListener('click', play);
    // The buttons and the seek bar take no keyboard focus from the show
    // (the bar takes it from Tab).
    for (const b of document.querySelectorAll('button, #seek')) b.addEventListener('mousedown', (e) => e.preventDefault());
    layout();
    showControls();
    play();
  }

  return {
    start,
    wake,
    // The show's clock is the page's (performance.now, as emscripten_get_now).
    async waitUntil(deadline) {
      woken = false;
      const now = performance.now();
      if (now >= deadline) {
        // Unpaced: let the page draw and take events now and then.
        if (now - lastYield >= 16) {
          await new Promise((resolve) => {
            yielder.port1.onmessage = resolve;
            yielder.port2.postMessage(0);
          });
          lastYield = performance.now();
        }
        return;
      }
      // A wake (a seek, a control key) ends the wait at once, not at the
      // next animation frame.
      while (performance.now() < deadline && !woken)
        await new Promise((resolve) => {
          frameWaiter = resolve;
          requestAnimationFrame(resolve);
        });
      frameWaiter = null;
      lastYield = performance.now();
    },
    async waitInput() {
      await new Promise((resolve) => {
        inputWaiter = resolve;
        setTimeout(resolve, 250);
      });
      inputWaiter = null;
      lastYield = performance.now();
    },
    // Rows [y0, y1) of a w x h RGBA image; the canvas takes its size.
    draw(ptr, w, h, y0, y1) {
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
        image = null;
      }
      if (!image) image = ctx.createImageData(w, h);
      const from = y0 * w * 4, to = y1 * w * 4;
      image.data.set(HEAPU8.subarray(ptr + from, ptr + to), from);
      ctx.putImageData(image, 0, 0, 0, y0, w, y1 - y0);
      if (!document.body.dataset.firstFrameMs) document.body.dataset.firstFrameMs = performance.now().toFixed(1);
    },
    setState(next, text) {
      if (next === 'playing-integer') {
        setInteger(true);
        next = 'playing';
      }
      state = next;
      document.body.dataset.state = next;
      const over = next === 'over' && text !== 'bench';
      // While the show waits for its key the program words what it waits
      // for; the page only starts the sentence with a capital.
      const waiting = next === 'waiting' && text ? text.charAt(0).toUpperCase() + text.slice(1) + '.' : '';
      messageText.textContent =
        next === 'error' ? text : over ? 'The show is over.' : next === 'bench' ? 'Playing the show unpaced…' : waiting;
      messageBox.setAttribute('role', next === 'error' ? 'alert' : 'status');
      messageBox.hidden = messageText.textContent === '';
      again.hidden = !over;
      if (next === 'bench' || text === 'bench') document.getElementById('bench').hidden = false;
      if (next !== 'playing' && next !== 'waiting') hint.classList.add('gone');
      if (next === 'playing') {
        showLook();
        showPaused();
        showControls();
        // Again after a seek from the final wait: the show plays on.
        if (!text) return;
        buildSeekBar();
        // The keys, named for a moment (where there is a keyboard).
        hint.textContent = text + ', PgUp PgDn Left Right Home seek, F9 look, F11 fullscreen, F12 screenshot, Esc ends';
        hint.classList.remove('gone');
        clearTimeout(hintTimer);
        hintTimer = setTimeout(() => hint.classList.add('gone'), 5000);
        canvas.focus();
      }
    },
    putText(id, text) {
      document.getElementById(id).textContent = text;
    },
    // The picture on screen: `t` seconds from the clip's start, its text
    // when it changed, and whether a seek went to it.
    position(t, text, landed) {
      at = t;
      if (text !== null) atText = text;
      seekBar.setAttribute('aria-valuenow', t.toFixed(1));
      if (text !== null) seekBar.setAttribute('aria-valuetext', text);
      if (dragging === null) {
        drawSeekBar(t);
        if (text !== null) seekTime.textContent = text;
      }
      if (landed) {
        body.dataset.landings = Number(body.dataset.landings || 0) + 1;
        const now = performance.now();
        for (const resolve of landings.splice(0)) resolve(now);
      }
    },
    benchSeeks,
  };
})();

Module.onRuntimeInitialized = agPage.start;
