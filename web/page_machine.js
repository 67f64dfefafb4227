// The page's machine: the Web Worker that runs kit_module.js (machine_worker.js) and the control
// block shared with it, which the browser gives only to a page isolated from other sites; a page
// that is not reloads itself once through its service worker (isolation.js), which isolates it.
'use strict';

(() => {
  const { Control } = KitRings;

  // The mark that the page has already reloaded itself through its service worker.
  const kIsolationTried = 'kit-isolation-tried';

  // A page not isolated (its server sends no Cross-Origin-Opener-Policy and
  // Cross-Origin-Embedder-Policy) registers its service worker (isolation.js), which adds those
  // headers to the page's own files, and loads itself again through it; true when it does.
  // Once only: a page still not isolated after that stays, and says why.
  async function isolateThroughServiceWorker() {
    if (!window.isSecureContext || !navigator.serviceWorker) return false;
    if (sessionStorage.getItem(kIsolationTried)) {
      sessionStorage.removeItem(kIsolationTried);
      return false;
    }
    try {
      await navigator.serviceWorker.register('isolation.js');
      await navigator.serviceWorker.ready;
    } catch (error) {
      console.warn('the service worker could not be registered:', error);
      return false;
    }
    sessionStorage.setItem(kIsolationTried, '1');
    location.reload();
    return true;
  }

  const code = (text) => {
    const element = document.createElement('code');
    element.textContent = text;
    return element;
  };

  class Machine {
    // onMessage(data): what the worker says of a run; onFailure(message): the worker failed.
    constructor(onMessage, onFailure) {
      this.control = typeof SharedArrayBuffer === 'function' && window.crossOriginIsolated
          ? new Control() : null;
      this.worker = null;
      this.onMessage = onMessage;
      this.onFailure = onFailure;
    }

    // Starts the worker; resolves with the names of the programs its module has, separated by
    // spaces, or with null when there is no machine (the element `loading` then says why).
    async load(loading) {
      // Opened as a file, the page cannot load its module: browsers fetch nothing for a file://
      // page. It says how to serve it instead.
      if (location.protocol === 'file:') {
        loading.textContent = 'This page must be served over HTTP: opened as a file, the ' +
            'browser does not load its machine. In the project\'s folder run ';
        loading.append(code('scripts/web.sh'), ', then open ', code('http://localhost:8000/'),
                       '.');
        return null;
      }
      // The machine and the page share memory, which the browser allows only in a page
      // isolated from other sites' windows and files: served with two headers (as
      // scripts/web.sh serves it), or, from a server that cannot send them, through the page's
      // service worker, which adds them.
      if (this.control) sessionStorage.removeItem(kIsolationTried);
      if (!this.control) {
        if (await isolateThroughServiceWorker()) return null;
        loading.textContent = 'This page needs memory shared with its machine, which the ' +
            'browser gives only to a page served with the headers ';
        loading.append(code('Cross-Origin-Opener-Policy: same-origin'), ' and ',
                       code('Cross-Origin-Embedder-Policy: require-corp'),
                       '. It did not get them (browsers ignore them over plain HTTP except on ' +
                       'localhost), and it cannot add them itself here: that takes a service ' +
                       'worker, which runs only over HTTPS or on localhost. Serve it with ',
                       code('scripts/web.sh'), ', or over HTTPS.');
        return null;
      }
      const ready = new Promise((resolve, reject) => {
        this.worker = new Worker('machine_worker.js');
        this.worker.onmessage = (e) => {
          const data = e.data;
          if (data.kind === 'ready') resolve(data.programs);
          else if (data.kind === 'failed') reject(new Error(data.error));
          else this.onMessage(data);
        };
        this.worker.onerror = (e) => {
          e.preventDefault();
          const error = new Error(e.message || 'the machine\'s worker failed');
          reject(error);
          this.onFailure(error.message);
        };
      });
      try {
        return await ready;
      } catch (error) {
        loading.textContent = `The machine could not be loaded: ${error.message}`;
        return null;
      }
    }
  }

  globalThis.KitMachine = Machine;
})();
