// The page's inspector panel: what the frame on the screen did, drawn from the inspection that
// the machine's worker made of it (host/web/page_watch.cpp: the JSON of `--inspect`, whose
// layout docs/running.md gives, with the video memory beside it as bytes, as the VGA keeps it
// and as the display fetches it). As the window's panel: the frame and its time budget, then a
// tab each for the palette with the entries the frame wrote, the video registers with those it
// changed, its scan lines with the writes that landed on each, the video memory, and its sound.
// It draws what it is given and nothing else; the machine makes inspections only while the
// panel is open.
'use strict';

(() => {
  const kTabs = [['palette', 'Palette'], ['registers', 'Registers'], ['lines', 'Scan lines'],
                 ['memory', 'Memory'], ['sound', 'Sound']];
  const kPlaneBytes = 0x10000;
  const kPitInputHz = 1193182;
  // A list of writes shows this many rows at a time, each this tall.
  const kListRows = 22;
  const kRowPx = 16;
  // A palette swatch's cell, in the canvas's pixels.
  const kCellPx = 20;

  // A 6-bit DAC value as the display shows it in 8 bits.
  const intensity = (c) => Math.floor((c * 255 + 31) / 63);
  const cssColour = ([r, g, b]) => `rgb(${intensity(r)},${intensity(g)},${intensity(b)})`;
  const ms = (ns) => (ns / 1e6).toFixed(2);
  const hex = (v, digits = 2) => `${v.toString(16).toUpperCase().padStart(digits, '0')}h`;

  function element(tag, props = {}, ...children) {
    const e = document.createElement(tag);
    Object.assign(e, props);
    e.append(...children);
    return e;
  }

  // The panel is drawn again at every frame: an element's text or markup is written only where
  // it changed, so that the page lays out only what did.
  function setText(e, text) {
    if (e.textContent !== text) e.textContent = text;
  }
  const markup = new WeakMap();
  function setHtml(e, html) {
    if (markup.get(e) === html) return;
    markup.set(e, html);
    e.innerHTML = html;
  }
  // (The values written are kept: a browser gives a style back in a form of its own.)
  const styles = new WeakMap();
  function setStyle(e, property, value) {
    if (!styles.has(e)) styles.set(e, {});
    const kept = styles.get(e);
    if (kept[property] === value) return;
    kept[property] = value;
    e.style[property] = value;
  }
  function setHidden(e, hidden) {
    if (e.hidden !== hidden) e.hidden = hidden;
  }

  // A table's body kept from one frame to the next: rows of [cells, changed], a cell a text or a
  // colour swatch ({ colour }); each cell is written only where it changed.
  function updateRows(body, rows) {
    while (body.rows.length > rows.length) body.deleteRow(-1);
    rows.forEach(([cells, changed], r) => {
      const tr = body.rows[r] || body.insertRow();
      if (tr.classList.contains('changed') !== changed) tr.classList.toggle('changed', changed);
      cells.forEach((cell, c) => {
        const td = tr.cells[c] || tr.insertCell();
        if (typeof cell === 'object') {
          const swatch = td.firstChild || td.appendChild(element('span', { className: 'colour' }));
          setStyle(swatch, 'backgroundColor', cell.colour);
        } else {
          setText(td, String(cell));
        }
      });
    });
  }

  function table(columns, widths = null) {
    const head = element('thead', {}, element('tr', {}, ...columns.map(
        (title) => element('th', { textContent: title }))));
    const cols = widths ? [element('colgroup', {}, ...widths.map(
        (w) => { const col = element('col'); col.style.width = `${w}ch`; return col; }))] : [];
    const body = element('tbody');
    return { table: element('table', {}, ...cols, head, body), head, body, cols };
  }

  // A frame's writes, which may be thousands: the rows are made only for the part scrolled into
  // view, as the window's panel clips its lists.
  class RowList {
    constructor(columns, widths) {
      this.rows = [];
      this.top = 0;
      const header = table(columns, widths);
      const rows = table(columns, widths);
      rows.head.remove();
      this.body = rows.body;
      this.table = rows.table;
      this.sizer = element('div', { className: 'sizer' }, this.table);
      this.box = element('div', { className: 'rowlist' }, this.sizer);
      this.box.addEventListener('scroll', () => { this.top = this.box.scrollTop; this.draw(); });
      this.note = element('p');
      this.element = element('div', { className: 'writes' }, header.table, this.box, this.note);
    }

    show(rows, note = '') {
      this.rows = rows;
      setText(this.note, note);
      setHidden(this.note, !note);
      setStyle(this.sizer, 'height', `${rows.length * kRowPx}px`);
      setStyle(this.box, 'height', `${Math.min(rows.length, kListRows) * kRowPx}px`);
      this.draw();
    }

    draw() {
      const first = Math.max(0, Math.min(Math.floor(this.top / kRowPx),
                                         this.rows.length - kListRows));
      setStyle(this.table, 'transform', `translateY(${first * kRowPx}px)`);
      updateRows(this.body, this.rows.slice(first, first + kListRows + 1));
    }
  }

  // The palette's colours as the display shows them, through the pel mask: R, G, B, A bytes of
  // each of the 256 indices.
  function colours(json) {
    const out = new Uint8Array(256 * 4);
    const { entries, pel_mask: mask } = json.palette;
    for (let i = 0; i < 256; ++i) {
      const e = entries[i & mask];
      out.set([intensity(e[0]), intensity(e[1]), intensity(e[2]), 255], i * 4);
    }
    return out;
  }

  // DAC indices into a canvas of their colours.
  function paint(canvas, indices, width, height, palette) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    const out = new Uint32Array(image.data.buffer);
    const words = new Uint32Array(palette.buffer);
    for (let i = 0; i < width * height; ++i) out[i] = words[indices[i]];
    context.putImageData(image, 0, 0);
    return context;
  }

  class InspectorPanel {
    constructor(root) {
      this.root = root;
      this.waiting = null;  // the newest inspection the worker sent, not drawn yet
      this.shown = null;    // {json, memory, picture} drawn last
      this.tab = 'palette';
      this.planes = false;  // the memory plane by plane (or as the display fetches it)
      this.openUnits = new Set(['crtc']);
      this.build();
    }

    get open() { return !this.root.hidden; }

    // The worker's inspection of a frame it posted; decoded when it is drawn.
    take(message) { this.waiting = message; }

    // At each animation frame: the newest inspection, if one came.
    draw() {
      if (!this.waiting || !this.open) return;
      const { json, memory, picture } = this.waiting;
      this.waiting = null;
      this.shown = { json: JSON.parse(new TextDecoder().decode(json)), memory, picture };
      this.render();
    }

    // A new run: nothing shown until its first inspection.
    clear() {
      this.waiting = null;
      this.shown = null;
      this.render();
    }

    build() {
      this.root.textContent = '';
      this.head = element('p', { className: 'frame' });
      this.bar = element('div', { className: 'fill' });
      this.longestMark = element('div', { className: 'longest' });
      this.barText = element('span');
      this.budget = element('div', { className: 'budget' }, this.bar, this.longestMark,
                            this.barText);
      this.longest = element('p', { className: 'hint' });
      this.tabs = element('div', { className: 'tabs' });
      this.tabs.setAttribute('role', 'tablist');
      this.views = {};
      for (const [key, title] of kTabs) {
        const button = element('button', { type: 'button', textContent: title });
        button.dataset.tab = key;
        button.setAttribute('role', 'tab');
        button.addEventListener('click', () => { this.tab = key; this.render(); });
        this.tabs.append(button);
        this.views[key] = element('div', { className: `view ${key}` });
        this.views[key].dataset.view = key;
      }
      this.buildPalette();
      this.buildRegisters();
      this.buildLines();
      this.buildMemory();
      this.buildSound();
      this.root.append(this.head, this.budget, this.longest, this.tabs,
                       ...Object.values(this.views));
      this.render();
    }

    // The 256 swatches, 16 a row, in a canvas: an entry the frame wrote framed in white and
    // black (which shows on any colour), one a write changed with a dot as well.
    buildPalette() {
      this.swatches = element('canvas', { className: 'swatches', width: 16 * kCellPx,
                                          height: 16 * kCellPx });
      this.swatchesDrawn = '';
      this.swatches.addEventListener('mousemove', (e) => this.describeEntry(e));
      this.paletteText = element('div');
      this.paletteWrites = new RowList(['line', 'entry', 'red green blue', 'colour'],
                                       [6, 6, 15, 8]);
      this.views.palette.append(this.swatches, element('div', {}, this.paletteText,
                                                       this.paletteWrites.element));
    }

    // The fields' table, and a table of each unit's registers under its title, made with the
    // first inspection (its units).
    buildRegisters() {
      this.fields = table(['field', 'value', 'at the start']);
      this.displayStart = element('p');
      this.unitBox = element('div');
      this.unitBodies = null;
      this.views.registers.append(element('div', {}, this.fields.table, this.displayStart),
                                  this.unitBox);
    }

    buildLines() {
      this.linesText = element('div');
      this.strip = element('canvas', { className: 'strip', width: 160 });
      this.strip.addEventListener('mousemove', (e) => this.describeLine(e));
      this.lineWrites = new RowList(['line', 'us', 'write', 'value'], [6, 9, 26, 10]);
      this.views.lines.append(this.linesText, element('div', { className: 'side' }, this.strip,
                                                      this.lineWrites.element));
    }

    buildMemory() {
      const choice = (planes, text) => {
        const input = element('input', { type: 'radio', name: 'memory-view', checked: !planes });
        input.addEventListener('change', () => { this.planes = planes; this.render(); });
        return element('label', {}, input, ` ${text}`);
      };
      this.memoryChoice = element('p', {}, choice(false, 'as the display fetches it'), ' ',
                                  choice(true, 'plane by plane'));
      this.memoryText = element('div');
      this.memoryPicture = element('canvas', { className: 'memory-picture' });
      this.planeCanvases = [0, 1, 2, 3].map(() => element('canvas', { width: 256, height: 256 }));
      this.planeBox = element('div', { className: 'planes' },
                              ...this.planeCanvases.map((c, p) => element(
                                  'figure', {}, element('figcaption', { textContent: `plane ${p}` }),
                                  c)));
      this.views.memory.append(this.memoryChoice, this.memoryText, this.memoryPicture,
                               this.planeBox);
    }

    buildSound() {
      this.soundHead = element('p');
      this.wave = element('canvas', { className: 'wave', width: 480, height: 110 });
      this.soundText = element('div');
      this.interrupts = table(['IRQ', 'this frame', 'a second']);
      this.views.sound.append(this.soundHead, this.wave, this.soundText, this.interrupts.table);
    }

    render() {
      for (const button of this.tabs.children) {
        const selected = String(button.dataset.tab === this.tab);
        if (button.getAttribute('aria-selected') !== selected) {
          button.setAttribute('aria-selected', selected);
        }
      }
      const shown = this.shown;
      for (const [key, view] of Object.entries(this.views)) setHidden(view, !shown || key !== this.tab);
      for (const e of [this.budget, this.tabs, this.longest]) setHidden(e, !shown);
      if (!shown) {
        setText(this.head, 'The inspector shows the next frame the machine finishes.');
        return;
      }
      const f = shown.json;
      this.renderHead(f);
      if (this.tab === 'palette') this.renderPalette(f);
      else if (this.tab === 'registers') this.renderRegisters(f);
      else if (this.tab === 'lines') this.renderLines(f);
      else if (this.tab === 'memory') this.renderMemory(f, shown);
      else this.renderSound(f);
    }

    renderHead(f) {
      const length = Math.max(f.budget.length_ns, 1);
      let text = `Frame ${f.frame.number} at ${(f.frame.end_ns / 1e9).toFixed(3)} s: ` +
          `${f.frame.width} x ${f.frame.height}, ${(1e9 / length).toFixed(2)} Hz`;
      if (f.frame.resyncing) text += '; shown black: the timing changed, the monitor resyncs';
      if (!f.frame.whole) text += '; watched from the middle of the frame';
      setText(this.head, text);
      const b = f.budget;
      setStyle(this.bar, 'width', `${(Math.min(100, 100 * b.work_ns / length)).toFixed(1)}%`);
      setStyle(this.longestMark, 'left', `${(Math.min(
          100, 100 * b.longest_work_ns / Math.max(b.longest_length_ns, 1))).toFixed(1)}%`);
      setText(this.barText, b.waited
          ? `to its retrace wait: ${ms(b.work_ns)} of ${ms(b.length_ns)} ms`
          : `no retrace wait: all ${ms(b.length_ns)} ms`);
      setText(this.longest,
              `longest in the last second: ${ms(b.longest_work_ns)} of ${ms(b.longest_length_ns)} ms`);
    }

    renderPalette(f) {
      const p = f.palette;
      this.drawSwatches(p);
      const writes = f.writes.filter((w) => w.kind === 'palette');
      setHtml(this.paletteText,
              `<p>${p.written.length} entries written this frame (framed), ${p.changed.length} ` +
              `of them changed (with a dot)</p><p>The frame's palette writes, in order: ` +
              `${writes.length}</p>`);
      this.paletteWrites.show(writes.map((w) => [[w.line, w.entry, w.rgb.join(' '),
                                                  { colour: cssColour(w.rgb) }], w.changed]));
    }

    renderRegisters(f) {
      updateRows(this.fields.body, Object.values(f.fields).map(
          (field) => [[field.name, field.value, field.at_start], field.changed]));
      setText(this.displayStart, `display start in force: ${f.display.start_address} (byte ` +
                                 `panning ${f.display.byte_panning})`);
      if (!this.unitBodies) {
        this.unitBodies = new Map();
        for (const unit of f.units) {
          const registers = table(['index', 'register', 'value', 'at start', 'writes']);
          const details = element('details', {}, element('summary', { textContent: unit.title }),
                                  registers.table);
          details.open = this.openUnits.has(unit.key);
          details.addEventListener('toggle', () => {
            if (details.open) this.openUnits.add(unit.key); else this.openUnits.delete(unit.key);
            if (details.open) this.render();
          });
          this.unitBox.append(details);
          this.unitBodies.set(unit.key, { details, body: registers.body });
        }
      }
      for (const [key, { details, body }] of this.unitBodies) {
        if (!details.open) continue;
        updateRows(body, f.registers.filter((r) => r.unit === key).map(
            (r) => [[hex(r.index), r.name, hex(r.value), hex(r.at_start), r.writes], r.changed]));
      }
    }

    drawSwatches(p) {
      const changed = new Set(p.changed);
      const drawn = JSON.stringify([p.entries, p.writes_per_entry, p.changed]);
      if (drawn === this.swatchesDrawn) return;
      this.swatchesDrawn = drawn;
      const context = this.swatches.getContext('2d');
      context.fillStyle = 'rgb(22,26,34)';
      context.fillRect(0, 0, this.swatches.width, this.swatches.height);
      const side = kCellPx - 3;
      for (let i = 0; i < 256; ++i) {
        const x = (i % 16) * kCellPx + 1;
        const y = Math.floor(i / 16) * kCellPx + 1;
        context.fillStyle = cssColour(p.entries[i]);
        context.fillRect(x, y, side, side);
        if (p.writes_per_entry[i] > 0) {
          context.strokeStyle = '#000';
          context.strokeRect(x + 0.5, y + 0.5, side - 1, side - 1);
          context.strokeStyle = '#fff';
          context.strokeRect(x + 1.5, y + 1.5, side - 3, side - 3);
        }
        if (changed.has(i)) {
          const radius = Math.max(2, side / 5);
          for (const [r, colour] of [[radius + 1, '#000'], [radius, '#fff']]) {
            context.fillStyle = colour;
            context.beginPath();
            context.arc(x + side / 2, y + side / 2, r, 0, 2 * Math.PI);
            context.fill();
          }
        }
      }
    }

    // The entry under the pointer, in the swatches' tooltip.
    describeEntry(event) {
      if (!this.shown) return;
      const p = this.shown.json.palette;
      const box = this.swatches.getBoundingClientRect();
      const at = (v, size) => Math.min(15, Math.max(0, Math.floor(v / size * 16)));
      const i = at(event.clientY - box.top, box.height) * 16 + at(event.clientX - box.left, box.width);
      const e = p.entries[i];
      this.swatches.title = `entry ${i} (${hex(i)}): ${e.join(' ')}\nwritten ` +
          `${p.writes_per_entry[i]} times this frame${p.changed.includes(i) ? ', changed' : ''}`;
    }

    // Each scan line's register and palette writes, counted.
    lineCounts(f) {
      const total = Math.max(f.timing.total_lines, 1);
      const registers = new Uint32Array(total);
      const palette = new Uint32Array(total);
      for (const w of f.writes) {
        const line = Math.min(Math.max(w.line, 0), total - 1);
        (w.kind === 'palette' ? palette : registers)[line]++;
      }
      return { total, registers, palette };
    }

    lineKind(t, line) {
      if (line >= t.retrace_start_line && line < t.retrace_end_line) return 'vertical retrace';
      return line < t.display_lines ? 'displayed' : 'blanked';
    }

    renderLines(f) {
      const t = f.timing;
      const split = f.display.split_line;
      setHtml(this.linesText,
              `<p>display start ${f.display.start_address}, byte panning ` +
              `${f.display.byte_panning}; retrace lines ${t.retrace_start_line} to ` +
              `${t.retrace_end_line - 1} (blue)</p><p>${
                  split === null ? 'no split within the displayed lines'
                                 : `split (orange): the lower window starts at line ${split} ` +
                                   `(line compare ${split - 1})`}</p>`);
      const { total, registers, palette } = this.lineCounts(f);
      const canvas = this.strip;
      if (canvas.height !== total) canvas.height = total;
      const context = canvas.getContext('2d');
      const w = canvas.width;
      const bands = { 'vertical retrace': 'rgb(40,60,160)', displayed: 'rgb(60,60,60)',
                      blanked: 'rgb(20,20,20)' };
      for (let line = 0; line < total; ++line) {
        context.fillStyle = bands[this.lineKind(t, line)];
        context.fillRect(0, line, w, 1);
        const tick = (count, from, colour) => {
          if (!count) return;
          context.fillStyle = colour;
          context.fillRect(from, line, Math.min(w / 2 - 2, 4 + 8 * Math.log2(1 + count)), 1);
        };
        tick(registers[line], 1, 'rgb(80,220,120)');
        tick(palette[line], w / 2, 'rgb(235,90,235)');
      }
      if (split !== null) {
        context.fillStyle = 'rgb(255,140,0)';
        context.fillRect(0, split - 1, w, 2);
      }
      this.lineWrites.show(f.writes.map((wr) => [[
        wr.line, ((wr.time_ns - f.frame.start_ns) / 1e3).toFixed(1),
        wr.kind === 'palette' ? `palette ${wr.entry}` : wr.name,
        wr.kind === 'palette' ? wr.rgb.join(' ') : hex(wr.value)], wr.changed]),
                           f.writes_left_out > 0 ? `and ${f.writes_left_out} more, not kept` : '');
    }

    // The scan line under the pointer, in the strip's tooltip.
    describeLine(event) {
      if (!this.shown) return;
      const f = this.shown.json;
      const { total, registers, palette } = this.lineCounts(f);
      const box = this.strip.getBoundingClientRect();
      const line = Math.min(total - 1, Math.max(0, Math.floor(
          (event.clientY - box.top) / box.height * total)));
      this.strip.title = `line ${line}, ${this.lineKind(f.timing, line)}\n${registers[line]} ` +
          `register writes, ${palette[line]} palette writes`;
    }

    renderMemory(f, shown) {
      const layout = f.video_memory.picture;
      const palette = colours(f);
      setHidden(this.memoryChoice, !layout);
      const planes = this.planes || !layout;
      setHidden(this.planeBox, !planes);
      setHidden(this.memoryPicture, planes);
      if (planes) {
        setHtml(this.memoryText,
                '<p>each plane\'s 64 KB, 256 bytes a row, through the palette</p>');
        const plane = new Uint8Array(kPlaneBytes);
        for (let p = 0; p < 4; ++p) {
          for (let offset = 0; offset < kPlaneBytes; ++offset) {
            plane[offset] = shown.memory[offset * 4 + p];
          }
          paint(this.planeCanvases[p], plane, 256, 256, palette);
        }
        return;
      }
      const last = (layout.upper_first_row + layout.upper_rows - 1) % Math.max(layout.rows, 1);
      setHtml(this.memoryText,
              `<p>${layout.rows} rows of ${layout.width} pixels, ${layout.row_step} addresses a ` +
              `row; the frame shows rows ${layout.upper_first_row} to ${last} (yellow)</p>${
                  layout.lower_rows > 0
                      ? `<p>and after the split, from line ${f.display.split_line}, rows 0 to ` +
                        `${layout.lower_rows - 1} (green)</p>` : ''}`);
      const context = paint(this.memoryPicture, shown.picture, layout.width, layout.rows, palette);
      // The rows shown: the upper window (wrapping round the end of the memory) and the lower.
      const rows = (first, count, colour) => {
        context.strokeStyle = colour;
        context.lineWidth = 2;
        const end = Math.min(first + count, layout.rows);
        context.strokeRect(1, first + 1, layout.width - 2, end - first - 2);
        if (first + count > layout.rows) {
          context.strokeRect(1, 1, layout.width - 2, first + count - layout.rows - 2);
        }
      };
      rows(layout.upper_first_row, layout.upper_rows, 'rgb(255,214,0)');
      if (layout.lower_rows > 0) rows(0, layout.lower_rows, 'rgb(80,220,120)');
    }

    renderSound(f) {
      const s = f.sound;
      setText(this.soundHead, `${s.samples.length} samples at 48 kHz${
          s.complete ? '' : ' (more to come)'}; sources: ${s.sources}`);
      const context = this.wave.getContext('2d');
      const { width, height } = this.wave;
      context.fillStyle = 'rgb(20,20,20)';
      context.fillRect(0, 0, width, height);
      context.strokeStyle = 'rgb(110,180,255)';
      context.beginPath();
      s.samples.forEach((v, i) => {
        const x = s.samples.length > 1 ? i * (width - 1) / (s.samples.length - 1) : 0;
        const y = (32767 - v) * (height - 1) / 65535;
        if (i === 0) context.moveTo(x, y); else context.lineTo(x, y);
      });
      context.stroke();
      const timer = s.timer;
      const rate = (divisor) => (divisor > 0 ? kPitInputHz / divisor : 0).toFixed(2);
      const sb = s.sound_blaster;
      const dma = s.dma_channel_1;
      const block = !sb || !sb.dma_active ? 'none'
          : sb.dma_paused ? 'halted' : sb.dma_stalled ? 'waiting' : 'playing';
      setHtml(this.soundText,
              `<p>timer channel 0: mode ${timer.channel_0.mode}, divisor ` +
              `${timer.channel_0.divisor}: ${rate(timer.channel_0.divisor)} Hz</p>` +
              `<p>timer channel 2: mode ${timer.channel_2.mode}, divisor ` +
              `${timer.channel_2.divisor}; port 61h ${hex(timer.port_61h)} (gate ` +
              `${timer.port_61h & 1 ? 'on' : 'off'}, speaker ${timer.port_61h & 2 ? 'on' : 'off'})` +
              `</p><p>level changes this frame: speaker ${s.speaker_changes}, DAC ` +
              `${s.dac_changes}</p>${
                  sb ? `<p>DSP: speaker ${sb.speaker_on ? 'on' : 'off'}, DAC byte ` +
                       `${hex(sb.dac_byte)}, time constant ${hex(sb.time_constant)} (DMA at ` +
                       `${sb.rate_hz} Hz)</p><p>DMA block: ${block}, ${sb.dma_bytes_left} bytes ` +
                       'left</p>'
                     : '<p>no Sound Blaster</p>'}` +
              `<p>DMA channel 1: address ${hex(dma.address, 5)}, count ${dma.count}, ` +
              `${dma.masked ? 'masked' : 'unmasked'}, mode ${hex(dma.mode)}</p>`);
      updateRows(this.interrupts.body, s.interrupts.frame
          .map((count, irq) => [irq, count, s.interrupts.per_second[irq]])
          .filter(([, count, perSecond]) => count > 0 || perSecond > 0)
          .map(([irq, count, perSecond]) => [[irq, count, perSecond.toFixed(1)], false]));
    }
  }

  globalThis.KitInspector = InspectorPanel;
})();
