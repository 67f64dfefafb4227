// What the page's test hook asks of a run and keeps of it (window.kitTest, which install() sets):
// frames to keep, the scan codes and key events, stats and inspections at given moments, the
// key recordings offered. It changes nothing of a run unless asked.
'use strict';

(() => {
  const { slots } = KitRings;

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

  // The test hook on the page: what the browser tests read of the page (tests/web), as
  // window.kitTest.
  function install(page) {
    window.kitTest = {
      page,
      ready: () => page.available !== null,
      // Runs a program with host options (for example ['--clock', '0']) and resolves with its exit
      // status.
      run: (name, options = []) => page.list.open(name, options),
      stop: () => page.player.stop(),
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
      setInspecting: (on) => page.controls.setInspecting(on),
      inspection: (n) => page.test.inspection(n),
      // The key recordings the page offered: {file, text, keys}.
      keyScripts: () => page.test.keyScripts.slice(),
    };
  }

  globalThis.KitTestHook = { TestHook, install };
})();
