// The page's figures (docs/performance.md): the machine's cost per frame in the browser against
// the native headless run of the same program and keys, and over a minute of TAPESTRY's
// scroller the frame rate held, the frames presented and never shown, the bursts cut short and
// the sound's underruns. `node tests/web/measure.mjs [SECONDS]` after scripts/setup.sh --web.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';

import { binDir, launchBrowser, openPage, scratch, servePage } from './harness.mjs';

const seconds = Number(process.argv[2] || 60);
const warmUp = 5;  // the scroller starts at 1 s; measuring starts at warmUp
const options = ['--clock', '0', '--keys', '1:Space'];
const files = scratch();

// Native: the same run headless with every frame drawn (a screenshot owed at the end) and the
// sound mixed (a WAV), as fast as the machine runs.
const total = warmUp + seconds;
const started = process.hrtime.bigint();
const result = spawnSync(join(binDir, 'tapestry'),
                         ['--headless', ...options, '--seconds', String(total),
                          '--screenshot', `${total}:${join(files.dir, 'end.png')}`,
                          '--wav', join(files.dir, 'all.wav')]);
const nativeMs = Number(process.hrtime.bigint() - started) / 1e6;
if (result.status !== 0) throw new Error(`native run: ${result.stderr}`);
// One second of text mode at 70.09 Hz, then mode Y at 59.98 Hz.
const nativeFrames = Math.round(70.09 + (total - 1) * 59.98);

const server = await servePage();
const browser = await launchBrowser();
const page = await openPage(browser, server.url);
await page.evaluate((o) => kitTest.setOptions(o), options);
await page.click('#programs button[data-program=tapestry]');
const snapshot = () => page.evaluate(() => ({ ...kitTest.stats(), wall: performance.now(),
                                              sound: kitTest.soundState().report }));
await page.waitForFunction((w) => { const s = kitTest.stats(); return s && s.machineMs >= w; },
                           warmUp * 1000, { timeout: 60000, polling: 100 });
const a = await snapshot();
await page.waitForTimeout(seconds * 1000);
const b = await snapshot();
await page.evaluate(() => kitTest.stop());
await browser.close();
server.stop();
files.remove();

const wallS = (b.wall - a.wall) / 1000;
const frames = b.frames - a.frames;
const intervals = b.frameTimes.slice(a.frameTimes.length - 1);
const gaps = [];
for (let i = 1; i < intervals.length; ++i) gaps.push(intervals[i] - intervals[i - 1]);
gaps.sort((x, y) => x - y);
const median = gaps[Math.floor(gaps.length / 2)];
const late = gaps.filter((g) => g > 1.5 * median).length;
const row = (name, value) => console.log(`${name.padEnd(44)} ${value}`);
row('native: ms per frame (machine, VGA, mixer)', (nativeMs / nativeFrames).toFixed(3));
row('page: ms per frame in bursts (the same)', ((b.busyMs - a.busyMs) / frames).toFixed(3));
row('page: ms per frame presenting (canvas)', ((b.presentMs - a.presentMs) / (b.presented - a.presented)).toFixed(3));
row('page: wall seconds measured', wallS.toFixed(1));
row('page: machine seconds run', ((b.machineMs - a.machineMs) / 1000).toFixed(2));
row('page: machine frames per wall second', (frames / wallS).toFixed(2));
row('page: animation frames per second', (gaps.length / wallS).toFixed(2));
row('page: animation frames over 1.5x the median', `${late} (median ${median.toFixed(2)} ms)`);
row('page: frames presented', `${b.presented - a.presented} of ${frames}`);
row('page: frames never shown', b.unshown - a.unshown);
row('page: bursts, of them cut short', `${b.bursts - a.bursts}, ${b.cut - a.cut}`);
row('page: animation frames without a new frame', (b.bursts - a.bursts) - (b.presented - a.presented));
row('page: sound underruns', b.sound.underruns - a.sound.underruns);
row('page: sound queue set right at once', b.audioResyncs - a.audioResyncs);
