// The page: lists the programs and runs one at a time on the emulated PC of kit_module.js, its
// picture in the canvas, its sound in the audio graph and the keyboard's keys in the machine.
// Each run gets a fresh module (fresh memory); the C++ side of every call is host/web.
//
// The page's parts, one job each, each in a script of its own that index.html loads before
// this one: the picture (page_picture.js), the sound (page_sound.js), the machine's worker and
// its shared control block (page_machine.js), the visitor's file (page_visitor_file.js), a run
// (page_run.js), the player's runs, status and console (page_player.js), the controls and keys
// (page_controls.js), the list of the programs and the address (page_list.js) and the test hook
// (page_test_hook.js). Page holds them and gives each the others it needs.
//
// The programs of the page, PROGRAMS, come from programs.js, which the build makes from each
// program's description (programs/<name>/program.txt): name as the build knows it, title, what
// it is, the keys it reads (the keys as caps, ["Up", "Shift+H"], or the words that say which,
// "any key", then what they do), the on-screen keys of a touch screen (KeyboardEvent.code names)
// and, for a program that lists a text file, `file`, a CR LF text packed with the page.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);

  class Page {
    constructor() {
      this.picture = new KitPicture($('picture'));
      this.sound = new KitSound();
      this.player = new KitPlayer(this);
      this.machine = new KitMachine((data) => this.player.onMessage(data),
                                    (message) => this.player.onFailure(message));
      this.control = this.machine.control;  // null where the page is not isolated
      this.test = new KitTestHook.TestHook(this.control);
      this.inspector = new KitInspector($('inspector'));
      this.controls = new KitControls(this);
      this.list = new KitProgramList(this);
      this.available = null;   // the programs the module has
      this.visitorFile = null; // {name, bytes} of the file the visitor picked or dropped
    }

    // The run in the player (the one in progress, or the last), null before the first.
    get run() { return this.player.run; }

    // A key event for the machine while a program runs (KeyboardEvent.code); false when none
    // runs.
    sendKey(code, down) { return this.controls.sendKey(code, down); }

    // Loads the machine, then shows the list, or the program the address names.
    async load() {
      const loading = $('loading');
      const programs = await this.machine.load(loading);
      if (programs === null) return;
      this.available = new Set(programs.split(' '));
      this.list.show();
      loading.hidden = true;
      this.list.route();
    }
  }

  const page = new Page();
  page.load();
  KitTestHook.install(page);
})();
