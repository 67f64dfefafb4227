// What the browser tests share: the page served from build-web/page by scripts/serve_page.py on
// a free loopback port, Debian's Chromium headless driven by playwright-core, the native
// programs of build/bin run headless for the frames and the sound to compare with, and readers
// of their PNG and WAV files.
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test as nodeTest } from 'node:test';
import { inflateSync } from 'node:zlib';

import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const pageDir = process.env.KIT_WEB_PAGE_DIR || join(root, 'build-web', 'page');
export const binDir = process.env.KIT_BIN_DIR || join(root, 'build', 'bin');

// How long a test waits for what the page's machine does before it calls the run hung. The
// machine runs at the pace the browser gives it, which a loaded machine slows down: the wait
// only ends a run that would never get there.
export const kHangMs = 120000;

// Serves the page as scripts/web.sh does (scripts/serve_page.py, on a free loopback port);
// resolves with its address, its port, its log so far (its standard error) and a stop function.
export async function servePage() {
  if (!existsSync(join(pageDir, 'kit_module.wasm'))) {
    throw new Error(`no page in ${pageDir}: run scripts/setup.sh --web first`);
  }
  const server = spawn('python3', ['-u', join(root, 'scripts', 'serve_page.py'), '--port', '0',
                                   pageDir],
                       { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the page server did not start')), 10000);
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const address = /http:\/\/localhost:(\d+)\//.exec(said);
      if (address) { clearTimeout(timer); resolve(Number(address[1])); }
    });
    server.once('exit', (code) => reject(new Error(`the page server ended (${code})`)));
  });
  let log = '';
  server.stderr.on('data', (chunk) => { log += chunk; });
  return { url: `http://127.0.0.1:${port}/index.html`, port, log: () => log,
           stop: () => server.kill() };
}

// The types a static host gives the page's files.
const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                 '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

// Serves the page's folder as a static host that sends no headers of its own does: each file
// with its type, and nothing else (no Cross-Origin-Opener-Policy or -Embedder-Policy), on a free
// port of 127.0.0.1; resolves with the port and a stop function.
export async function serveStatic() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(pageDir, path === sep ? 'index.html' : path);
    if (!file.startsWith(pageDir + sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port,
           stop: () => { server.closeAllConnections(); server.close(); } };
}

// The chromium on PATH (or KIT_CHROMIUM).
export function chromiumPath() {
  if (process.env.KIT_CHROMIUM) return process.env.KIT_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('no chromium on PATH: run scripts/setup.sh --web first');
}

// A test of the page, ended as failed if it is still running after ten minutes: a page that
// never shows a frame it is waiting for must not hang the suite. (Every test takes well under a
// minute.)
export function test(name, body) {
  return nodeTest(name, { timeout: 10 * 60 * 1000 }, body);
}

// A test file's page server, browser and scratch directory: made before its tests and gone
// after them (the members of the object returned are there once the tests run).
export function pageSuite() {
  const suite = { server: null, browser: null, files: null };
  before(async () => {
    suite.server = await servePage();
    suite.browser = await launchBrowser();
    suite.files = scratch();
  });
  after(async () => {
    if (suite.browser) await suite.browser.close();
    if (suite.server) suite.server.stop();
    if (suite.files) suite.files.remove();
  });
  return suite;
}

// Chromium headless; args are further command-line switches.
export function launchBrowser({ args = [] } = {}) {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    // Chromium's sandbox cannot run as root; everyone else keeps it.
    chromiumSandbox: !(process.getuid && process.getuid() === 0),
    // Without these Chromium keeps reaching for the network, which a test machine may not have.
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run', ...args],
  });
}

// A fresh tab with the page loaded and its module ready, in a context of its own (or in the
// browser context given as `browser`, whose tabs share their service workers and ignore the
// settings); init runs in the page before its scripts; context holds the tab's settings beside
// its size (hasTouch: a touch screen).
export async function openPage(browser, url, { init = null, context = {} } = {}) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, ...context });
  if (init) await page.addInitScript(init);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.errors = errors;
  await page.goto(url);
  await page.waitForFunction(() => window.kitTest && window.kitTest.ready(), null,
                             { timeout: kHangMs });
  return page;
}

// Opens a program from the page's list, as a visitor does, with host options for the run.
export async function clickProgram(page, name, options) {
  await page.evaluate((o) => kitTest.setOptions(o), options);
  await page.click(`#programs button[data-program=${name}]`);
}

// Waits until the page's run has reached frame n.
export async function waitForFrame(page, n, timeout = kHangMs) {
  await page.waitForFunction((frame) => { const s = kitTest.stats(); return s && s.frames >= frame; },
                             n, { timeout, polling: 50 });
}

// Waits until the page's run of the named program has ended; resolves with the status line.
export async function waitForEnd(page, name, timeout = kHangMs) {
  await page.waitForFunction((program) => {
    const run = kitTest.page.run;
    return run && run.program.name === program && run.ended;
  }, name, { timeout, polling: 50 });
  return page.textContent('#status');
}

// A scratch directory, removed by the returned function.
export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), 'kit-web-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Runs a native program headless (in the directory cwd when given); returns its exit status.
export function runNative(program, args, { cwd = undefined } = {}) {
  const exe = join(binDir, program);
  if (!existsSync(exe)) throw new Error(`no ${exe}: build the native programs first`);
  const result = spawnSync(exe, ['--headless', ...args],
                           { encoding: 'utf8', timeout: 120000, cwd });
  if (result.error) throw result.error;
  // Status 2 is a bad host option: the test's own fault.
  if (result.status === 2) throw new Error(`${program} ${args.join(' ')}: ${result.stderr}`);
  return result.status;
}

// An 8-bit RGB or RGBA PNG (as the native host and the browser write them) as RGBA bytes.
export function readPng(file) {
  const bytes = readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${file}: not 8-bit, not interlaced`);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`${file}: colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[4 * i] = rows[channels * i];
    rgba[4 * i + 1] = rows[channels * i + 1];
    rgba[4 * i + 2] = rows[channels * i + 2];
    rgba[4 * i + 3] = channels === 4 ? rows[channels * i + 3] : 255;
  }
  return { width, height, pixels: rgba };
}

// The samples of a 16-bit mono PCM WAV.
export function readWav(file) {
  const bytes = readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('ascii', at, at + 4) === 'data') {
      const samples = new Int16Array(size / 2);
      for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readInt16LE(at + 8 + 2 * i);
      return samples;
    }
    at += 8 + size;
  }
  throw new Error(`${file}: no data chunk`);
}

// Where two pixel arrays first differ, as "x,y: page r,g,b,a native r,g,b,a"; "" when equal.
export function firstDifference(a, b, width) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) {
    if (a[i] !== b[i]) {
      const p = Math.floor(i / 4);
      return `${p % width},${Math.floor(p / width)}: page ${Array.from(a.slice(4 * p, 4 * p + 4))}` +
          ` native ${Array.from(b.slice(4 * p, 4 * p + 4))}`;
    }
  }
  return a.length === b.length ? '' : `lengths ${a.length} and ${b.length}`;
}

// How many different colours a picture has.
export function colourCount(pixels) {
  const seen = new Set();
  for (let i = 0; i < pixels.length; i += 4) {
    seen.add(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
  }
  return seen.size;
}
