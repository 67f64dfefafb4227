// The list of the programs and the page's address: a card for each program, #name opens that
// program in the player (a step of the browser's history), no name or an unknown one shows the
// list.
'use strict';

(() => {
  const kPageTitle = "ZEPHYRIA's five DOS programs";

  const $ = (id) => document.getElementById(id);

  class ProgramList {
    constructor(page) {
      this.page = page;
      this.shown = null;  // the name of the program in the player, null while the list shows
      // Back and Forward between two entries of the page fire both; route() does a thing once.
      window.addEventListener('hashchange', () => this.route());
      window.addEventListener('popstate', () => this.route());
      $('back').addEventListener('click', () => {
        // The list is a step of the history too: Back returns to the program.
        history.pushState(null, '', location.pathname + location.search);
        this.closePlayer();
      });
    }

    // The list: a card for each program; a click anywhere on a card opens its program.
    show() {
      const available = this.page.available;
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
        if (!available.has(program.name)) {
          button.disabled = true;
          item.classList.add('unavailable');
          about.textContent += ' (not in this build)';
        } else {
          item.addEventListener('click',
                                () => this.open(program.name, this.page.test.options || []));
        }
        list.append(item);
      }
    }

    programNamed(name) { return PROGRAMS.find((p) => p.name === name); }

    // The page follows its address: #name opens that program (unless it is open), no name or a
    // name the module has not shows the list. Called on load and at every change of the
    // address (a link, the address bar, Back and Forward).
    route() {
      const available = this.page.available;
      if (!available) return;
      let name = '';
      try { name = decodeURIComponent(location.hash.slice(1)); } catch (e) { /* not a name */ }
      if (available.has(name)) {
        if (this.shown !== name) this.open(name, this.page.test.options || []);
      } else if (this.shown !== null) {
        this.closePlayer();
      }
    }

    // Opens a program in the player and runs it; options are host options for the run (the
    // test hook's), before the program's own arguments. The address follows: #name, a step of
    // the browser's history.
    async open(name, options = []) {
      const page = this.page;
      const program = this.programNamed(name);
      if (!program) return null;
      this.shown = name;
      if (location.hash !== `#${name}`) location.hash = name;
      // The audio context is made at once, while the click or key that opened the program
      // still lets it play.
      const sound = page.sound.open().catch((error) => console.warn('no sound:', error));
      $('list').hidden = true;
      $('player').hidden = false;
      $('title').textContent = program.title;
      document.title = `${program.title} - ${kPageTitle}`;
      $('about').textContent = program.about;
      page.controls.showProgram(program);
      page.picture.fit();
      $('picture').focus();
      await page.player.stop();
      // The audio graph is made before the run, so that the sound is there from its start.
      await sound;
      // The visitor may have gone elsewhere meanwhile.
      if (this.shown !== name) return null;
      return page.player.start(program, options);
    }

    // Back to the list: the run stops.
    async closePlayer() {
      this.shown = null;
      $('player').hidden = true;
      $('list').hidden = false;
      document.title = kPageTitle;
      await this.page.player.stop();
    }
  }

  globalThis.KitProgramList = ProgramList;
})();
