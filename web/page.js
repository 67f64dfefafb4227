// The page: lists the programs and runs one at a time on the emulated PC of kit_module.js, its
// picture in the canvas, its sound in the audio graph and the keyboard's keys in the machine.
// Each run gets a fresh module (fresh memory); the C++ side of every call is host/web.
'use strict';

// The programs of the page, PROGRAMS, come from programs.js, which the build makes from each
// program's description (programs/<name>/program.txt): name as the build knows it, title, what
// it is, the keys it reads (the keys as caps, ["Up", "Shift+H"], or the words that say which,
// "any key", then what they do), the on-screen keys of a touch screen (KeyboardEvent.code names)
// and, for a program that lists a text file, `file`, a CR LF text packed with the page.

// The on-screen keys' caps.
const kTouchLabels = { ArrowUp: '\u2191', ArrowDown: '\u2193', Space: 'Space', Enter: 'Enter',
                       Escape: 'Esc' };

const { Control, KeyRing, SampleRing, kRateHz, slots, keyKinds } = KitRings;
// The largest file the visitor may give SKIMMER.
const kMaxFileBytes = 16 << 20;
// An audio graph that has read no sound for this long does not pace the machine.
const kStalledMs = 250;

const $ = (id) => document.getElementById(id);

// ---- the sound: the run's sound ring (rings.js) played by an AudioWorklet, or by a
// ScriptProcessor where there is none

class Sound {
  constructor() {
    this.context = null;
    this.node = null;       // the worklet's node, or the ScriptProcessor
    this.worklet = false;
    this.ready = false;
    this.ring = null;       // the run's sound ring
    this.reads = -1;        // the reader's count of reads, and when it last moved
    this.readsWall = 0;
    this.recordWaiter = null;
    this.recording = false;  // the test hook's: the graph keeps what it plays
    this.opening = null;
  }

  // Makes the audio graph (once). Called from a click or a key, so that the browser lets it
  // play; where it does not yet, resume() on the next click or key starts it.
  async open() {
    if (this.opening) return this.opening;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    this.context = new Context({ sampleRate: kRateHz, latencyHint: 'interactive' });
    this.opening = this.connect();
    return this.opening;
  }

  async connect() {
    if (this.context.audioWorklet && window.AudioWorkletNode) {
      try {
        // The rings' file registers the processor in the worklet.
        await this.context.audioWorklet.addModule('rings.js');
        this.node = new AudioWorkletNode(this.context, 'kit-sound',
            { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
        this.node.port.onmessage = (e) => this.onWorkletMessage(e.data);
        this.worklet = true;
        if (this.ring) this.handOver();
      } catch (error) {
        console.warn('no AudioWorklet, using a ScriptProcessor:', error);
      }
    }
    if (!this.node) this.openScriptProcessor();
    this.node.connect(this.context.destination);
    this.ready = true;
  }

  openScriptProcessor() {
    this.node = this.context.createScriptProcessor(2048, 0, 1);
    this.node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      if (this.ring) this.ring.play(out, this.context.currentTime); else out.fill(0);
    };
  }

  resume() {
    if (this.context && this.context.state === 'suspended') this.context.resume();
  }

  playing() { return this.ready && this.context.state === 'running'; }

  // A new run: its own ring, nothing played.
  useRing(ring) {
    this.ring = ring;
    this.reads = -1;
    this.readsWall = performance.now();
    if (this.worklet) this.handOver();
    else if (this.recording) ring.record();
  }

  handOver() { this.node.port.postMessage({ ring: this.ring.buffer, record: this.recording }); }

  // What the graph played since the run started, and what it received (the test hook's).
  takeRecorded() {
    if (!this.worklet) return Promise.resolve(this.ring.takeRecorded());
    return new Promise((resolve) => {
      this.recordWaiter = resolve;
      this.node.port.postMessage({ take: true });
    });
  }

  onWorkletMessage(data) {
    if (this.recordWaiter) this.recordWaiter(data.recorded);
    this.recordWaiter = null;
  }

  // The sound's state at an animation frame, for the machine's pace: mode -2 while the page
  // takes no sound at all (before the first click or key), -1 while the audio clock does not go
  // (the reader has read nothing for kStalledMs: no output device, say), 0 while it paces; the
  // samples the reader had read, and those it has played since at the audio clock's rate.
  atTick() {
    if (!this.playing() || !this.ring) return { mode: -2, read: 0, extra: 0 };
    const report = this.ring.report();
    if (report.reads !== this.reads) {
      this.reads = report.reads;
      this.readsWall = performance.now();
    }
    if (performance.now() - this.readsWall > kStalledMs) return { mode: -1, read: 0, extra: 0 };
    const extra = report.playing
        ? Math.max(0, this.context.currentTime - report.time) * kRateHz : 0;
    return { mode: 0, read: report.played, extra };
  }
}

// ---- the picture: the frame at its own resolution in a canvas, shown sharply scaled at 4:3

class Picture {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.frame = document.createElement('canvas');  // the frame, pixel for pixel
    this.frameContext = this.frame.getContext('2d', { willReadFrequently: true });
    this.repeated = document.createElement('canvas');  // the frame repeated a whole number of times
    this.repeatedContext = this.repeated.getContext('2d');
    this.number = 0;
    new ResizeObserver(() => this.fit()).observe(canvas.parentElement);
  }

