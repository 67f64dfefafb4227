// A run of one program in the machine's worker: the key events on their way to the machine, the
// run's sound ring, what the worker says of the run (frames, bursts, text, inspections, key
// scripts, its end), and at each animation frame the newest frame drawn and the machine ticked.
'use strict';

(() => {
  const { KeyRing, SampleRing, slots } = KitRings;
  const { kVisitorDir } = KitVisitorFile;

  const $ = (id) => document.getElementById(id);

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
          this.page.player.print(data.text, data.error);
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
          this.page.controls.keyScriptCame(data);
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

  globalThis.KitRun = Run;
})();
