// The page's figures (docs/performance.md): the machine's work per frame in the page's worker
// against the native build's, measured the same way on both sides, and, over the time measured,
// the frame rate held, the frames presented and never shown, the bursts cut short and the
// sound's underruns. `node tests/web/measure.mjs [PROGRAM] [SECONDS]` (TAPESTRY and 60 s by
// default) after scripts/setup.sh --web; KIT_WEB_PAGE_DIR measures another build of the page.
//
// The machine's work is timed from a burst's start to the end of its frame, over the frames
// between the warm-up and its end, on both sides in two ways: in bursts of one frame per
// animation frame of a 60 Hz display (the page as a visitor runs it; natively, the pacer of the
// page waiting for a 60 Hz clock, at the same time as the page), and flat out (the bursts of one
// frame one after the other, the native run and the page's in turn; the page's test hook asks
// for it, where its build has it). The native side is
// build/tests/web_machine_cost (tests/web/machine_cost.cpp), the same run session with every
// frame drawn and the sound mixed. With KIT_MEASURE_INSPECT=1 the page's inspector panel is open
// (on its Palette tab) through every run of the page, and the time the page spends drawing it
// is given too.
import { spawn } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';

import { binDir, launchBrowser, openPage, pageDir, scratch, servePage } from './harness.mjs';

// Each program's run: its keys (TAPESTRY's scroller starts at 1 s, SKIMMER's listing once the
// banner is gone), its arguments, and when measuring starts.
const kRuns = {
  tapestry: { options: ['--keys', '1:Space'], args: [], warmUp: 5 },
  skimmer: { options: ['--keys', '1:Space'], args: ['SKIMMER.TXT'], warmUp: 5 },
  figures: { options: [], args: [], warmUp: 5 },
  opaline: { options: [], args: [], warmUp: 5 },
  colossus: { options: [], args: [], warmUp: 5 },
};
// Flat out, the machine time measured, and how many runs (the median is taken): the runs are
// short (Colossus ends after 205 s).
const kFlatOutSeconds = 180;
const kFlatOutRuns = 5;

const inspect = process.env.KIT_MEASURE_INSPECT === '1';
const program = process.argv[2] || 'tapestry';
const seconds = Number(process.argv[3] || 60);
const run = kRuns[program];
if (!run) throw new Error(`no program ${program}: ${Object.keys(kRuns).join(', ')}`);
const options = ['--clock', '0', ...run.options];
const total = run.warmUp + seconds;
const files = scratch();
copyFileSync(join(pageDir, '..', 'host', 'web', 'SKIMMER.TXT'), join(files.dir, 'SKIMMER.TXT'));

// The native machine's work per frame (ms), in bursts or flat out, to machine time `to` (s).
function native(bursts, to) {
  const exe = join(binDir, '..', 'tests', 'web_machine_cost');
  const args = [...(bursts ? ['--bursts'] : []), '--from', String(run.warmUp), program,
                ...options, '--seconds', String(to), '--', ...run.args];
  return new Promise((resolve, reject) => {
    const child = spawn(exe, args, { cwd: files.dir, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.on('error', reject);
    child.on('close', (status) => {
      if (status !== 0) { reject(new Error(`${exe}: ${err}`)); return; }
      const said = Object.fromEntries(out.trim().split('\n').map((l) => l.split(' ')));
      resolve({ msPerFrame: Number(said.busy_ms) / Number(said.frames), cut: Number(said.cut) });
    });
  });
}

const median = (values) => values.slice().sort((x, y) => x - y)[Math.floor(values.length / 2)];

const server = await servePage();
const browser = await launchBrowser();

// A run in the page to machine time `to` (s): the stats at the warm-up's end and at `to`, and
// those `during` takes in between.
async function pageRun(flatOut, to, during = null) {
  const page = await openPage(browser, server.url);
  if (flatOut) await page.evaluate(() => kitTest.setFlatOut(true));
  if (inspect) await page.evaluate(() => kitTest.setInspecting(true));
  await page.evaluate((o) => kitTest.setOptions(o), options);
  // The base build's test hook may lack statsAt: it is polled there.
  const statsAt = (ms) => page.evaluate(async (m) => {
    const taken = (s) => ({ ...s, wall: performance.now(), sound: kitTest.soundState().report });
    if (kitTest.statsAt) return taken(await kitTest.statsAt(m));
    for (;;) {
      const s = kitTest.stats();
      if (s && s.machineMs >= m) return taken(s);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }, ms);
  // A run that never gets there is hung: a paced run's machine time keeps to the wall clock.
  const at = (ms) => {
    let timer;
    const hung = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`the run did not reach ${ms} ms`)), ms + 120000);
    });
    return Promise.race([statsAt(ms), hung]).finally(() => clearTimeout(timer));
  };
  const warm = at(run.warmUp * 1000);
  const end = at(to * 1000);
  await page.click(`#programs button[data-program=${program}]`);
  const a = await warm;
  const b = during ? await during(page) : null;
  const last = await end;
  await page.evaluate(() => kitTest.stop());
  await page.close();
  return { a, b: b || last, end: last };
}

