// The page's local server (scripts/serve_page.py, as scripts/web.sh runs it): it answers only to
// this machine's own names, so that a page elsewhere cannot reach it through DNS rebinding, and
// a malformed request gets 400, never a traceback or a file.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { after, before } from 'node:test';

import { launchBrowser, servePage, test } from './harness.mjs';

let server;

before(async () => { server = await servePage(); });
after(() => { if (server) server.stop(); });

// Sends one request as it is written (lines joined with CR LF) and resolves with the status
// line and the headers of the answer.
function request(lines) {
  return new Promise((resolve, reject) => {
    const socket = connect(server.port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const head = Buffer.concat(chunks).toString('latin1').split('\r\n\r\n')[0].split('\r\n');
      resolve({ status: head[0], headers: head.slice(1).join('\n').toLowerCase() });
    });
    socket.end(`${lines.join('\r\n')}\r\n\r\n`, 'latin1');
  });
}

test('the page server refuses a Host not of this machine and a malformed request', async () => {
  const here = `localhost:${server.port}`;
  const cases = [
    // The page itself, under every loopback name.
    [['GET /index.html HTTP/1.1', `Host: ${here}`], 200],
    [['GET / HTTP/1.1', `Host: 127.0.0.1:${server.port}`], 200],
    [['HEAD /page.js HTTP/1.1', `Host: [::1]:${server.port}`], 200],
    [['GET /index.html HTTP/1.1', 'Host: LOCALHOST'], 200],
    [['GET /nosuch.js HTTP/1.1', `Host: ${here}`], 404],
    // Another name that leads here (DNS rebinding), or a loopback address spelt otherwise.
    [['GET /index.html HTTP/1.1', `Host: rebound.example:${server.port}`], 421],
    [['GET /index.html HTTP/1.1', 'Host: 0x7f000001'], 421],
    // No Host, two, or one that is no host name.
    [['GET /index.html HTTP/1.1'], 400],
    [['GET /index.html HTTP/1.1', `Host: ${here}`, `Host: ${here}`], 400],
    [['GET /index.html HTTP/1.1', 'Host: localhost:80a'], 400],
    [['GET /index.html HTTP/1.1', 'Host: local host'], 400],
    // Paths with a NUL, a control character, an escape that is not UTF-8, a '..', or none.
    [['GET /page.js%00.html HTTP/1.1', `Host: ${here}`], 400],
    [['GET /page.js%1b[2J HTTP/1.1', `Host: ${here}`], 400],
    [['GET /%ff%fe HTTP/1.1', `Host: ${here}`], 400],
    [['GET /../../etc/passwd HTTP/1.1', `Host: ${here}`], 400],
    [['GET http://rebound.example/index.html HTTP/1.1', `Host: ${here}`], 400],
    // Not a request line.
    [['GARBAGE'], 400],
    [['GET /index.html HTTP/9'], 400],
  ];
  for (const [lines, status] of cases) {
    const answer = await request(lines);
    assert.match(answer.status, new RegExp(`^HTTP/1\\.[01] ${status} `),
                 `${JSON.stringify(lines)}: ${answer.status}`);
  }
  // The module is served with the type browsers require of it; the server still answers after
  // every refusal. Every answer isolates the page, so that it may share memory with its worker.
  const wasm = await request(['GET /kit_module.wasm HTTP/1.1', `Host: ${here}`]);
  assert.match(wasm.status, / 200 /);
  assert.match(wasm.headers, /^content-type: application\/wasm$/m);
  for (const answer of [wasm, await request(['GET /nosuch.js HTTP/1.1', `Host: ${here}`])]) {
    assert.match(answer.headers, /^cross-origin-opener-policy: same-origin$/m);
    assert.match(answer.headers, /^cross-origin-embedder-policy: require-corp$/m);
  }
  // The log has every request (the last one's line may come after its answer), and no
  // traceback.
  while (!/"GET \/kit_module\.wasm HTTP\/1\.1" 200/.test(server.log())) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.match(server.log(), /"GET \/page\.js%00\.html HTTP\/1\.1" 400/);
  assert.doesNotMatch(server.log(), /Traceback/);
  // The log escapes what would drive a terminal.
  assert.doesNotMatch(server.log(), /\x1b/);
});

test('a page under another name that resolves to 127.0.0.1 gets nothing from the server',
     async () => {
  const browser = await launchBrowser({
    args: ['--host-resolver-rules=MAP rebound.example 127.0.0.1'],
  });
  try {
    const page = await browser.newPage();
    const refused = await page.goto(`http://rebound.example:${server.port}/index.html`);
    assert.equal(refused.status(), 421);
    assert.doesNotMatch(await page.content(), /kit_module/);
    const served = await page.goto(`http://localhost:${server.port}/index.html`);
    assert.equal(served.status(), 200);
  } finally {
    await browser.close();
  }
});
