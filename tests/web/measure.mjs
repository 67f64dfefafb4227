// The page's figures (docs/performance.md): the machine's cost per frame in the browser against
// the native headless run of the same program and keys, and, over the time measured, the frame
// rate held, the frames presented and never shown, the bursts cut short and the sound's
// underruns. `node tests/web/measure.mjs [PROGRAM] [SECONDS]` (TAPESTRY and 60 s by default)
// after scripts/setup.sh --web.
import { spawnSync } from 'node:child_process';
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
const program = process.argv[2] || 'tapestry';
const seconds = Number(process.argv[3] || 60);
const run = kRuns[program];
if (!run) throw new Error(`no program ${program}: ${Object.keys(kRuns).join(', ')}`);
const options = ['--clock', '0', ...run.options];
const files = scratch();

// Native: the same run headless with every frame drawn (a screenshot owed at the end) and the
// sound mixed (a WAV), as fast as the machine runs; its frames are the page's over the same
// machine time.
const total = run.warmUp + seconds;
copyFileSync(join(pageDir, '..', 'host', 'web', 'SKIMMER.TXT'), join(files.dir, 'SKIMMER.TXT'));
// Its processor time (user and system), which other work on the machine does not swell.
const quote = (word) => `'${word.replace(/'/g, "'\\''")}'`;
const command = [join(binDir, program), '--headless', ...options, '--seconds', String(total),
                 '--screenshot', `${total}:${join(files.dir, 'end.png')}`,
                 '--wav', join(files.dir, 'all.wav'), '--', ...run.args].map(quote).join(' ');
const result = spawnSync('bash', ['-c', `TIMEFORMAT='%3U %3S'; time ${command} 2>/dev/null`],
                         { cwd: files.dir, encoding: 'utf8' });
if (result.status !== 0) throw new Error(`native run: ${result.stderr}`);
const [user, system] = result.stderr.trim().split(/\s+/).slice(-2).map(Number);
const nativeMs = (user + system) * 1000;

const server = await servePage();
const browser = await launchBrowser();
const page = await openPage(browser, server.url);
await page.evaluate((o) => kitTest.setOptions(o), options);
await page.click(`#programs button[data-program=${program}]`);
const snapshot = () => page.evaluate(() => ({ ...kitTest.stats(), wall: performance.now(),
                                              sound: kitTest.soundState().report }));
const reach = (ms) => page.waitForFunction(
    (w) => { const s = kitTest.stats(); return s && s.machineMs >= w; }, ms,
    { timeout: (ms + 60000), polling: 100 });
await reach(run.warmUp * 1000);
const a = await snapshot();
await page.waitForTimeout(seconds * 1000);
const b = await snapshot();
await reach(total * 1000);
const all = await snapshot();
await page.evaluate(() => kitTest.stop());
await browser.close();
server.stop();
files.remove();

const wallS = (b.wall - a.wall) / 1000;
const frames = b.frames - a.frames;
const times = b.frameTimes.slice(a.frameTimes.length - 1);
const gaps = [];
for (let i = 1; i < times.length; ++i) gaps.push(times[i] - times[i - 1]);
gaps.sort((x, y) => x - y);
const median = gaps[Math.floor(gaps.length / 2)];
const late = gaps.filter((g) => g > 1.5 * median).length;
const row = (name, value) => console.log(`${name.padEnd(48)} ${value}`);
console.log(`${program}, ${seconds} s measured after ${run.warmUp} s`);
// Both runs' costs per frame over the whole run of `total` machine seconds.
row('frames in the whole run', all.frames);
row('native: ms per frame (machine, VGA, mixer; CPU)', (nativeMs / all.frames).toFixed(3));
row('page: ms per frame in bursts (the same; wall)', (all.busyMs / all.frames).toFixed(3));
row('page: ms per frame presented (canvas)', ((b.presentMs - a.presentMs) / (b.presented - a.presented)).toFixed(3));
row('page: wall seconds measured', wallS.toFixed(1));
row('page: machine seconds run', ((b.machineMs - a.machineMs) / 1000).toFixed(2));
row('page: machine frames per wall second', (frames / wallS).toFixed(2));
row('page: animation frames per second', (gaps.length / wallS).toFixed(2));
row('page: animation frames over 1.5x the median', `${late} (median ${median.toFixed(2)} ms)`);
row('page: frames presented', `${b.presented - a.presented} of ${frames}`);
row('page: frames never shown', b.unshown - a.unshown);
row('page: animation frames without a new frame', (b.bursts - a.bursts) - (b.presented - a.presented));
row('page: bursts, of them cut short', `${b.bursts - a.bursts}, ${b.cut - a.cut}`);
row('page: sound underruns', b.sound.underruns - a.sound.underruns);
row('page: sound queue set right at once', b.audioResyncs - a.audioResyncs);