  // The largest 4:3 rectangle in the canvas's box, centred, in device pixels.
  fit() {
    const box = this.canvas.parentElement.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    let w = box.width;
    let h = box.height;
    if (w * 3 > h * 4) w = h * 4 / 3; else h = w * 3 / 4;
    this.canvas.style.width = `${w}px`;
    this.canvas.style.height = `${h}px`;
    const pw = Math.max(1, Math.round(w * scale));
    const ph = Math.max(1, Math.round(h * scale));
    if (this.canvas.width !== pw || this.canvas.height !== ph) {
      this.canvas.width = pw;
      this.canvas.height = ph;
      this.show();
    }
  }

  // The frame's pixels (R, G, B, A bytes) into the frame canvas.
  put(rgba, width, height, number) {
    if (this.frame.width !== width || this.frame.height !== height) {
      this.frame.width = width;
      this.frame.height = height;
    }
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    this.frameContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    this.number = number;
  }

  // Sharp scaling, as the window host does it: each frame pixel is repeated the smallest whole
  // number of times that reaches the picture's size on each axis (nearest neighbour), and that
  // copy is shrunk smoothly to the picture, so that edges blend across at most one pixel.
  show() {
    const src = this.frame;
    if (!src.width) return;
    const dw = this.canvas.width;
    const dh = this.canvas.height;
    const rx = Math.max(1, Math.ceil(dw / src.width));
    const ry = Math.max(1, Math.ceil(dh / src.height));
    let scaled = src;
    if (rx > 1 || ry > 1) {
      if (this.repeated.width !== src.width * rx || this.repeated.height !== src.height * ry) {
        this.repeated.width = src.width * rx;
        this.repeated.height = src.height * ry;
      }
      this.repeatedContext.imageSmoothingEnabled = false;
      this.repeatedContext.drawImage(src, 0, 0, this.repeated.width, this.repeated.height);
      scaled = this.repeated;
    }
    const exact = scaled.width === dw && scaled.height === dh;
    this.context.imageSmoothingEnabled = !exact;
    this.context.imageSmoothingQuality = 'low';  // bilinear: the shrink is by less than 2
    this.context.drawImage(scaled, 0, 0, dw, dh);
  }

  read() {
    return this.frameContext.getImageData(0, 0, this.frame.width, this.frame.height).data;
  }
}

// ---- the visitor's file

// The folder of the visitor's file in the machine: SKIMMER is given the file by its path there.
// It is not the DOS current directory (/files, the page's own text) and no data file is ever
// looked up in it, so a file named like a data file (SKIMMER.F14) is only listed.
const kVisitorDir = '/VISITOR';

// The devices of DOS: a file cannot take one of these names, whatever its extension.
const kDosDevices = new Set(['CON', 'PRN', 'AUX', 'NUL', 'COM1', 'COM2', 'COM3', 'COM4', 'LPT1',
                             'LPT2', 'LPT3']);

// A file's name as a DOS 8.3 name: upper case, letters, digits, '_' and '-' only, the name
// before the last dot cut to 8 and the extension after it to 3; a name with nothing left is
// FILE, a device's name gets a '_' (CON.TXT becomes CON_.TXT).
function dosName(name) {
  const upper = name.toUpperCase();
  const dot = upper.lastIndexOf('.');
  const keep = (part) => part.replace(/[^A-Z0-9_-]/g, '');
  let base = keep(dot < 0 ? upper : upper.slice(0, dot)).slice(0, 8) || 'FILE';
  const ext = dot < 0 ? '' : keep(upper.slice(dot + 1)).slice(0, 3);
  if (kDosDevices.has(base)) base = `${base}_`;
  return ext ? `${base}.${ext}` : base;
}

// A copy of a text with Unix line ends (line feeds, and no carriage return at all) with DOS
// line ends (CR LF); null for any other file, which is listed as it is.
function withDosLineEnds(bytes) {
  const kCr = 13;
  const kLf = 10;
  let lineFeeds = 0;
  for (const b of bytes) {
    if (b === kCr) return null;
    if (b === kLf) ++lineFeeds;
  }
  if (lineFeeds === 0) return null;
  const copy = new Uint8Array(bytes.length + lineFeeds);
  let at = 0;
  for (const b of bytes) {
    if (b === kLf) copy[at++] = kCr;
    copy[at++] = b;
  }
  return copy;
}

// ---- a run of one program

function timeStamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
      `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

// What the page's test hook asks of a run (window.kitTest): frames to keep, the scan codes.
class TestHook {
  constructor(control) {
    this.control = control;
    // frame number -> resolve(frame) for the next frame of that number any run shows, and the
    // number of runs started before: it is resolve(null) once a run started later has ended
    // without it. The machine finds the numbers in the control block.
    this.frameWaiters = new Map();
    this.runsStarted = 0;
    this.traceKeys = false;
    this.flatOut = false;   // the next runs go flat out: bursts of one frame without waiting
    this.scanCodes = [];
    this.keyLog = [];       // the key events the machine took, with its time then
    this.options = null;    // host options for the next run opened from the list or the address
    this.statsWaiters = []; // [machine ms, resolve] for the run's stats at that machine time
    this.inspectionWaiters = [];  // [frame number, resolve] for the first inspection from there
    this.keyScripts = [];   // the key recordings the page offered: {file, text, keys}
  }

  // The first inspection the page gets of frame n or a later one: its JSON, and its video memory
  // (as the VGA keeps it, and as the display fetches it) in base64.
  inspection(n) {
    return new Promise((resolve) => this.inspectionWaiters.push([n, resolve]));
  }

  takeInspection(message) {
    if (!this.inspectionWaiters.length) return;
    const json = JSON.parse(new TextDecoder().decode(message.json));
    const base64 = (bytes) => {
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    };
    this.inspectionWaiters = this.inspectionWaiters.filter(([n, resolve]) => {
      if (json.frame.number < n) return true;
      resolve({ json, memory: base64(message.memory), picture: base64(message.picture) });
      return false;
    });
  }

  // The stats of the run in progress (or the next) at the end of its first burst at or past
  // machine time ms.
  statsAt(ms) {
    return new Promise((resolve) => this.statsWaiters.push([ms, resolve]));
  }

  burstEnded(stats) {
    if (!this.statsWaiters.length) return;
    this.statsWaiters = this.statsWaiters.filter(([ms, resolve]) => {
      if (stats.machineMs < ms) return true;
      resolve({ ...stats, frameTimes: stats.frameTimes.slice() });
      return false;
    });
  }

  // The next frame numbered n, of the run in progress or of one that starts later.
  frame(n) {
    return new Promise((resolve) => {
      if (!this.frameWaiters.has(n) && !this.control.wantFrame(n)) {
        throw new Error(`more frames wanted at once than the control block holds (${n})`);
      }
      this.frameWaiters.set(n, { after: this.runsStarted, resolve });
    });
  }

  // A run starts: its number, for the frames wanted of it.
  runStarting() { return ++this.runsStarted; }

  takeFrame(n, frame) {
    const waiter = this.frameWaiters.get(n);
    if (!waiter) return;
    this.frameWaiters.delete(n);
    waiter.resolve(frame);
  }

  runEnded(run) {
    for (const [n, waiter] of this.frameWaiters) {
      if (run > waiter.after) {
        this.frameWaiters.delete(n);
        this.control.unwantFrame(n);
        waiter.resolve(null);
      }
    }
  }
}

class Run {
  constructor(page, program, options) {
    this.page = page;
    this.program = program;
    this.options = options;     // host options, then '--' and the program's arguments
    this.keys = new KeyRing();  // the key events on their way to the machine
    this.waitingKeys = [];      // those that found the ring full, for the next animation frame
    this.sound = new SampleRing();
    this.frame = null;          // the newest frame posted and not yet drawn
    this.late = false;          // the last animation frame found no new frame to draw
    this.stop = false;
    this.ended = false;
    // What the run did, for the test hook and the measurements: bursts (and those cut short, and
    // the times the sound's queue was set right at once), the time the machine ran, the time
    // the worker took to post the frames and the page to draw them (and its inspector's panel),
    // frames made, presented and never shown, machine time, and the times of the last animation
    // frames.
    this.stats = { bursts: 0, cut: 0, audioResyncs: 0, busyMs: 0, presentMs: 0, drawMs: 0,
                   inspectMs: 0, frames: 0, machineMs: 0, presented: 0, lastPresented: 0,
                   unshown: 0, frameTimes: [] };
    this.test = page.test;
    this.number = this.test.runStarting();
    this.done = null;           // resolves with the run's exit status
  }

  // A key event (kind 1 down, 2 up, 3 every key up) into the ring, after those still waiting.
  sendKey(code, kind) {
    this.waitingKeys.push({ code, kind });
    this.flushKeys();
  }

  flushKeys() {
    while (this.waitingKeys.length &&
           this.keys.push(this.waitingKeys[0].code, this.waitingKeys[0].kind)) {
      this.waitingKeys.shift();
    }
  }

  // What the worker says of the run.
  onMessage(data) {
    const s = this.stats;
    switch (data.kind) {
      case 'frame':
        this.page.control.set(slots.kInFlight, 0);
        this.frame = data;
        // A frame that missed its animation frame is drawn at once, so that the one after it
        // finds the next frame.
        if (this.late) this.drawFrame();
        break;
      case 'capture': {
        const picture = this.page.picture;
        picture.put(data.rgba, data.width, data.height, data.number);
        const pixels = Array.from(picture.read());
        this.test.takeFrame(data.number, { width: data.width, height: data.height,
                                           number: data.number, pixels });
        break;
      }
      case 'burst':
        ++s.bursts;
        s.cut = data.cut;
        s.audioResyncs = data.audioResyncs;
        s.busyMs += data.busyMs;
        s.presentMs += data.presentMs;
        s.frames = data.frames;
        s.machineMs = data.machineMs;
        this.test.burstEnded(s);
        break;
      case 'text':
        this.page.print(data.text, data.error);
        break;
      case 'key':
        if (this.test.traceKeys) this.test.keyLog.push(
            { code: data.code, kind: data.event, machineMs: data.machineMs });
        break;
      case 'scanCodes':
        for (const b of data.bytes) this.test.scanCodes.push(b);
        break;
      case 'inspection':
        this.test.takeInspection(data);
        this.page.inspector.take(data);
        break;
      case 'keyScript':
        this.page.keyScriptCame(data);
        break;
      case 'ended':
        // The run's last frame (and its inspection) may have come after the last animation frame.
        this.drawFrame();
        this.page.inspector.draw();
        this.ended = true;
        if (data.error) this.reject(new Error(data.error)); else this.resolve(data.status);
        break;
      default:
        break;
    }
  }

  // An animation frame: the newest frame is drawn, the keys that waited go in, and the machine
  // is ticked with the frame's time and the sound's state.
  onAnimationFrame(t) {
    const s = this.stats;
    this.late = !this.frame;
    this.drawFrame();
    const started = performance.now();
    this.page.inspector.draw();
    s.inspectMs += performance.now() - started;
    s.frameTimes.push(t);
    if (s.frameTimes.length > 20000) s.frameTimes.splice(0, 10000);
    this.flushKeys();
    const sound = this.page.sound;
    const hint = $('sound-hint');
    if (hint.hidden !== sound.playing()) hint.hidden = sound.playing();
    const a = sound.atTick();
    this.page.control.tick(performance.timeOrigin + t, performance.timeOrigin + performance.now(),
                           a.mode, a.read, a.extra);
  }

  // The newest frame posted, into the canvas.
  drawFrame() {
    if (!this.frame) return;
    this.late = false;
    const s = this.stats;
    const started = performance.now();
    const { rgba, width, height, number } = this.frame;
    this.frame = null;
    this.page.picture.put(rgba, width, height, number);
    this.page.picture.show();
    s.drawMs += performance.now() - started;
    if (s.lastPresented && number > s.lastPresented + 1) s.unshown += number - s.lastPresented - 1;
    s.lastPresented = number;
    ++s.presented;
  }

  // Runs the program in the worker; resolves with its exit status.
  start(worker, control) {
    const file = this.page.visitorFile;
    control.set(slots.kStop, 0);
    control.set(slots.kInFlight, 0);
    control.set(slots.kTraceKeys, this.test.traceKeys ? 1 : 0);
    control.set(slots.kFlatOut, this.test.flatOut ? 1 : 0);
    control.set(slots.kInspect, this.page.inspector.open ? 1 : 0);
    this.page.sound.useRing(this.sound);
    this.done = new Promise((resolve, reject) => { this.resolve = resolve; this.reject = reject; });
    worker.postMessage({
      kind: 'run', name: this.program.name, commandLine: this.options.join('\n'),
      file: this.program.file && file ? { dir: kVisitorDir, name: file.name, bytes: file.bytes }
                                      : null,
      control: control.buffer, keys: this.keys.buffer, sound: this.sound.buffer,
    });
    const frame = (t) => {
      if (this.ended) return;
      this.onAnimationFrame(t);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    return this.done;
  }

  // Asks the machine to end the run (it ends at its next burst, at once when it waits).
  requestStop(control) {
    this.stop = true;
    control.set(slots.kStop, 1);
    control.wake();
  }
}

// ---- the page

// A key's name as key caps: "Shift+H" is the caps Shift and H.
function keyCaps(name) {
  const caps = document.createDocumentFragment();
  name.split('+').forEach((part, i) => {
    if (i > 0) caps.append('+');
    const cap = document.createElement('kbd');
    cap.textContent = part;
    caps.append(cap);
  });
  return caps;
}

// The list of a program's keys: the keys as caps (or the phrase that says which), then what they
// do.
function showKeys(list, program) {
  list.textContent = '';
  for (const [keys, what] of program.keys) {
    const item = document.createElement('li');
    if (typeof keys === 'string') {
      item.append(keys);
    } else {
      keys.forEach((name, i) => {
        if (i > 0) item.append(' or ');
        item.append(keyCaps(name));
      });
    }
    item.append(`: ${what}`);
    list.append(item);
  }
}

// The on-screen keys of a touch screen, under the picture: a key is down while a finger (or the
// mouse) holds it, as a key of the keyboard. They show on a device with a coarse pointer, or
// once the page is touched.
class TouchKeys {
  constructor(box, send) {
    this.box = box;
    this.send = send;       // send(code, down)
    this.coarse = window.matchMedia('(any-pointer: coarse)');
    this.touched = false;
    this.coarse.addEventListener('change', () => this.update());
    window.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch' && !this.touched) { this.touched = true; this.update(); }
    }, true);
  }

  show(program) {
    this.box.textContent = '';
    for (const code of program.touch) {
      const key = document.createElement('button');
      key.type = 'button';
      key.tabIndex = -1;
      key.textContent = kTouchLabels[code];
      key.dataset.code = code;
      const release = () => {
        if (!key.classList.contains('held')) return;
        key.classList.remove('held');
        this.send(code, false);
      };
      key.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        key.setPointerCapture(e.pointerId);
        if (key.classList.contains('held')) return;
        key.classList.add('held');
        this.send(code, true);
      });
      key.addEventListener('pointerup', release);
      key.addEventListener('pointercancel', release);
      key.addEventListener('lostpointercapture', release);
      key.addEventListener('contextmenu', (e) => e.preventDefault());
      this.box.append(key);
    }
    this.update();
  }

  update() {
    this.box.hidden = !(this.coarse.matches || this.touched) || !this.box.childElementCount;
  }
}

const kPageTitle = "ZEPHYRIA's five DOS programs";

// The mark that the page has already reloaded itself through its service worker.
const kIsolationTried = 'kit-isolation-tried';

// A page not isolated (its server sends no Cross-Origin-Opener-Policy and
// Cross-Origin-Embedder-Policy) registers its service worker (isolation.js), which adds those
// headers to the page's own files, and loads itself again through it; true when it does. Once
// only: a page still not isolated after that stays, and says why.
async function isolateThroughServiceWorker() {
  if (!window.isSecureContext || !navigator.serviceWorker) return false;
  if (sessionStorage.getItem(kIsolationTried)) {
    sessionStorage.removeItem(kIsolationTried);
    return false;
  }
  try {
    await navigator.serviceWorker.register('isolation.js');
    await navigator.serviceWorker.ready;
  } catch (error) {
    console.warn('the service worker could not be registered:', error);
    return false;
  }
  sessionStorage.setItem(kIsolationTried, '1');
  location.reload();
  return true;
}

class Page {
  constructor() {
    this.picture = new Picture($('picture'));
    this.sound = new Sound();
    this.control = typeof SharedArrayBuffer === 'function' && window.crossOriginIsolated
        ? new Control() : null;
    this.test = new TestHook(this.control);
    this.touchKeys = new TouchKeys($('touch-keys'), (code, down) => this.sendKey(code, down));
    this.inspector = new KitInspector($('inspector'));
    this.keyRecording = null;   // {file, run} while the keys are recorded
    this.recordings = new Map(); // how many key recordings of each program the page has made
    this.keyScriptUrl = null;
    this.worker = null;      // the machine (machine_worker.js)
    this.run = null;
    this.shown = null;       // the name of the program in the player, null while the list shows
    this.available = null;   // the programs the module has
    this.visitorFile = null; // {name, bytes} of the file the visitor picked or dropped
    this.listen();
  }

  async load() {
    const loading = $('loading');
    const code = (text) => {
      const element = document.createElement('code');
      element.textContent = text;
      return element;
    };
    // Opened as a file, the page cannot load its module: browsers fetch nothing for a file://
    // page. It says how to serve it instead.
    if (location.protocol === 'file:') {
      loading.textContent = 'This page must be served over HTTP: opened as a file, the browser ' +
          'does not load its machine. In the project\'s folder run ';
      loading.append(code('scripts/web.sh'), ', then open ', code('http://localhost:8000/'), '.');
      return;
    }
    // The machine and the page share memory, which the browser allows only in a page isolated
    // from other sites' windows and files: served with two headers (as scripts/web.sh serves
    // it), or, from a server that cannot send them, through the page's service worker, which
    // adds them.
    if (this.control) sessionStorage.removeItem(kIsolationTried);
    if (!this.control) {
      if (await isolateThroughServiceWorker()) return;
      loading.textContent = 'This page needs memory shared with its machine, which the ' +
          'browser gives only to a page served with the headers ';
      loading.append(code('Cross-Origin-Opener-Policy: same-origin'), ' and ',
                     code('Cross-Origin-Embedder-Policy: require-corp'),
                     '. It did not get them (browsers ignore them over plain HTTP except on ' +
                     'localhost), and it cannot add them itself here: that takes a service ' +
                     'worker, which runs only over HTTPS or on localhost. Serve it with ',
                     code('scripts/web.sh'), ', or over HTTPS.');
      return;
    }
    const ready = new Promise((resolve, reject) => {
      this.worker = new Worker('machine_worker.js');
      this.worker.onmessage = (e) => {
        const data = e.data;
        if (data.kind === 'ready') resolve(data.programs);
        else if (data.kind === 'failed') reject(new Error(data.error));
        else if (this.run && !this.run.ended) this.run.onMessage(data);
        else if (data.kind === 'text') this.print(data.text, data.error);
      };
      this.worker.onerror = (e) => {
        e.preventDefault();
        const error = new Error(e.message || 'the machine\'s worker failed');
        reject(error);
        if (this.run && !this.run.ended) this.run.onMessage({ kind: 'ended', error: error.message });
      };
    });
    let programs;
    try {
      programs = await ready;
    } catch (error) {
      loading.textContent = `The machine could not be loaded: ${error.message}`;
      return;
    }
    this.available = new Set(programs.split(' '));
    this.showList();
    loading.hidden = true;
    this.route();
  }

  // The list: a card for each program; a click anywhere on a card opens its program.
  showList() {
    const list = $('programs');
    list.textContent = '';
    for (const program of PROGRAMS) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = program.title;
      button.dataset.program = program.name;
      const about = document.createElement('p');
      about.textContent = program.about;
      item.append(button, about);
      if (!this.available.has(program.name)) {
        button.disabled = true;
        item.classList.add('unavailable');
        about.textContent += ' (not in this build)';
      } else {
        item.addEventListener('click', () => this.open(program.name, this.test.options || []));
      }
      list.append(item);
    }
  }

  programNamed(name) { return PROGRAMS.find((p) => p.name === name); }

  // The page follows its address: #name opens that program (unless it is open), no name or a
  // name the module has not shows the list. Called on load and at every change of the address
  // (a link, the address bar, Back and Forward).
  route() {
    if (!this.available) return;
    let name = '';
    try { name = decodeURIComponent(location.hash.slice(1)); } catch (e) { /* not a name */ }
    if (this.available.has(name)) {
      if (this.shown !== name) this.open(name, this.test.options || []);
    } else if (this.shown !== null) {
      this.closePlayer();
    }
  }

  // Opens a program in the player and runs it; options are host options for the run (the test
  // hook's), before the program's own arguments. The address follows: #name, a step of the
  // browser's history.
  async open(name, options = []) {
    const program = this.programNamed(name);
    if (!program) return null;
    this.shown = name;
    if (location.hash !== `#${name}`) location.hash = name;
    // The audio context is made at once, while the click or key that opened the program still
    // lets it play.
    const sound = this.sound.open().catch((error) => console.warn('no sound:', error));
    $('list').hidden = true;
    $('player').hidden = false;
    $('title').textContent = program.title;
    document.title = `${program.title} - ${kPageTitle}`;
    $('about').textContent = program.about;
    showKeys($('keys'), program);
    this.touchKeys.show(program);
    if (this.run && this.run.program !== program) {
      $('key-script').hidden = true;
      $('key-recording').hidden = true;
    }
    $('file-choice').hidden = !program.file;
    if (program.file && !this.visitorFile) {
      $('file-name').textContent = `Listing ${program.file}, the page's own text.`;
    }
    this.picture.fit();
    $('picture').focus();
    await this.stopRun();
    // The audio graph is made before the run, so that the sound is there from its start.
    await sound;
    // The visitor may have gone elsewhere meanwhile.
    if (this.shown !== name) return null;
    return this.startRun(program, options);
  }

  // Back to the list: the run stops.
  async closePlayer() {
    this.shown = null;
    $('player').hidden = true;
    $('list').hidden = false;
    document.title = kPageTitle;
    await this.stopRun();
  }

  async startRun(program, options) {
    $('console').textContent = '';
    const args = [];
    if (program.file) {
      args.push(this.visitorFile ? `${kVisitorDir}/${this.visitorFile.name}` : program.file);
    }
    const run = new Run(this, program, [...options, '--', ...args]);
    this.run = run;
    this.inspector.clear();
    this.showKeyRecording();
    this.lastOptions = options;
    this.status(`${program.title} is running.`);
    let status;
    try {
      status = await run.start(this.worker, this.control);
      this.status(`${program.title} ended (exit code ${status}).`);
    } catch (error) {
      status = -1;
      this.status(`${program.title} stopped: ${error.message}`);
      console.error(error);
    }
    run.ended = true;
    this.test.runEnded(run.number);
    return status;
  }

  async stopRun() {
    const run = this.run;
    if (!run || run.ended) return;
    run.requestStop(this.control);
    await run.done.catch(() => {});
  }

  // The inspector's panel under the screen: while it is open the machine makes an inspection of
  // each frame the page shows (from the next burst on), and the panel draws the newest.
  setInspecting(on) {
    const panel = $('inspector');
    panel.hidden = !on;
    $('inspect').setAttribute('aria-pressed', String(on));
    if (this.control) this.control.set(slots.kInspect, on ? 1 : 0);
    if (!on) this.inspector.clear();
  }

  // "Record keys": the keys that reach the emulated keyboard, from the program's start, as a
  // key script (the same text as --record-keys writes), until "Stop recording" or the run's end;
  // then the page offers it as a download, <program>-NNN.keys.
  toggleKeyRecording() {
    const run = this.run;
    if (!run || run.ended) return;
    if (this.keyRecording) {
      if (this.keyRecording.stopping) return;
      this.keyRecording.stopping = true;
      run.sendKey('', keyKinds.kStopRecording);
    } else {
      const name = run.program.name;
      const count = (this.recordings.get(name) || 0) + 1;
      this.recordings.set(name, count);
      const file = `${name}-${String(count).padStart(3, '0')}.keys`;
      this.keyRecording = { file, run, stopping: false };
      run.sendKey(file, keyKinds.kStartRecording);
    }
    this.showKeyRecording();
  }

  // A recording's script from the machine: offered as a download.
  keyScriptCame({ file, text, keys }) {
    if (this.keyRecording && this.keyRecording.file === file) this.keyRecording = null;
    const script = new TextDecoder().decode(text);
    this.test.keyScripts.push({ file, text: script, keys });
    if (this.keyScriptUrl) URL.revokeObjectURL(this.keyScriptUrl);
    this.keyScriptUrl = URL.createObjectURL(new Blob([script], { type: 'text/plain' }));
    const link = $('key-script');
    link.href = this.keyScriptUrl;
    link.download = file;
    link.textContent = `Save ${file}`;
    link.hidden = false;
    this.showKeyRecording(`Recorded ${keys} key${keys === 1 ? '' : 's'} into ${file}: ` +
                          `${file} replays them, with the command on its first lines.`);
  }

  // The button and the note say whether the keys are being recorded.
  showKeyRecording(done = '') {
    const recording = this.keyRecording && this.keyRecording.run === this.run &&
        !this.run.ended;
    if (!recording) this.keyRecording = null;
    const button = $('record-keys');
    button.textContent = recording ? 'Stop recording' : 'Record keys';
    button.classList.toggle('recording', !!recording);
    button.setAttribute('aria-pressed', String(!!recording));
    button.disabled = !!recording && this.keyRecording.stopping;
    const note = $('key-recording');
    note.classList.toggle('done', !recording);
    note.hidden = !recording && !done;
    note.textContent = recording
        ? `Recording the keys into ${this.keyRecording.file}: every key the program gets, from ` +
          'its start, at its machine time.'
        : done;
  }

  status(text) { $('status').textContent = text; }

  print(text, error = false) {
    const out = $('console');
    if (error) {
      const span = document.createElement('span');
      span.className = 'error';
      span.textContent = text;
      out.append(span);
    } else {
      out.append(text);
    }
  }

  screenshot() {
    const frame = this.picture.frame;
    if (!frame.width || !this.run) return;
    frame.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `${this.run.program.name}-${timeStamp()}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  async chooseFile(file) {
    if (!file) return;
    // SKIMMER reads at most 999 lines; a file this large is surely not one to list, and would
    // only weigh on the tab.
    if (file.size > kMaxFileBytes) {
      $('file-name').textContent = `${file.name} is larger than ${kMaxFileBytes >> 20} MB: ` +
          'pick a smaller text file.';
      return;
    }
    let bytes = new Uint8Array(await file.arrayBuffer());
    const name = dosName(file.name);
    $('file-name').textContent = `Listing ${file.name} (${bytes.length} bytes) as ${name}.`;
    // SKIMMER reads DOS text: a file with Unix line ends would be one long line.
    const dos = withDosLineEnds(bytes);
    const note = $('file-note');
    note.hidden = !dos;
    if (dos) {
      bytes = dos;
      note.textContent = 'It has Unix line ends (LF): SKIMMER lists a copy with DOS line ends ' +
          '(CR LF).';
    }
    this.visitorFile = { name, bytes };
    const program = PROGRAMS.find((p) => p.file);
    this.open(program.name, this.test.options || []);
  }

  // A key event for the machine while a program runs (KeyboardEvent.code); false when none runs.
  sendKey(code, down) {
    const run = this.run;
    if (!run || run.ended || $('player').hidden) return false;
    run.sendKey(code, down ? 1 : 2);
    return true;
  }

  // Keys go to the machine while a program runs, by position (KeyboardEvent.code); the
  // browser's own repeat is dropped (the emulated keyboard repeats). A few keys stay with the
  // browser: F5 (reload), F11 (fullscreen), F12 (developer tools).
  onKey(event) {
    this.sound.resume();
    const run = this.run;
    if (!run || run.ended || $('player').hidden) return;
    if (['F5', 'F11', 'F12'].includes(event.code) || event.metaKey) return;
    event.preventDefault();
    if (event.repeat) return;
    this.sendKey(event.code, event.type === 'keydown');
  }

  releaseAll() {
    if (this.run && !this.run.ended) this.run.sendKey('', 3);
  }

  listen() {
    window.addEventListener('keydown', (e) => this.onKey(e));
    window.addEventListener('keyup', (e) => this.onKey(e));
    window.addEventListener('blur', () => this.releaseAll());
    document.addEventListener('visibilitychange', () => this.releaseAll());
    // A touch lets the page play sound when it ends, a mouse button when it goes down.
    window.addEventListener('pointerdown', () => this.sound.resume());
    window.addEventListener('pointerup', () => this.sound.resume());
    // Back and Forward between two entries of the page fire both; route() does a thing once.
    window.addEventListener('hashchange', () => this.route());
    window.addEventListener('popstate', () => this.route());
    $('back').addEventListener('click', () => {
      // The list is a step of the history too: Back returns to the program.
      history.pushState(null, '', location.pathname + location.search);
      this.closePlayer();
    });
    $('again').addEventListener('click', async () => {
      if (!this.run) return;
      const program = this.run.program;
      await this.stopRun();
      this.startRun(program, this.lastOptions || []);
    });
    $('fullscreen').addEventListener('click', () => {
      const screen = $('screen');
      if (document.fullscreenElement) document.exitFullscreen();
      else screen.requestFullscreen().catch((e) => this.status(`No fullscreen: ${e.message}`));
    });
    $('screenshot').addEventListener('click', () => this.screenshot());
    $('record-keys').addEventListener('click', () => this.toggleKeyRecording());
    $('inspect').addEventListener('click', () => this.setInspecting($('inspector').hidden));
    $('file').addEventListener('change', (e) => this.chooseFile(e.target.files[0]));
    // A file dropped anywhere on the page stays in it (the browser would open it instead); on
    // the screen while SKIMMER runs, SKIMMER lists it.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => e.preventDefault());
    $('screen').addEventListener('drop', (e) => {
      const program = this.run && this.run.program;
      if (program && program.file && e.dataTransfer) this.chooseFile(e.dataTransfer.files[0]);
    });
  }
}

const page = new Page();
page.load();

// The test hook: what the browser tests read of the page (tests/web). It changes nothing of a
// run unless asked.
window.kitTest = {
  page,
  ready: () => page.available !== null,
  // Runs a program with host options (for example ['--clock', '0']) and resolves with its exit
  // status.
  run: (name, options = []) => page.open(name, options),
  stop: () => page.stopRun(),
  // The canvas's pixels (R, G, B, A) of the next frame n (of the run in progress, if it has not
  // shown it yet, or of the next), before scaling; null when a run started later ends without
  // it.
  frame: (n) => page.test.frame(n),
  // The next program opened from the list or by the address runs with these host options.
  setOptions: (options) => { page.test.options = options; },
  // From now on (in the run in progress too) the machine reports the scan codes at port 60h
  // and the key events it takes, with its time then.
  traceKeys: (on) => {
    page.test.traceKeys = on;
    page.test.scanCodes = [];
    page.test.keyLog = [];
    if (page.control) page.control.set(slots.kTraceKeys, on ? 1 : 0);
  },
  scanCodes: () => page.test.scanCodes.slice(),
  keyLog: () => page.test.keyLog.slice(),
  // The next runs go flat out: the machine runs its bursts of one frame one after the other,
  // without waiting for animation frames, and takes no sound (for measuring its work).
  setFlatOut: (on) => { page.test.flatOut = on; },
  // From the start of the next run, the audio graph (the worklet or the ScriptProcessor) keeps
  // what it plays; soundRecorded() hands it over, and what it received: that and what still
  // waits in the sound ring.
  recordSound: () => { page.sound.recording = true; },
  soundRecorded: async () => {
    const r = await page.sound.takeRecorded();
    return { received: r.received.flatMap((c) => Array.from(c)),
             output: r.output.flatMap((c) => Array.from(c)) };
  },
  soundState: () => ({ state: page.sound.context && page.sound.context.state,
                       worklet: page.sound.worklet,
                       report: page.sound.ring && page.sound.ring.report() }),
  crossOriginIsolated: () => window.crossOriginIsolated,
  stats: () => page.run && { ...page.run.stats, frameTimes: page.run.stats.frameTimes.slice() },
  // The stats at the end of the first burst at or past machine time ms.
  statsAt: (ms) => page.test.statsAt(ms),
  // The inspector's panel open or closed (as its button does), and the first inspection the
  // page gets of frame n or a later one: {json, memory, picture}, the bytes in base64.
  setInspecting: (on) => page.setInspecting(on),
  inspection: (n) => page.test.inspection(n),
  // The key recordings the page offered: {file, text, keys}.
  keyScripts: () => page.test.keyScripts.slice(),
};
