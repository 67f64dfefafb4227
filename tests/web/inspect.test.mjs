// The page's key recording and inspector in a real browser (Debian's Chromium, headless): a
// recording made with the page's button downloads as a key script that the native program
// replays to the same frames; the page's inspection of a frame is the native `--inspect` JSON of
// that frame, and its panel shows it (Opaline's rotating floor); and with the panel open the
// machine makes the same frames and sound as natively. Run with `node --test tests/web` after
// scripts/setup.sh --web (scripts/test.sh does).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  clickProgram, colourCount, firstDifference, kHangMs, openPage, pageSuite, readPng, readWav,
  runNative, test, waitForEnd, waitForFrame,
} from './harness.mjs';

const suite = pageSuite();

// The native frames of these numbers, of a headless run with these options.
let shotRuns = 0;
function nativeFrames(program, options, numbers) {
  const run = ++shotRuns;
  const shots = numbers.map((n) => join(suite.files.dir, `${program}-${run}-${n}.png`));
  assert.equal(runNative(program, [...options, '--frames', String(Math.max(...numbers)),
                                   ...numbers.flatMap((n, i) => ['--screenshot', `f${n}:${shots[i]}`])],
                         { cwd: suite.files.dir }), 0);
  return shots.map(readPng);
}

function sameFrame(got, native, what) {
  assert.ok(got, `${what}: the run ended before the frame`);
  assert.deepEqual([got.width, got.height], [native.width, native.height], what);
  assert.ok(colourCount(native.pixels) > 1, `${what} shows something`);
  assert.equal(firstDifference(Uint8Array.from(got.pixels), native.pixels, got.width), '', what);
}

// Clicks the page's link that saves the key script, as a visitor does; the file downloaded.
async function saveKeyScript(page, file) {
  const link = page.locator('#key-script');
  await link.waitFor({ state: 'visible', timeout: kHangMs });
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
  assert.equal(download.suggestedFilename(), file);
  const path = join(suite.files.dir, file);
  await download.saveAs(path);
  return readFileSync(path, 'utf8');
}

