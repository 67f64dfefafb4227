// The page in a real browser (Debian's Chromium, headless): the list, the runs, the canvas's
// frames against the native headless frames, the keys as scan codes, the sound at the audio
// graph against the native WAV, and the page's buttons. Run with `node --test tests/web` after
// scripts/setup.sh --web (scripts/test.sh does).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';

import {
  clickProgram, colourCount, firstDifference, kHangMs, launchBrowser, openPage, pageDir,
  programTitles, readPng, readWav, runNative, scratch, servePage, test, waitForEnd, waitForFrame,
} from './harness.mjs';

// SKIMMER's text in the page, as the web build made it (CR LF).
const skimmerText = join(pageDir, '..', 'host', 'web', 'SKIMMER.TXT');

let server;
let browser;
let files;

before(async () => {
  server = await servePage();
  browser = await launchBrowser();
  files = scratch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (files) files.remove();
});

test('the page lists every program by its title; FIGURES and TAPESTRY run in it', async () => {
  const page = await openPage(browser, server.url);
  const listed = await page.$$eval('#programs button',
                                   (buttons) => buttons.map((b) => [b.textContent, !b.disabled]));
  assert.deepEqual(listed.map(([title]) => title), programTitles());
  const inModule = await page.evaluate(() => [...kitTest.page.available]);
  for (const [title, enabled] of listed) {
    const name = title.toLowerCase();
    assert.equal(enabled, inModule.includes(name), `${title} is offered exactly when built`);
  }
  assert.ok(inModule.includes('figures') && inModule.includes('tapestry'));

  // FIGURES runs until a key ends it after the morph in progress; TAPESTRY until Escape.
  await clickProgram(page, 'figures', ['--clock', '0', '--keys', '2:Space']);
  await page.waitForFunction(() => document.getElementById('title').textContent === 'FIGURES');
  assert.match(await waitForEnd(page, 'figures'), /FIGURES ended \(exit code 0\)/);
  const figuresFrames = await page.evaluate(() => kitTest.stats().frames);
  assert.ok(figuresFrames > 100, `FIGURES showed ${figuresFrames} frames`);

  await page.click('#back');
  await clickProgram(page, 'tapestry', ['--clock', '0', '--keys', '1:Space,3:Esc']);
  assert.match(await waitForEnd(page, 'tapestry'), /TAPESTRY ended \(exit code 0\)/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a frame in the canvas is the native headless frame of the same number, in every mode', async () => {
  const cases = [
    // TAPESTRY's text screen (720 x 400), then its scroller in mode Y (360 x 480).
    { program: 'tapestry', options: ['--clock', '0', '--keys', 'f60:Space'], frames: [30, 200] },
    // FIGURES' first frame, in which it sets mode Y, is black in both (the monitor resyncs).
    { program: 'figures', options: ['--clock', '0'], frames: [1, 150], black: [1] },
    // Opaline's picture and Colossus's scroller in mode 13h (320 x 400).
    { program: 'opaline', options: ['--clock', '0'], frames: [400] },
    { program: 'colossus', options: ['--clock', '0'], frames: [500] },
    // The machine's bursts one after the other (the test hook's flat out) make the same frames.
    { program: 'figures', options: ['--clock', '0'], frames: [150], flatOut: true },
  ];
  for (const { program, options, frames, black = [], flatOut = false } of cases) {
    const last = Math.max(...frames);
    const shots = frames.map((n) => join(files.dir, `${program}-${n}.png`));
    const status = runNative(program, [...options, '--frames', String(last),
                                       ...frames.flatMap((n, i) => ['--screenshot', `f${n}:${shots[i]}`])]);
    assert.equal(status, 0);

    const page = await openPage(browser, server.url);
    await page.evaluate((on) => kitTest.setFlatOut(on), flatOut);
    const captured = page.evaluate((ns) => Promise.all(ns.map((n) => kitTest.frame(n))), frames);
    await clickProgram(page, program, [...options, '--frames', String(last)]);
    const pictures = await captured;
    for (let i = 0; i < frames.length; ++i) {
      const native = readPng(shots[i]);
      const got = pictures[i];
      assert.equal(got.number, frames[i]);
      assert.deepEqual([got.width, got.height], [native.width, native.height],
                       `${program} frame ${frames[i]}'s size`);
      if (black.includes(frames[i])) {
        assert.equal(colourCount(native.pixels), 1, `${program} frame ${frames[i]} is one colour`);
        assert.deepEqual([...native.pixels.slice(0, 3)], [0, 0, 0], `${program} frame ${frames[i]}`);
      } else {
        assert.ok(colourCount(native.pixels) > 1, `${program} frame ${frames[i]} shows something`);
      }
      assert.equal(firstDifference(Uint8Array.from(got.pixels), native.pixels, got.width), '',
                   `${program} frame ${frames[i]}`);
    }
    await waitForEnd(page, program);
    await page.close();
  }
});

// The --keys names of the keys the test types.
const kScriptNames = { Space: 'Space', ArrowUp: 'Up', ArrowDown: 'Down', Escape: 'Esc' };

test('the keys reach the machine as their scan codes: TAPESTRY starts, scrolls, Escape ends it',
     async () => {
  const page = await openPage(browser, server.url);
  await page.evaluate(() => kitTest.traceKeys(true));
  await clickProgram(page, 'tapestry', ['--clock', '0']);
  await waitForFrame(page, 20);
  const frameWidth = () => page.evaluate(() => kitTest.page.picture.frame.width);
  assert.equal(await frameWidth(), 720, 'the text screen first');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => kitTest.page.picture.frame.width === 360, null,
                             { timeout: kHangMs });
  await page.waitForTimeout(600);
  await page.keyboard.press('ArrowUp');
  await page.waitForTimeout(600);
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(600);
  // A frame after the scrolls, to compare with the native run of the same keys.
  const shown = await page.evaluate(() => kitTest.stats().frames);
  const later = shown + 20;
  const frame = await page.evaluate((n) => kitTest.frame(n), later);
  await page.keyboard.press('Escape');
  assert.match(await waitForEnd(page, 'tapestry'), /TAPESTRY ended \(exit code 0\)/);

  const codes = await page.evaluate(() => kitTest.scanCodes());
  assert.deepEqual(codes, [0x39, 0xb9, 0xe0, 0x48, 0xe0, 0xc8, 0xe0, 0x50, 0xe0, 0xd0, 0x01, 0x81]);

  // The native run with the same keys at the machine times the page delivered them shows the
  // same frame: the keys reached the machine when and as they should, and it scrolled alike.
  const log = await page.evaluate(() => kitTest.keyLog());
  assert.equal(log.length, 8);
  const script = log.map((k) => `${(k.machineMs / 1000).toFixed(3)}:` +
                                `${k.kind === 1 ? '+' : '-'}${kScriptNames[k.code]}`).join(',');
  const shot = join(files.dir, 'tapestry-keys.png');
  assert.equal(runNative('tapestry', ['--clock', '0', '--keys', script, '--frames',
                                      String(later), '--screenshot', `f${later}:${shot}`]), 0);
  const native = readPng(shot);
  assert.deepEqual([frame.width, frame.height], [native.width, native.height]);
  assert.equal(firstDifference(Uint8Array.from(frame.pixels), native.pixels, frame.width), '');

  // The scroll moved the text: the native frames before and after Up differ in their rows.
  const upAt = log.find((k) => k.code === 'ArrowUp').machineMs;
  const seconds = (ms) => (ms / 1000).toFixed(3);
  const before = join(files.dir, 'tapestry-before.png');
  const afterUp = join(files.dir, 'tapestry-after.png');
  assert.equal(runNative('tapestry', ['--clock', '0', '--keys', script, '--seconds',
                                      seconds(upAt + 500), '--screenshot',
                                      `${seconds(upAt)}:${before}`, '--screenshot',
                                      `${seconds(upAt + 500)}:${afterUp}`]), 0);
  assert.notEqual(firstDifference(readPng(before).pixels, readPng(afterUp).pixels, 360), '');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('key events reach the machine in order through the key ring, more than it holds at once',
     async () => {
  const page = await openPage(browser, server.url);
  await page.evaluate(() => kitTest.traceKeys(true));
  // Colossus reads no keys: they only pass through the ring and the keyboard.
  await clickProgram(page, 'colossus', ['--clock', '0']);
  await waitForFrame(page, 5);
  // 600 events in one go, twice the ring's 256 slots: the rest wait for the next animation
  // frames.
  const sent = await page.evaluate(() => {
    const events = [];
    for (let i = 0; i < 300; ++i) {
      const code = `Key${String.fromCharCode(65 + i % 26)}`;
      events.push([code, true], [code, false]);
    }
    for (const [code, down] of events) kitTest.page.sendKey(code, down);
    return events.map(([code, down]) => `${down ? '+' : '-'}${code}`);
  });
  await page.waitForFunction((n) => kitTest.keyLog().length >= n, sent.length,
                             { timeout: kHangMs, polling: 50 });
  const log = await page.evaluate(() => kitTest.keyLog());
  assert.deepEqual(log.map((k) => `${k.kind === 1 ? '+' : '-'}${k.code}`), sent);
  // The machine took them in bursts, at times that never go back.
  for (let i = 1; i < log.length; ++i) assert.ok(log[i].machineMs >= log[i - 1].machineMs);
  assert.ok(log[log.length - 1].machineMs > log[0].machineMs, 'over more than one burst');
  await page.evaluate(() => kitTest.stop());
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The sound goes through an AudioWorklet, or a ScriptProcessor where the browser has none.
for (const worklet of [true, false]) {
  test(`the mixer's samples reach the audio graph as the native run's WAV (${
           worklet ? 'AudioWorklet' : 'ScriptProcessor'})`, async () => {
    const options = ['--clock', '0', '--keys', '0.5:Space'];
    const wav = join(files.dir, 'tapestry.wav');
    assert.equal(runNative('tapestry', [...options, '--seconds', '8', '--wav', wav]), 0);
    const native = readWav(wav);

    const page = await openPage(browser, server.url, {
      init: worklet ? null : () => { delete window.AudioWorkletNode; },
    });
    await page.evaluate(() => kitTest.recordSound());
    await clickProgram(page, 'tapestry', options);
    await page.waitForFunction(() => { const s = kitTest.stats(); return s && s.machineMs >= 4000; },
                               null, { timeout: kHangMs, polling: 100 });
    const sound = await page.evaluate(() => kitTest.soundRecorded());
    const state = await page.evaluate(() => kitTest.soundState());
    await page.evaluate(() => kitTest.stop());
    assert.equal(state.state, 'running');
    assert.equal(state.worklet, worklet);

    const received = Int16Array.from(sound.received);
    assert.ok(received.length >= 3.5 * 48000, `${received.length} samples reached the graph`);
    assert.ok(received.length <= native.length);
    let peak = 0;
    for (let i = 0; i < received.length; ++i) {
      if (received[i] !== native[i]) {
        assert.fail(`sample ${i}: the graph received ${received[i]}, the native WAV has ${native[i]}`);
      }
      peak = Math.max(peak, Math.abs(received[i]));
    }
    assert.ok(peak > 1000, `the sound is not silence (peak ${peak})`);
    // What the graph played is what it received, in order and without a gap.
    const output = Int16Array.from(sound.output);
    assert.ok(output.length >= 3 * 48000, `${output.length} samples played`);
    assert.deepEqual(output, received.subarray(0, output.length));
    await page.close();
  });
}

// SKIMMER's runs in these tests: the banner dismissed at frame 20, the frame compared 150.
const kSkimmerOptions = ['--clock', '0', '--keys', 'f20:Space'];
const kSkimmerFrame = 150;

// The native SKIMMER's frame of a file under a DOS name, in a folder of its own (inside its
// subfolder `folder`, when given, named to SKIMMER by its path).
function nativeSkimmerFrame(name, bytes, folder = '') {
  const dir = join(files.dir, `${folder}${name}`);
  mkdirSync(join(dir, folder), { recursive: true });
  writeFileSync(join(dir, folder, name), bytes);
  const shot = join(dir, 'frame.png');
  assert.equal(runNative('skimmer', [...kSkimmerOptions, '--frames', String(kSkimmerFrame),
                                     '--screenshot', `f${kSkimmerFrame}:${shot}`, '--',
                                     folder ? `${folder}/${name}` : name], { cwd: dir }), 0);
  return readPng(shot);
}

function sameFrame(got, native, what) {
  assert.ok(got, `${what}: the run ended before the frame`);
  assert.deepEqual([got.width, got.height], [native.width, native.height], what);
  assert.ok(colourCount(native.pixels) > 2, `${what} shows text`);
  assert.equal(firstDifference(Uint8Array.from(got.pixels), native.pixels, got.width), '', what);
}

// Drops a file with this text and name on the page's screen, as a visitor does.
function dropFile(page, name, text) {
  return page.evaluate(([n, t]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([t], n, { type: 'text/plain' }));
    document.getElementById('screen').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [name, text]);
}

test('SKIMMER lists the page\'s CR LF text, or a file the visitor picks or drops', async () => {
  const frame = kSkimmerFrame;
  const page = await openPage(browser, server.url);
  let captured = page.evaluate((n) => kitTest.frame(n), frame);
  await clickProgram(page, 'skimmer', kSkimmerOptions);
  sameFrame(await captured, nativeSkimmerFrame('SKIMMER.TXT', readFileSync(skimmerText)),
            'the page\'s own text');
  assert.match(await page.textContent('#file-name'), /SKIMMER\.TXT/);

  // A file picked with the button: its name as DOS takes it.
  const picked = Buffer.from('Notes picked in the page\r\n\r\nline three\r\n'.repeat(8));
  captured = page.evaluate((n) => kitTest.frame(n), frame);
  await page.setInputFiles('#file', { name: 'my notes.txt', mimeType: 'text/plain',
                                      buffer: picked });
  sameFrame(await captured, nativeSkimmerFrame('MYNOTES.TXT', picked), 'a picked file');
  assert.match(await page.textContent('#file-name'), /my notes\.txt .* as MYNOTES\.TXT/);
  assert.equal(await page.$eval('#file-note', (note) => note.hidden), true);

  // A file dropped on the screen.
  const dropped = 'Dropped on the screen\r\n'.repeat(30);
  captured = page.evaluate((n) => kitTest.frame(n), frame);
  await dropFile(page, 'readme.dos', dropped);
  sameFrame(await captured, nativeSkimmerFrame('README.DOS', Buffer.from(dropped)),
            'a dropped file');

  // A file too large to be a text to list is refused with a message; the listing goes on.
  await page.evaluate(() => { window.listing = kitTest.page.run; });
  await page.setInputFiles('#file', { name: 'disk.img', mimeType: 'application/octet-stream',
                                      buffer: Buffer.alloc((16 << 20) + 1) });
  await page.waitForFunction(() => /larger than 16 MB/.test(
      document.getElementById('file-name').textContent));
  assert.equal(await page.evaluate(() => kitTest.page.run === window.listing && !listing.ended),
               true);
  await page.evaluate(() => kitTest.stop());
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('SKIMMER in the page: Unix line ends, a file named like its font, names DOS has not',
     async () => {
  const frame = kSkimmerFrame;
  const page = await openPage(browser, server.url);
  await page.evaluate((o) => kitTest.setOptions(o), kSkimmerOptions);
  await page.evaluate(() => { location.hash = 'skimmer'; });
  await waitForFrame(page, 1);

  // A text with Unix line ends is listed from a copy with CR LF line ends, and the page says so.
  const unix = 'Written on Unix\n\nwith line feeds alone\n'.repeat(8);
  let captured = page.evaluate((n) => kitTest.frame(n), frame);
  await dropFile(page, 'unix notes.txt', unix);
  sameFrame(await captured, nativeSkimmerFrame('UNIXNOTE.TXT', unix.replace(/\n/g, '\r\n')),
            'a Unix text');
  assert.deepEqual(await page.$eval('#file-note', (note) => [note.hidden, note.textContent]),
                   [false, 'It has Unix line ends (LF): SKIMMER lists a copy with DOS line ends ' +
                           '(CR LF).']);

  // A file named like SKIMMER's font is listed, in SKIMMER's own font: the visitor's file is
  // never taken for a data file.
  const fontLike = 'Not a font at all\r\n'.repeat(20);
  captured = page.evaluate((n) => kitTest.frame(n), frame);
  await dropFile(page, 'Skimmer.F14', fontLike);
  sameFrame(await captured, nativeSkimmerFrame('SKIMMER.F14', fontLike, 'listed'),
            'a file named SKIMMER.F14');
  assert.equal(await page.$eval('#file-note', (note) => note.hidden), true);
  assert.doesNotMatch(await page.textContent('#console'), /police/);

  // Every name becomes a valid 8.3 name, and the file is listed.
  const names = [['...', 'FILE'], ['..', 'FILE'], ['.bashrc', 'FILE.BAS'], ['con.txt', 'CON_.TXT'],
                 ['a.b.c.text', 'ABC.TEX'], ['résumé final.md', 'RSUMFINA.MD'],
                 ['SKIMMER.TXT', 'SKIMMER.TXT']];
  for (const [given, dos] of names) {
    const text = `The file named ${given}\r\n`.repeat(40);
    captured = page.evaluate(() => kitTest.frame(30));
    await dropFile(page, given, text);
    const shown = await captured;
    assert.ok(shown, `${given}: the run ended before its frame 30`);
    assert.equal(await page.textContent('#file-name'),
                 `Listing ${given} (${Buffer.byteLength(text)} bytes) as ${dos}.`);
    assert.deepEqual([shown.width, shown.height], [360, 480], `${given} is listed`);
    assert.equal(await page.textContent('#status'), 'SKIMMER is running.', given);
  }
  assert.doesNotMatch(await page.textContent('#console'), /inexistant|error/i);
  await page.evaluate(() => kitTest.stop());
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the screenshot button saves the frame at its own resolution; fullscreen fills the screen',
     async () => {
  const page = await openPage(browser, server.url);
  await clickProgram(page, 'figures', ['--clock', '0']);
  await waitForFrame(page, 100);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
  assert.match(download.suggestedFilename(), /^figures-\d{8}-\d{6}\.png$/);
  const file = join(files.dir, 'saved.png');
  await download.saveAs(file);
  const saved = readPng(file);
  assert.deepEqual([saved.width, saved.height], [360, 480]);
  assert.ok(colourCount(saved.pixels) > 1);

  // Fullscreen: the picture becomes the largest 4:3 rectangle the screen holds.
  const fitsTheScreen = () => {
    const c = document.getElementById('picture').getBoundingClientRect();
    const h = Math.min(window.innerHeight, window.innerWidth * 3 / 4);
    return document.fullscreenElement !== null && Math.abs(c.height - h) <= 1 &&
        Math.abs(c.width - h * 4 / 3) <= 1;
  };
  assert.equal(await page.evaluate(fitsTheScreen), false);
  await page.click('#fullscreen');
  await page.waitForFunction(fitsTheScreen, null, { timeout: kHangMs });
  await page.evaluate(() => kitTest.stop());
  await page.close();
});
