// The player's runs, one at a time: a run started with the program's arguments (the visitor's
// file for SKIMMER), stopped before the next, started again by "Again", and the status line and
// the console of text under the screen.
'use strict';

(() => {
  const { kVisitorDir } = KitVisitorFile;

  const $ = (id) => document.getElementById(id);

  class Player {
    constructor(page) {
      this.page = page;
      this.run = null;
      this.lastOptions = null;
      $('again').addEventListener('click', async () => {
        if (!this.run) return;
        const program = this.run.program;
        await this.stop();
        this.start(program, this.lastOptions || []);
      });
    }

    // Runs the program with host options (before its own arguments); resolves with its exit
    // status (-1 when the machine failed).
    async start(program, options) {
      const page = this.page;
      $('console').textContent = '';
      const args = [];
      if (program.file) {
        args.push(page.visitorFile ? `${kVisitorDir}/${page.visitorFile.name}` : program.file);
      }
      const run = new KitRun(page, program, [...options, '--', ...args]);
      this.run = run;
      page.inspector.clear();
      page.controls.showKeyRecording();
      this.lastOptions = options;
      this.status(`${program.title} is running.`);
      let status;
      try {
        status = await run.start(page.machine.worker, page.control);
        this.status(`${program.title} ended (exit code ${status}).`);
      } catch (error) {
        status = -1;
        this.status(`${program.title} stopped: ${error.message}`);
        console.error(error);
      }
      run.ended = true;
      page.test.runEnded(run.number);
      return status;
    }

    // Ends the run in progress, if any; resolves once it has ended.
    async stop() {
      const run = this.run;
      if (!run || run.ended) return;
      run.requestStop(this.page.control);
      await run.done.catch(() => {});
    }

    // What the worker says: of the run in progress, or text with none running.
    onMessage(data) {
      if (this.run && !this.run.ended) this.run.onMessage(data);
      else if (data.kind === 'text') this.print(data.text, data.error);
    }

    // The worker failed: the run in progress ends with the error.
    onFailure(message) {
      if (this.run && !this.run.ended) this.run.onMessage({ kind: 'ended', error: message });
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
  }

  globalThis.KitPlayer = Player;
})();
