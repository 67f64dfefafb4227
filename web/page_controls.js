// The player's controls: the keyboard's keys and the on-screen keys into the run, the list of
// the program's keys, the buttons under the screen (fullscreen, screenshot, key recording, the
// inspector's panel) and the visitor's file for SKIMMER (picked or dropped).
'use strict';

(() => {
  const { slots, keyKinds } = KitRings;
  const { kMaxFileBytes, dosName, withDosLineEnds } = KitVisitorFile;

  const $ = (id) => document.getElementById(id);

  // The on-screen keys' caps.
  const kTouchLabels = { ArrowUp: '\u2191', ArrowDown: '\u2193', Space: 'Space', Enter: 'Enter',
                         Escape: 'Esc' };

  function timeStamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
        `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }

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

  // The list of a program's keys: the keys as caps (or the phrase that says which), then what
  // they do.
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

  // The on-screen keys of a touch screen, under the picture: a key is down while a finger (or
  // the mouse) holds it, as a key of the keyboard. They show on a device with a coarse pointer,
  // or once the page is touched.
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

  class Controls {
    // page: the page's parts (the run in progress, the picture, the sound, the inspector, the
    // player, the list); chooseFile(file) is called with the visitor's file once it is read.
    constructor(page) {
      this.page = page;
      this.touchKeys = new TouchKeys($('touch-keys'), (code, down) => this.sendKey(code, down));
      this.keyRecording = null;   // {file, run} while the keys are recorded
      this.recordings = new Map(); // how many key recordings of each program the page has made
      this.keyScriptUrl = null;
      this.listen();
    }

    // The controls of a program opened in the player.
    showProgram(program) {
      showKeys($('keys'), program);
      this.touchKeys.show(program);
      const run = this.page.run;
      if (run && run.program !== program) {
        $('key-script').hidden = true;
        $('key-recording').hidden = true;
      }
      $('file-choice').hidden = !program.file;
      if (program.file && !this.page.visitorFile) {
        $('file-name').textContent = `Listing ${program.file}, the page's own text.`;
      }
    }

    // The inspector's panel under the screen: while it is open the machine makes an inspection
    // of each frame the page shows (from the next burst on), and the panel draws the newest.
    setInspecting(on) {
      const panel = $('inspector');
      panel.hidden = !on;
      $('inspect').setAttribute('aria-pressed', String(on));
      if (this.page.control) this.page.control.set(slots.kInspect, on ? 1 : 0);
      if (!on) this.page.inspector.clear();
    }

    // "Record keys": the keys that reach the emulated keyboard, from the program's start, as a
    // key script (the same text as --record-keys writes), until "Stop recording" or the run's
    // end; then the page offers it as a download, <program>-NNN.keys.
    toggleKeyRecording() {
      const run = this.page.run;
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
      this.page.test.keyScripts.push({ file, text: script, keys });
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
      const run = this.page.run;
      const recording = this.keyRecording && this.keyRecording.run === run && !run.ended;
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
          ? `Recording the keys into ${this.keyRecording.file}: every key the program gets, ` +
            'from its start, at its machine time.'
          : done;
    }

    screenshot() {
      const frame = this.page.picture.frame;
      const run = this.page.run;
      if (!frame.width || !run) return;
      frame.toBlob((blob) => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = `${run.program.name}-${timeStamp()}.png`;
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
      this.page.visitorFile = { name, bytes };
      const program = PROGRAMS.find((p) => p.file);
      this.page.list.open(program.name, this.page.test.options || []);
    }

    // A key event for the machine while a program runs (KeyboardEvent.code); false when none
    // runs.
    sendKey(code, down) {
      const run = this.page.run;
      if (!run || run.ended || $('player').hidden) return false;
      run.sendKey(code, down ? 1 : 2);
      return true;
    }

    // Keys go to the machine while a program runs, by position (KeyboardEvent.code); the
    // browser's own repeat is dropped (the emulated keyboard repeats). A few keys stay with the
    // browser: F5 (reload), F11 (fullscreen), F12 (developer tools).
    onKey(event) {
      this.page.sound.resume();
      const run = this.page.run;
      if (!run || run.ended || $('player').hidden) return;
      if (['F5', 'F11', 'F12'].includes(event.code) || event.metaKey) return;
      event.preventDefault();
      if (event.repeat) return;
      this.sendKey(event.code, event.type === 'keydown');
    }

    releaseAll() {
      const run = this.page.run;
      if (run && !run.ended) run.sendKey('', 3);
    }

    listen() {
      window.addEventListener('keydown', (e) => this.onKey(e));
      window.addEventListener('keyup', (e) => this.onKey(e));
      window.addEventListener('blur', () => this.releaseAll());
      document.addEventListener('visibilitychange', () => this.releaseAll());
      // A touch lets the page play sound when it ends, a mouse button when it goes down.
      window.addEventListener('pointerdown', () => this.page.sound.resume());
      window.addEventListener('pointerup', () => this.page.sound.resume());
      $('fullscreen').addEventListener('click', () => {
        const screen = $('screen');
        if (document.fullscreenElement) document.exitFullscreen();
        else {
          screen.requestFullscreen().catch(
              (e) => this.page.player.status(`No fullscreen: ${e.message}`));
        }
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
        const run = this.page.run;
        const program = run && run.program;
        if (program && program.file && e.dataTransfer) this.chooseFile(e.dataTransfer.files[0]);
      });
    }
  }

  globalThis.KitControls = Controls;
})();
