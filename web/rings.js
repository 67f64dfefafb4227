// The shared memory between the page, its machine worker (machine_worker.js) and its audio
// worklet: the page's control block (its animation frames' ticks, the stop, the test hook's
// wishes), the ring of key events from the page to the machine, and the ring of sound from the
// machine to the loudspeaker. The page loads this file as a script, the worker with
// importScripts, and the audio worklet as a module, where it also registers the processor that
// plays the sound ring.
'use strict';

(() => {
  const kRateHz = 48000;
  // The loudspeaker starts playing (and starts again after running dry) once this much sound
  // waits.
  const kPrimeSamples = 1024;

  // The page's control block: 32-bit slots, then times (64-bit floats). The page ticks kTick at
  // each animation frame and wakes the worker waiting on it; the times of a tick are written
  // between two steps of kTimesSeq (odd while they are written), so that a reader never takes
  // half of one tick's times and half of another's.
  const kTick = 0;
  const kStop = 1;        // the page asks the run to end
  const kTraceKeys = 2;   // the test hook asks for the scan codes at port 60h
  const kFlatOut = 3;     // the test hook asks for bursts of one frame without waiting
  const kAudioMode = 4;   // -2: the page takes no sound; -1: its audio clock does not pace; 0: it does
  const kInFlight = 5;    // a frame posted to the page that it has not taken yet
  const kTimesSeq = 6;
  const kReadAtTick = 7;  // the sound ring's samples read at the tick (its 32-bit count)
  const kWantedCount = 8; // how many frames the test hook wants
  const kWanted = 9;      // their numbers (0: none), in kWantedSlots slots
  const kWantedSlots = 32;
  const kInspect = kWanted + kWantedSlots;  // the page's inspector panel is open
  const kTimesOffset = 256;
  const kDisplayMs = 0;   // the tick's animation frame, ms since the time origin of the epoch
  const kTickMs = 1;      // when the page ticked, ms since the epoch
  const kPlayedExtra = 2; // samples played since the last read, estimated at the tick
  const kControlBytes = kTimesOffset + 8 * 4;

  class Control {
    constructor(buffer = new SharedArrayBuffer(kControlBytes)) {
      this.buffer = buffer;
      this.slots = new Int32Array(buffer, 0, kTimesOffset / 4);
      this.times = new Float64Array(buffer, kTimesOffset, 4);
    }

    get(slot) { return Atomics.load(this.slots, slot); }
    set(slot, value) { Atomics.store(this.slots, slot, value); }

    // The page: a tick, with the animation frame's time and the sound's state then.
    tick(displayMs, tickMs, audioMode, readAtTick, playedExtra) {
      Atomics.add(this.slots, kTimesSeq, 1);
      this.times[kDisplayMs] = displayMs;
      this.times[kTickMs] = tickMs;
      this.times[kPlayedExtra] = playedExtra;
      this.set(kReadAtTick, readAtTick);
      this.set(kAudioMode, audioMode);
      Atomics.add(this.slots, kTimesSeq, 1);
      this.wake();
    }

    // Wakes the worker where it waits for the next tick.
    wake() {
      Atomics.add(this.slots, kTick, 1);
      Atomics.notify(this.slots, kTick);
    }

    // The worker: the times of the latest tick.
    readTimes() {
      for (;;) {
        const before = this.get(kTimesSeq);
        const taken = { displayMs: this.times[kDisplayMs], tickMs: this.times[kTickMs],
                        playedExtra: this.times[kPlayedExtra], readAtTick: this.get(kReadAtTick),
                        audioMode: this.get(kAudioMode) };
        if (before % 2 === 0 && this.get(kTimesSeq) === before) return taken;
      }
    }

    // The worker: waits until the tick moves on from `seen`; returns the tick then.
    waitTick(seen) {
      for (;;) {
        const now = this.get(kTick);
        if (now !== seen) return now;
        Atomics.wait(this.slots, kTick, seen);
      }
    }

    // The test hook's frames: the page adds and removes them, the worker takes one it shows.
    wantFrame(n) {
      for (let i = 0; i < kWantedSlots; ++i) {
        if (Atomics.compareExchange(this.slots, kWanted + i, 0, n) === 0) {
          Atomics.add(this.slots, kWantedCount, 1);
          return true;
        }
      }
      return false;
    }

    unwantFrame(n) {
      for (let i = 0; i < kWantedSlots; ++i) {
        if (Atomics.compareExchange(this.slots, kWanted + i, n, 0) === n) {
          Atomics.sub(this.slots, kWantedCount, 1);
        }
      }
    }

    // Asked at every frame: at once when no frame is wanted.
    takeWantedFrame(n) {
      if (Atomics.load(this.slots, kWantedCount) === 0) return false;
      for (let i = 0; i < kWantedSlots; ++i) {
        if (this.slots[kWanted + i] === n &&
            Atomics.compareExchange(this.slots, kWanted + i, n, 0) === n) {
          Atomics.sub(this.slots, kWantedCount, 1);
          return true;
        }
      }
      return false;
    }
  }

  // The key events from the page to the machine: slots of a kind (1 down, 2 up, 3 release every
  // key; 4 start a key recording, whose file name the code is; 5 stop it), a length and the
  // KeyboardEvent.code's characters (ASCII). The page writes, the worker reads; each side moves
  // only its own count.
  const kKeySlots = 256;
  const kKeySlotBytes = 32;
  const kKeyHeaderBytes = 8;

  class KeyRing {
    constructor(buffer = new SharedArrayBuffer(kKeyHeaderBytes + kKeySlots * kKeySlotBytes)) {
      this.buffer = buffer;
      this.counts = new Int32Array(buffer, 0, 2);  // written, read
      this.bytes = new Uint8Array(buffer, kKeyHeaderBytes);
    }

    // False when the ring is full (the page keeps the event for later).
    push(code, kind) {
      const written = Atomics.load(this.counts, 0);
      if (written - Atomics.load(this.counts, 1) >= kKeySlots) return false;
      const at = (written % kKeySlots) * kKeySlotBytes;
      const length = Math.min(code.length, kKeySlotBytes - 2);
      this.bytes[at] = kind;
      this.bytes[at + 1] = length;
      for (let i = 0; i < length; ++i) this.bytes[at + 2 + i] = code.charCodeAt(i) & 0x7f;
      Atomics.store(this.counts, 0, written + 1);
      return true;
    }

    // The next event, or null.
    shift() {
      const read = Atomics.load(this.counts, 1);
      if (read === Atomics.load(this.counts, 0)) return null;
      const at = (read % kKeySlots) * kKeySlotBytes;
      const kind = this.bytes[at];
      const code = String.fromCharCode(...this.bytes.subarray(at + 2, at + 2 + this.bytes[at + 1]));
      Atomics.store(this.counts, 1, read + 1);
      return { code, kind };
    }
  }

  // The sound from the machine's mixer to the loudspeaker: 16-bit samples at kRateHz. The
  // worker writes; the reader (the audio worklet, or the page's ScriptProcessor) plays them in
  // order and says how far it is, whether it plays, how often it ran dry, and the time of its
  // audio clock when it last read. The counts are 32-bit and wrap; only their differences count.
  const kSampleSlots = 1 << 16;  // 1.37 s
  const kWritten = 0;
  const kRead = 1;
  const kUnderruns = 2;
  const kPlaying = 3;
  const kReads = 4;              // how many times the reader has read
  const kSampleHeaderBytes = 64;

  class SampleRing {
    constructor(buffer = new SharedArrayBuffer(kSampleHeaderBytes + 2 * kSampleSlots)) {
      this.buffer = buffer;
      this.counts = new Int32Array(buffer, 0, 8);
      this.clock = new Float64Array(buffer, 32, 1);  // the reader's audio clock (s) at its read
      this.samples = new Int16Array(buffer, kSampleHeaderBytes, kSampleSlots);
      this.recorded = null;  // while recording (the test hook's): what was played, in chunks
    }

    get(slot) { return Atomics.load(this.counts, slot); }
    written() { return this.get(kWritten); }
    playing() { return this.get(kPlaying) === 1; }
    waiting() { return (this.get(kWritten) - this.get(kRead)) | 0; }

    // The worker: as many of the samples as there is room for; returns how many.
    write(samples) {
      const written = this.get(kWritten);
      const count = Math.min(samples.length, kSampleSlots - this.waiting());
      const at = written & (kSampleSlots - 1);
      const first = Math.min(count, kSampleSlots - at);
      this.samples.set(samples.subarray(0, first), at);
      this.samples.set(samples.subarray(first, count), 0);
      Atomics.store(this.counts, kWritten, (written + count) | 0);
      return count;
    }

    // The reader: fills `out` (floats, -1 to 1) from the ring, silence where there is nothing
    // (and waits for kPrimeSamples again after running dry); `clockS` is its audio clock now.
    play(out, clockS) {
      let waiting = this.waiting();
      let playing = this.get(kPlaying) === 1;
      if (!playing && waiting >= kPrimeSamples) playing = true;
      let i = 0;
      if (playing) {
        const read = this.get(kRead);
        const count = Math.min(out.length, waiting);
        for (; i < count; ++i) out[i] = this.samples[(read + i) & (kSampleSlots - 1)] / 32768;
        if (this.recorded) this.recorded.push(this.copy(read, count));
        Atomics.store(this.counts, kRead, (read + count) | 0);
        waiting -= count;
        if (i < out.length) {
          playing = false;
          Atomics.add(this.counts, kUnderruns, 1);
        }
      }
      out.fill(0, i);
      this.clock[0] = clockS;
      Atomics.store(this.counts, kPlaying, playing ? 1 : 0);
      Atomics.add(this.counts, kReads, 1);
    }

    copy(from, count) {
      const chunk = new Int16Array(count);
      for (let i = 0; i < count; ++i) chunk[i] = this.samples[(from + i) & (kSampleSlots - 1)];
      return chunk;
    }

    // The test hook's: from now on the reader keeps what it plays.
    record() { this.recorded = []; }

    // What the reader played since record(), and what it received: that and what still waits.
    takeRecorded() {
      if (!this.recorded) return null;
      const waiting = this.copy(this.get(kRead), this.waiting());
      return { output: this.recorded.slice(), received: [...this.recorded, waiting] };
    }

    report() {
      return { played: this.get(kRead), underruns: this.get(kUnderruns),
               playing: this.get(kPlaying) === 1, reads: this.get(kReads), time: this.clock[0],
               written: this.get(kWritten) };
    }
  }

  const rings = {
    kRateHz, kPrimeSamples, Control, KeyRing, SampleRing,
    slots: { kTick, kStop, kTraceKeys, kFlatOut, kAudioMode, kInFlight, kInspect },
    keyKinds: { kDown: 1, kUp: 2, kReleaseAll: 3, kStartRecording: 4, kStopRecording: 5 },
  };
  globalThis.KitRings = rings;

  // In the audio worklet: the processor that plays the ring the page hands it (a new one for each
  // run), and keeps what it plays while the page's test hook asks it to.
  if (typeof registerProcessor === 'function') {
    class KitSound extends AudioWorkletProcessor {
      constructor() {
        super();
        this.ring = null;
        this.port.onmessage = (e) => {
          const d = e.data;
          if (d.ring) {
            this.ring = new SampleRing(d.ring);
            if (d.record) this.ring.record();
          } else if (d.take) {
            this.port.postMessage({ recorded: this.ring && this.ring.takeRecorded() });
          }
        };
      }

      process(inputs, outputs) {
        const out = outputs[0][0];
        if (this.ring) this.ring.play(out, currentTime); else out.fill(0);
        return true;
      }
    }
    registerProcessor('kit-sound', KitSound);
  }
})();
