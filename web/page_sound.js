// The page's sound: the run's sound ring (rings.js) played by an AudioWorklet, or by a
// ScriptProcessor where there is none, and the state of its clock that paces the machine.
'use strict';

(() => {
  const { kRateHz } = KitRings;
  // An audio graph that has read no sound for this long does not pace the machine.
  const kStalledMs = 250;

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

  globalThis.KitSound = Sound;
})();
