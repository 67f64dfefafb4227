// The page's service worker, for a server that cannot send the headers that shared memory needs
// (a static host): it answers every request for the page's own files with the file as the
// server sent it, plus Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy:
// require-corp, which isolate the page so that the browser lets it share memory with its machine.
// Requests for other sites' files are left to the browser.
'use strict';

// Statuses whose responses have no body.
const kNoBody = new Set([101, 204, 205, 304]);

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
    const headers = new Headers(response.headers);
    headers.set('Cross-Origin-Opener-Policy', 'same-origin');
    headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
    return new Response(kNoBody.has(response.status) ? null : response.body,
                        { status: response.status, statusText: response.statusText, headers });
  }));
});