test('a key recording on the page replays natively to the same frames', async () => {
  const page = await openPage(suite.browser, suite.server.url);
  await clickProgram(page, 'tapestry', ['--clock', '0']);
  await waitForFrame(page, 20);
  await page.click('#record-keys');
  assert.equal(await page.textContent('#record-keys'), 'Stop recording');
  assert.equal(await page.getAttribute('#record-keys', 'aria-pressed'), 'true');
  assert.match(await page.textContent('#key-recording'), /Recording the keys into tapestry-001\.keys/);
  assert.equal(await page.$eval('#key-recording', (note) => note.hidden), false);

  // Keys typed while it records: the scroller starts, scrolls down and up.
  await page.locator('#picture').focus();
  await page.keyboard.press('Space');
  await page.waitForFunction(() => kitTest.page.picture.frame.width === 360, null,
                             { timeout: kHangMs });
  for (const key of ['ArrowDown', 'x', 'ArrowUp']) {
    await page.waitForTimeout(500);
    await page.keyboard.press(key);
  }
  const shown = await page.evaluate(() => kitTest.stats().frames);
  const numbers = [shown + 10, shown + 40, shown + 80];
  const frames = await page.evaluate((ns) => Promise.all(ns.map((n) => kitTest.frame(n))), numbers);
  await page.click('#record-keys');
  const script = await saveKeyScript(page, 'tapestry-001.keys');
  assert.equal(await page.textContent('#record-keys'), 'Record keys');
  assert.match(await page.textContent('#key-recording'), /Recorded \d+ keys into tapestry-001\.keys/);

  // The script as --record-keys writes it: the header with the command that replays it, the
  // keys at their machine times, and the moment it stopped.
  const lines = script.trimEnd().split('\n');
  assert.match(lines[0], /^# tapestry: the keys that reached the emulated keyboard, from power-on/);
  assert.equal(lines[1], '# replay: tapestry --clock 0 --keys @tapestry-001.keys');
  assert.match(lines[lines.length - 1], /^# stopped at \d+\.\d+ s of machine time$/);
  const items = lines.filter((line) => !line.startsWith('#'));
  for (const item of items) assert.match(item, /^\d+(\.\d+)?:[+-]\S+$/);
  for (const key of ['+Space', '-Space', '+Down', '+x', '+Up']) {
    assert.ok(items.some((item) => item.endsWith(`:${key}`)), `${key} in\n${script}`);
  }

  // Replayed natively with the same clock, the script makes the same frames.
  const native = nativeFrames('tapestry', ['--clock', '0', '--keys', '@tapestry-001.keys'], numbers);
  numbers.forEach((n, i) => sameFrame(frames[i], native[i], `frame ${n}`));

  // A second recording ends with the run: Escape ends TAPESTRY, and the script says so.
  await page.click('#record-keys');
  assert.match(await page.textContent('#key-recording'), /tapestry-002\.keys/);
  await page.keyboard.press('Escape');
  await waitForEnd(page, 'tapestry');
  const second = await saveKeyScript(page, 'tapestry-002.keys');
  assert.match(second, /\n[\d.]+:\+Esc\n/);
  assert.match(second, /\n# the run ended at \d+\.\d+ s of machine time\n$/);
  assert.ok(second.includes(items.join('\n')), 'the second recording holds the keys from the start');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The native --inspect JSON of frame n of a headless run with these options (which end it, or
// it ends after frame n + 2), read.
function nativeInspection(program, options, n) {
  const file = join(suite.files.dir, `${program}-${n}.json`);
  const end = options.includes('--frames') ? [] : ['--frames', String(n + 2)];
  assert.equal(runNative(program, [...options, ...end, '--inspect', `f${n}:${file}`]), 0);
  return JSON.parse(readFileSync(file, 'utf8'));
}

test('the page\'s inspection of a frame is the native --inspect of it, and its panel shows it',
     async () => {
  const cases = [
    // Opaline's rotating floor, entries 248 to 253, written every other frame.
    { program: 'opaline', options: ['--clock', '0'], from: 300 },
    // TAPESTRY's scroller: its display start, the sample on the DSP, the timer's rate.
    { program: 'tapestry', options: ['--clock', '0', '--keys', '1:Space'], from: 200 },
    // Colossus' first phase, its split and maximum scan line, reached flat out; the run ends
    // there, its last frame in the panel (whose sound, at the run's end, is not complete).
    { program: 'colossus', options: ['--clock', '0', '--frames', '1040'], from: 1000,
      flatOut: true },
  ];
  for (const { program, options, from, flatOut = false } of cases) {
    const page = await openPage(suite.browser, suite.server.url);
    await page.evaluate((on) => kitTest.setFlatOut(on), flatOut);
    // The panel opens before the run, as --inspect watches from the start.
    await page.evaluate(() => kitTest.setInspecting(true));
    const inspected = page.evaluate((n) => kitTest.inspection(n), from);
    await clickProgram(page, program, options);
    const { json, memory } = await inspected;
    const n = json.frame.number;
    const native = nativeInspection(program, options, n);
    // The same in every part; the planes come beside the page's JSON, as the VGA keeps them.
    const planes = native.video_memory.planes.map((p) => Buffer.from(p, 'base64'));
    delete native.video_memory.planes;
    delete native.video_memory.encoding;
    assert.deepEqual(json, native, `${program} frame ${n}`);
    const bytes = Buffer.from(memory, 'base64');
    assert.equal(bytes.length, 4 * 0x10000);
    for (let p = 0; p < 4; ++p) {
      for (let offset = 0; offset < 0x10000; ++offset) {
        if (bytes[offset * 4 + p] !== planes[p][offset]) {
          assert.fail(`${program} frame ${n}: plane ${p} offset ${offset}`);
        }
      }
    }
    if (program === 'opaline') {
      // The panel's swatches (20 pixels a cell, 16 a row) mark the floor's six entries changed,
      // with a white dot at their centres, and the two after them written only: framed in white,
      // their colour at the centre.
      await page.waitForFunction(() => {
        const panel = kitTest.page.inspector;
        if (!panel.shown) return false;
        const entries = panel.shown.json.palette.entries;
        const context = document.querySelector('#inspector canvas.swatches').getContext('2d');
        const pixel = (i, dx, dy) => Array.from(context.getImageData(
            (i % 16) * 20 + 1 + dx, Math.floor(i / 16) * 20 + 1 + dy, 1, 1).data.slice(0, 3));
        const white = (rgb) => rgb.every((v) => v === 255);
        const shown = (i) => entries[i].map((c) => Math.floor((c * 255 + 31) / 63)).join();
        for (let i = 248; i <= 253; ++i) if (!white(pixel(i, 8, 8))) return false;
        return white(pixel(254, 1, 8)) && pixel(254, 8, 8).join() === shown(254);
      }, null, { timeout: kHangMs, polling: 'raf' });
      assert.match(await page.textContent('#inspector .frame'), /^Frame \d+ at [\d.]+ s: 320 x 400/);
    }
    if (program === 'colossus') {
      assert.equal(json.fields.line_compare.value, 60);
      assert.equal(json.fields.maximum_scan_line.value, 1);
      assert.equal(json.display.split_line, 61);
      await page.click('#inspector .tabs button[data-tab=lines]');
      await page.waitForFunction(() => /lower window starts at line 61 \(line compare 60\)/.test(
          document.querySelector('#inspector .view.lines').textContent), null,
                                 { timeout: kHangMs, polling: 100 });
    }
    await page.evaluate(() => kitTest.stop());
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('with the inspector open the machine makes the same frames and sound as natively',
     async () => {
  const options = ['--clock', '0', '--keys', '0.5:Space,3:Down'];
  const numbers = [20, 200, 330];
  const wav = join(suite.files.dir, 'inspected.wav');
  assert.equal(runNative('tapestry', [...options, '--seconds', '20', '--wav', wav]), 0);
  const sound = readWav(wav);
  const native = nativeFrames('tapestry', options, numbers);

  const page = await openPage(suite.browser, suite.server.url);
  await page.evaluate(() => { kitTest.recordSound(); kitTest.setInspecting(true); });
  const frames = page.evaluate((ns) => Promise.all(ns.map((n) => kitTest.frame(n))), numbers);
  await clickProgram(page, 'tapestry', options);
  // The panel's tabs are drawn while the machine runs, and it is closed and opened again (the
  // inspector lets go of the machine and watches it anew).
  for (const tab of ['memory', 'lines', 'registers', 'sound']) {
    await waitForFrame(page, 60 + 30 * ['memory', 'lines', 'registers', 'sound'].indexOf(tab));
    await page.click(`#inspector .tabs button[data-tab=${tab}]`);
  }
  await page.click('#inspect');
  await waitForFrame(page, 220);
  await page.click('#inspect');
  const got = await frames;
  numbers.forEach((n, i) => sameFrame(got[i], native[i], `frame ${n}`));
  await page.waitForFunction(() => { const s = kitTest.stats(); return s && s.machineMs >= 6000; },
                             null, { timeout: kHangMs, polling: 100 });
  const recorded = await page.evaluate(() => kitTest.soundRecorded());
  await page.evaluate(() => kitTest.stop());
  const received = Int16Array.from(recorded.received);
  assert.ok(received.length >= 5 * 48000, `${received.length} samples reached the graph`);
  // The native sound fades out over its last 5 ms, at its end.
  assert.ok(received.length <= sound.length - 240);
  for (let i = 0; i < received.length; ++i) {
    if (received[i] !== sound[i]) {
      assert.fail(`sample ${i}: the graph received ${received[i]}, the native WAV has ${sound[i]}`);
    }
  }
  assert.equal(await page.$eval('#inspector', (panel) => panel.hidden), false);
  assert.match(await page.textContent('#inspector .frame'), /^Frame \d+/);
  assert.deepEqual(page.errors, []);
  await page.close();
});