const row = (name, value) => console.log(`${name.padEnd(52)} ${value}`);
console.log(`${program}, ${seconds} s measured after ${run.warmUp} s${
    inspect ? ', the inspector open' : ''}`);

// In bursts: the page paced by its animation frames for the time measured, and at the same
// time the native machine in bursts of a 60 Hz clock (both mostly wait: they share the cores,
// and the load of the machine, alike).
const nativeRun = native(true, total);
const paced = await pageRun(false, total, async (page) => {
  await page.waitForTimeout(seconds * 1000);
  return page.evaluate(() => ({ ...kitTest.stats(), wall: performance.now(),
                                 sound: kitTest.soundState().report }));
});
const { a, b, end } = paced;
const nativeBursts = await nativeRun;
const pageBurstMs = (end.busyMs - a.busyMs) / (end.frames - a.frames);
row('native: machine ms per frame, in bursts', nativeBursts.msPerFrame.toFixed(4));
row('page: machine ms per frame, in bursts', pageBurstMs.toFixed(4));
row('page / native, in bursts', (pageBurstMs / nativeBursts.msPerFrame).toFixed(2));

// Flat out, where the page's build can.
const canFlatOut = await (async () => {
  const page = await openPage(browser, server.url);
  const has = await page.evaluate(() => typeof kitTest.setFlatOut === 'function');
  await page.close();
  return has;
})();
if (canFlatOut) {
  const nativeFlat = [];
  const pageFlat = [];
  const to = run.warmUp + kFlatOutSeconds;
  for (let i = 0; i < kFlatOutRuns; ++i) {
    nativeFlat.push((await native(false, to)).msPerFrame);
    const flat = await pageRun(true, to);
    pageFlat.push((flat.end.busyMs - flat.a.busyMs) / (flat.end.frames - flat.a.frames));
  }
  row('native: machine ms per frame, flat out (median)', median(nativeFlat).toFixed(4));
  row('page: machine ms per frame, flat out (median)', median(pageFlat).toFixed(4));
  row('page / native, flat out', (median(pageFlat) / median(nativeFlat)).toFixed(2));
}

// What the paced page did over the time measured.
const wallS = (b.wall - a.wall) / 1000;
const frames = b.frames - a.frames;
const times = b.frameTimes.slice(a.frameTimes.length - 1);
const gaps = [];
for (let i = 1; i < times.length; ++i) gaps.push(times[i] - times[i - 1]);
const gap = median(gaps);
const late = gaps.filter((g) => g > 1.5 * gap).length;
const presented = b.presented - a.presented;
row('page: ms per frame posted (worker: colours, copy)', ((b.presentMs - a.presentMs) / presented).toFixed(3));
if (b.drawMs !== undefined) {
  row('page: ms per frame drawn (page: canvas, scaling)', ((b.drawMs - a.drawMs) / presented).toFixed(3));
}
if (inspect) {
  row('page: ms per frame drawing the inspector', ((b.inspectMs - a.inspectMs) / presented).toFixed(3));
}
row('page: wall seconds measured', wallS.toFixed(1));
row('page: machine seconds run', ((b.machineMs - a.machineMs) / 1000).toFixed(2));
row('page: machine frames per wall second', (frames / wallS).toFixed(2));
row('page: animation frames per second', (gaps.length / wallS).toFixed(2));
row('page: animation frames over 1.5x the median', `${late} (median ${gap.toFixed(2)} ms)`);
row('page: frames presented', `${presented} of ${frames}`);
row('page: frames never shown', b.unshown - a.unshown);
row('page: animation frames without a new frame', gaps.length - presented);
row('page: bursts, of them cut short', `${b.bursts - a.bursts}, ${b.cut - a.cut}`);
row('page: sound underruns', b.sound.underruns - a.sound.underruns);
row('page: sound queue set right at once', b.audioResyncs - a.audioResyncs);

await browser.close();
server.stop();
files.remove();
