// The page's machine: a Web Worker that runs one program at a time on the emulated PC of
// kit_module.js (host/web). A run holds the worker from its start to its end: between bursts
// it waits on the page's control block (rings.js) for the next animation frame's tick, takes the
// keys from the page's key ring and writes the sound into the sound ring; frames (their colours
// converted here), text and what the run did go to the page as messages, a frame's pixels
// transferred, not copied. Each run gets a fresh module (fresh memory), made ahead from the
// module compiled once.
'use strict';

importScripts('rings.js', 'kit_module.js');

const { Control, KeyRing, SampleRing, kRateHz, slots, keyKinds } = KitRings;

// The module's code and data, fetched and compiled once for every run.
let compiled = null;
let packaged = null;

function fetchOnce() {
  if (!compiled) {
    compiled = WebAssembly.compileStreaming(fetch('kit_module.wasm'));
    packaged = fetch('kit_module.data').then((response) => {
      if (!response.ok) throw new Error(`kit_module.data: ${response.status}`);
      return response.arrayBuffer();
    });
  }
  return Promise.all([compiled, packaged]);
}

// A module, made ahead of its run; the run that takes it gives it its calls (Module.kitPage).
async function makeModule() {
  const [code, data] = await fetchOnce();
  return createKitModule({
    print: (text) => postMessage({ kind: 'text', text: `${text}\n` }),
    printErr: (text) => postMessage({ kind: 'text', text: `${text}\n`, error: true }),
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(code, imports).then((instance) => done(instance, code));
      return {};
    },
    // Each module takes a copy: its file system keeps the bytes it is given.
    getPreloadedPackage: () => data.slice(0),
  });
}

let spare = null;

// The calls of one run's module (host/web/web_host.cpp's kit_page_* functions).
function runCalls(control, keys, sound) {
  let tick = control.get(slots.kTick);
  const flatOut = control.get(slots.kFlatOut) === 1;
  const trace = () => control.get(slots.kTraceKeys) === 1;
  const post = (kind, view, width, height, number) => {
    const rgba = view.slice();
    postMessage({ kind, rgba, width, height, number }, [rgba.buffer]);
  };
  return {
    canPresent: () => control.get(slots.kInFlight) === 0,
    present: (view, width, height, number) => {
      control.set(slots.kInFlight, 1);
      post('frame', view, width, height, number);
    },
    frameWanted: (number) => control.takeWantedFrame(number),
    capture: (view, width, height, number) => post('capture', view, width, height, number),
    audio: (samples) => sound.write(samples),
    // How much sound waits ahead of the loudspeaker, in ms: the samples written less those read
    // at the page's last tick and those played since (at the audio clock's rate while it plays);
    // -1 while the audio clock does not go, -2 while the page takes no sound (or runs flat out).
    audioQueuedMs: () => {
      const t = control.readTimes();
      if (flatOut || t.audioMode < 0) return flatOut ? -2 : t.audioMode;
      const sinceMs = Math.max(0, performance.timeOrigin + performance.now() - t.tickMs);
      const played = t.playedExtra + (sound.playing() ? sinceMs * kRateHz / 1000 : 0);
      const waiting = ((sound.written() - t.readAtTick) | 0) - played;
      return Math.max(0, waiting) * 1000 / kRateHz;
    },
    nextKey: (machineMs) => {
      const key = keys.shift();
      if (key && key.kind <= keyKinds.kReleaseAll && trace()) {
        postMessage({ kind: 'key', code: key.code, event: key.kind, machineMs });
      }
      return key;
    },
    // The page's inspector panel: open or not, and the inspection of a frame it showed (the
    // JSON's text, the video memory as the VGA keeps it, and as the display fetches it).
    inspecting: () => control.get(slots.kInspect) === 1,
    inspection: (json, memory, picture) => postMessage(
        { kind: 'inspection', json, memory, picture }, [json.buffer, memory.buffer, picture.buffer]),
    // A key recording that stopped: its script's file name, its text and its keys.
    keyScript: (file, text, keys) => postMessage({ kind: 'keyScript', file, text, keys },
                                                 [text.buffer]),
    stopRequested: () => control.get(slots.kStop) === 1,
    text: (text) => postMessage({ kind: 'text', text }),
    traceKeys: trace,
    flatOut: () => flatOut,
    scanCodes: (bytes) => postMessage({ kind: 'scanCodes', bytes }, [bytes.buffer]),
    burst: (machineMs, frames, busyMs, presentMs, cut, audioResyncs) => postMessage(
        { kind: 'burst', machineMs, frames, busyMs, presentMs, cut, audioResyncs }),
    // The next animation frame's time on this worker's clock.
    nextFrame: () => {
      if (flatOut || control.get(slots.kStop) === 1) return performance.now();
      tick = control.waitTick(tick);
      return control.readTimes().displayMs - performance.timeOrigin;
    },
  };
}

// A run: the program, its command line (one word a line), the visitor's file (or null), and the
// page's shared memory. The worker is the run's until it ends.
async function run(message) {
  const module = await (spare || makeModule());
  spare = null;
  const control = new Control(message.control);
  module.kitPage = runCalls(control, new KeyRing(message.keys), new SampleRing(message.sound));
  // /files is the DOS current directory, where SKIMMER's text is packed; the visitor's file goes
  // into a folder of its own.
  try { module.FS.mkdir('/files'); } catch (e) { /* packed there already */ }
  if (message.file) {
    module.FS.mkdir(message.file.dir);
    module.FS.writeFile(`${message.file.dir}/${message.file.name}`, message.file.bytes);
  }
  try {
    const status = module.ccall('kit_run', 'number', ['string', 'string'],
                                [message.name, message.commandLine]);
    postMessage({ kind: 'ended', status });
  } catch (error) {
    postMessage({ kind: 'ended', error: String(error) });
  }
  spare = makeModule();
}

onmessage = (e) => {
  if (e.data.kind !== 'run') return;
  run(e.data).catch((error) => postMessage({ kind: 'ended', error: String(error) }));
};

// The first module says which programs it has.
spare = makeModule();
spare.then((module) => {
  postMessage({ kind: 'ready', programs: module.ccall('kit_programs', 'string', [], []) });
}, (error) => postMessage({ kind: 'failed', error: String(error) }));
