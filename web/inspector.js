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
  // Past this many rows a list of writes says how many more there are.
  const kMaxRows = 2000;
  const kPlaneBytes = 0x10000;
  const kPitInputHz = 1193182;

  // A 6-bit DAC value as the display shows it in 8 bits.
  const intensity = (c) => Math.floor((c * 255 + 31) / 63);
  const cssColour = ([r, g, b]) => `rgb(${intensity(r)},${intensity(g)},${intensity(b)})`;
  const ms = (ns) => (ns / 1e6).toFixed(2);
  const hex = (v, digits = 2) => `${v.toString(16).toUpperCase().padStart(digits, '0')}h`;
  const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
  const row = (cells, changed = false) =>
    `<tr${changed ? ' class="changed"' : ''}>${cells.map((c) => `<td>${c}</td>`).join('')}</tr>`;
  const more = (count) => (count > kMaxRows ? `<p>and ${count - kMaxRows} more</p>` : '');

  function element(tag, props = {}, ...children) {
    const e = document.createElement(tag);
    Object.assign(e, props);
    e.append(...children);
    return e;
  }

  // The palette's colours as the display shows them, through the pel mask: R, G, B, A bytes of
  // each of the 256 indices.
  function colours(json) {
    const table = new Uint8Array(256 * 4);
    const { entries, pel_mask: mask } = json.palette;
    for (let i = 0; i < 256; ++i) {
      const e = entries[i & mask];
      table.set([intensity(e[0]), intensity(e[1]), intensity(e[2]), 255], i * 4);
    }
    return table;
  }

  // DAC indices into a canvas of their colours.
  function paint(canvas, indices, width, height, table) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    const out = new Uint32Array(image.data.buffer);
    const words = new Uint32Array(table.buffer);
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
      // A unit's registers stay open or closed from one frame to the next: its state is taken
      // at the click, before the view is drawn again.
      this.views.registers.addEventListener('click', (e) => {
        const summary = e.target.closest('summary');
        if (!summary) return;
        const unit = summary.parentElement.dataset.unit;
        if (summary.parentElement.open) this.openUnits.delete(unit); else this.openUnits.add(unit);
      });
      this.buildLines();
      this.buildMemory();
      this.buildSound();
      this.root.append(this.head, this.budget, this.longest, this.tabs,
                       ...Object.values(this.views));
      this.render();
    }

    buildPalette() {
      this.swatches = element('div', { className: 'swatches' });
      for (let i = 0; i < 256; ++i) {
        const swatch = element('div');
        swatch.dataset.entry = i;
        this.swatches.append(swatch);
      }
      this.paletteText = element('div');
      this.paletteWrites = element('div', { className: 'scroll' });
      this.views.palette.append(this.swatches,
                                element('div', {}, this.paletteText, this.paletteWrites));
    }

    buildLines() {
      this.linesText = element('div');
      this.strip = element('canvas', { className: 'strip', width: 160 });
      this.strip.addEventListener('mousemove', (e) => this.describeLine(e));
      this.lineWrites = element('div', { className: 'scroll' });
      this.views.lines.append(this.linesText,
                              element('div', { className: 'side' }, this.strip, this.lineWrites));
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
      this.views.sound.append(this.soundHead, this.wave, this.soundText);
    }

    render() {
      for (const button of this.tabs.children) {
        button.setAttribute('aria-selected', String(button.dataset.tab === this.tab));
      }
      for (const [key, view] of Object.entries(this.views)) view.hidden = key !== this.tab;
      const shown = this.shown;
      this.budget.hidden = this.tabs.hidden = !shown;
      this.longest.hidden = !shown;
      if (!shown) {
        this.head.textContent = 'The inspector shows the next frame the machine finishes.';
        for (const view of Object.values(this.views)) view.hidden = true;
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
      this.head.textContent = text;
      const b = f.budget;
      this.bar.style.width = `${Math.min(100, 100 * b.work_ns / length)}%`;
      this.longestMark.style.left =
          `${Math.min(100, 100 * b.longest_work_ns / Math.max(b.longest_length_ns, 1))}%`;
      this.barText.textContent = b.waited
          ? `to its retrace wait: ${ms(b.work_ns)} of ${ms(b.length_ns)} ms`
          : `no retrace wait: all ${ms(b.length_ns)} ms`;
      this.longest.textContent =
          `longest in the last second: ${ms(b.longest_work_ns)} of ${ms(b.longest_length_ns)} ms`;
    }

    renderPalette(f) {
      const p = f.palette;
      const changed = new Set(p.changed);
      for (const swatch of this.swatches.children) {
        const i = Number(swatch.dataset.entry);
        const e = p.entries[i];
        const writes = p.writes_per_entry[i];
        swatch.style.backgroundColor = cssColour(e);
        swatch.classList.toggle('written', writes > 0);
        swatch.classList.toggle('changed', changed.has(i));
        swatch.title = `entry ${i} (${hex(i)}): ${e.join(' ')}\nwritten ${writes} times this ` +
            `frame${changed.has(i) ? ', changed' : ''}`;
      }
      const writes = f.writes.filter((w) => w.kind === 'palette');
      const rows = writes.slice(0, kMaxRows).map((w) => row(
          [w.line, w.entry, w.rgb.join(' '), `<span class="colour" style="background:${
              cssColour(w.rgb)}"></span>`], w.changed));
      this.paletteText.innerHTML =
          `<p>${p.written.length} entries written this frame (framed), ${p.changed.length} of ` +
          `them changed (with a dot)</p><p>The frame's palette writes, in order: ${writes.length}` +
          '</p>';
      this.paletteWrites.innerHTML =
          '<table><thead><tr><th>line</th><th>entry</th><th>red green blue</th><th>colour</th>' +
          `</tr></thead><tbody>${rows.join('')}</tbody></table>${more(writes.length)}`;
    }

    renderRegisters(f) {
      const fields = Object.values(f.fields).map(
          (field) => row([escape(field.name), field.value, field.at_start], field.changed));
      let html = `<div><table><thead><tr><th>field</th><th>value</th><th>at the start</th></tr>` +
          `</thead><tbody>${fields.join('')}</tbody></table>` +
          `<p>display start in force: ${f.display.start_address} (byte panning ` +
          `${f.display.byte_panning})</p></div><div>`;
      for (const unit of f.units) {
        const registers = f.registers.filter((r) => r.unit === unit.key).map((r) => row(
            [hex(r.index), escape(r.name), hex(r.value), hex(r.at_start), r.writes], r.changed));
        html += `<details data-unit="${escape(unit.key)}"${
            this.openUnits.has(unit.key) ? ' open' : ''}><summary>${escape(unit.title)}</summary>` +
            `<table><thead><tr><th>index</th><th>register</th><th>value</th><th>at start</th>` +
            `<th>writes</th></tr></thead><tbody>${registers.join('')}</tbody></table></details>`;
      }
      this.views.registers.innerHTML = `${html}</div>`;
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
      this.linesText.innerHTML =
          `<p>display start ${f.display.start_address}, byte panning ${f.display.byte_panning}; ` +
          `retrace lines ${t.retrace_start_line} to ${t.retrace_end_line - 1} (blue)</p><p>${
              split === null ? 'no split within the displayed lines'
                             : `split (orange): the lower window starts at line ${split} ` +
                               `(line compare ${split - 1})`}</p>`;
      const { total, registers, palette } = this.lineCounts(f);
      const canvas = this.strip;
      canvas.height = total;
      const context = canvas.getContext('2d');
      const w = canvas.width;
      for (let line = 0; line < total; ++line) {
        const kind = this.lineKind(t, line);
        context.fillStyle = kind === 'vertical retrace' ? 'rgb(40,60,160)'
            : kind === 'displayed' ? 'rgb(60,60,60)' : 'rgb(20,20,20)';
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
      const rows = f.writes.slice(0, kMaxRows).map((wr) => row([
        wr.line, ((wr.time_ns - f.frame.start_ns) / 1e3).toFixed(1),
        wr.kind === 'palette' ? `palette ${wr.entry}` : escape(wr.name),
        wr.kind === 'palette' ? wr.rgb.join(' ') : hex(wr.value)], wr.changed));
      this.lineWrites.innerHTML =
          `<table><thead><tr><th>line</th><th>us</th><th>write</th><th>value</th></tr></thead>` +
          `<tbody>${rows.join('')}</tbody></table>${more(f.writes.length)}${
              f.writes_left_out > 0 ? `<p>and ${f.writes_left_out} more, not kept</p>` : ''}`;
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
      const table = colours(f);
      this.memoryChoice.hidden = !layout;
      const planes = this.planes || !layout;
      this.planeBox.hidden = !planes;
      this.memoryPicture.hidden = planes;
      if (planes) {
        this.memoryText.innerHTML =
            '<p>each plane\'s 64 KB, 256 bytes a row, through the palette</p>';
        const plane = new Uint8Array(kPlaneBytes);
        for (let p = 0; p < 4; ++p) {
          for (let offset = 0; offset < kPlaneBytes; ++offset) {
            plane[offset] = shown.memory[offset * 4 + p];
          }
          paint(this.planeCanvases[p], plane, 256, 256, table);
        }
        return;
      }
      const last = (layout.upper_first_row + layout.upper_rows - 1) % Math.max(layout.rows, 1);
      this.memoryText.innerHTML =
          `<p>${layout.rows} rows of ${layout.width} pixels, ${layout.row_step} addresses a ` +
          `row; the frame shows rows ${layout.upper_first_row} to ${last} (yellow)</p>${
              layout.lower_rows > 0 ? `<p>and after the split, from line ${f.display.split_line}` +
                                      `, rows 0 to ${layout.lower_rows - 1} (green)</p>` : ''}`;
      const context = paint(this.memoryPicture, shown.picture, layout.width, layout.rows, table);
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
      this.soundHead.textContent = `${s.samples.length} samples at 48 kHz${
          s.complete ? '' : ' (more to come)'}; sources: ${s.sources}`;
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
      const irqs = s.interrupts.frame.map((count, irq) => [irq, count,
                                                           s.interrupts.per_second[irq]])
          .filter(([, count, perSecond]) => count > 0 || perSecond > 0)
          .map(([irq, count, perSecond]) => row([irq, count, perSecond.toFixed(1)]));
      this.soundText.innerHTML =
          `<p>timer channel 0: mode ${timer.channel_0.mode}, divisor ${timer.channel_0.divisor}: ` +
          `${rate(timer.channel_0.divisor)} Hz</p>` +
          `<p>timer channel 2: mode ${timer.channel_2.mode}, divisor ${timer.channel_2.divisor}; ` +
          `port 61h ${hex(timer.port_61h)} (gate ${timer.port_61h & 1 ? 'on' : 'off'}, ` +
          `speaker ${timer.port_61h & 2 ? 'on' : 'off'})</p>` +
          `<p>level changes this frame: speaker ${s.speaker_changes}, DAC ${s.dac_changes}</p>${
              sb ? `<p>DSP: speaker ${sb.speaker_on ? 'on' : 'off'}, DAC byte ${hex(sb.dac_byte)}` +
                   `, time constant ${hex(sb.time_constant)} (DMA at ${sb.rate_hz} Hz)</p>` +
                   `<p>DMA block: ${sb.dma_active ? (sb.dma_paused ? 'halted'
                       : sb.dma_stalled ? 'waiting' : 'playing') : 'none'}, ` +
                   `${sb.dma_bytes_left} bytes left</p>`
                 : '<p>no Sound Blaster</p>'}` +
          `<p>DMA channel 1: address ${hex(dma.address, 5)}, count ${dma.count}, ` +
          `${dma.masked ? 'masked' : 'unmasked'}, mode ${hex(dma.mode)}</p>` +
          `<table><thead><tr><th>IRQ</th><th>this frame</th><th>a second</th></tr></thead>` +
          `<tbody>${irqs.join('')}</tbody></table>`;
    }
  }

  globalThis.KitInspector = InspectorPanel;
})();
