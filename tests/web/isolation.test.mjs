// The page's shared memory (Debian's Chromium, headless): the machine's worker shares memory
// with the page, which the browser allows only in a page isolated by two headers. The page
// server sends them; from a static host that sends none the page isolates itself through its
// service worker, and where it cannot (no secure context) it says what is missing.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before } from 'node:test';

import {
  firstDifference, launchBrowser, openPage, readPng, runNative, scratch, servePage, serveStatic,
  test,
} from './harness.mjs';

let files;
before(() => { files = scratch(); });
after(() => { if (files) files.remove(); });

// FIGURES' frame 150 in the page equals the native one: the machine runs there.
async function assertFiguresRun(page) {
  const shot = join(files.dir, 'figures-150.png');
  if (!files.figures) {
    assert.equal(runNative('figures', ['--clock', '0', '--frames', '150', '--screenshot',
                                       `f150:${shot}`]), 0);
    files.figures = readPng(shot);
  }
  const captured = page.evaluate(() => kitTest.frame(150));
  await page.evaluate(() => kitTest.setOptions(['--clock', '0']));
  await page.click('#programs button[data-program=figures]');
  const frame = await captured;
  assert.equal(firstDifference(Uint8Array.from(frame.pixels), files.figures.pixels, frame.width),
               '');
  await page.evaluate(() => kitTest.stop());
}

const registrations = (page) => page.evaluate(
    async () => (await navigator.serviceWorker.getRegistrations()).length);

test('served by the page server the page is isolated by its headers, without a service worker',
     async () => {
  const server = await servePage();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, server.url);
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
    assert.equal(await registrations(page), 0);
    await assertFiguresRun(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.stop();
  }
});

test('from a static host without the headers the page isolates itself through its service worker',
     async () => {
  const host = await serveStatic();
  const browser = await launchBrowser();
  try {
    // The first load registers the service worker and loads the page again through it.
    const context = await browser.newContext();
    const page = await openPage(context, `http://127.0.0.1:${host.port}/index.html`);
    const loadType = (p) => p.evaluate(() => performance.getEntriesByType('navigation')[0].type);
    assert.equal(await loadType(page), 'reload');
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await assertFiguresRun(page);
    assert.deepEqual(page.errors, []);
    // A page opened later in the same browser is isolated from its first load.
    const again = await openPage(context, `http://127.0.0.1:${host.port}/index.html`);
    assert.equal(await loadType(again), 'navigate');
    assert.equal(await again.evaluate(() => window.crossOriginIsolated), true);
  } finally {
    await browser.close();
    host.stop();
  }
});

test('where the page cannot isolate itself it says which headers it needs', async () => {
  const host = await serveStatic();
  // Under a name of its own the host is no secure context: no service worker runs there.
  const browser = await launchBrowser({ args: ['--host-resolver-rules=MAP static.example 127.0.0.1'] });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`http://static.example:${host.port}/index.html`);
    await page.waitForFunction(() => /Cross-Origin-Embedder-Policy/.test(
        document.getElementById('loading').textContent));
    assert.match(await page.textContent('#loading'),
                 /shared with its machine.*Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp.*scripts\/web\.sh/);
    assert.equal(await page.$$eval('#programs li', (items) => items.length), 0);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    host.stop();
  }
});
