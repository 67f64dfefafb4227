// The visitor's file for SKIMMER: a file picked or dropped, taken as a DOS file (its name made
// an 8.3 name, a Unix text given DOS line ends) for the machine's folder of the visitor's file.
'use strict';

(() => {
  // The largest file the visitor may give SKIMMER.
  const kMaxFileBytes = 16 << 20;

  // The folder of the visitor's file in the machine: SKIMMER is given the file by its path there.
  // It is not the DOS current directory (/files, the page's own text) and no data file is ever
  // looked up in it, so a file named like a data file (SKIMMER.F14) is only listed.
  const kVisitorDir = '/VISITOR';

  // The devices of DOS: a file cannot take one of these names, whatever its extension.
  const kDosDevices = new Set(['CON', 'PRN', 'AUX', 'NUL', 'COM1', 'COM2', 'COM3', 'COM4', 'LPT1',
                               'LPT2', 'LPT3']);

  // A file's name as a DOS 8.3 name: upper case, letters, digits, '_' and '-' only, the name
  // before the last dot cut to 8 and the extension after it to 3; a name with nothing left is
  // FILE, a device's name gets a '_' (CON.TXT becomes CON_.TXT).
  function dosName(name) {
    const upper = name.toUpperCase();
    const dot = upper.lastIndexOf('.');
    const keep = (part) => part.replace(/[^A-Z0-9_-]/g, '');
    let base = keep(dot < 0 ? upper : upper.slice(0, dot)).slice(0, 8) || 'FILE';
    const ext = dot < 0 ? '' : keep(upper.slice(dot + 1)).slice(0, 3);
    if (kDosDevices.has(base)) base = `${base}_`;
    return ext ? `${base}.${ext}` : base;
  }

  // A copy of a text with Unix line ends (line feeds, and no carriage return at all) with DOS
  // line ends (CR LF); null for any other file, which is listed as it is.
  function withDosLineEnds(bytes) {
    const kCr = 13;
    const kLf = 10;
    let lineFeeds = 0;
    for (const b of bytes) {
      if (b === kCr) return null;
      if (b === kLf) ++lineFeeds;
    }
    if (lineFeeds === 0) return null;
    const copy = new Uint8Array(bytes.length + lineFeeds);
    let at = 0;
    for (const b of bytes) {
      if (b === kLf) copy[at++] = kCr;
      copy[at++] = b;
    }
    return copy;
  }

  globalThis.KitVisitorFile = { kVisitorDir, kMaxFileBytes, dosName, withDosLineEnds };
})();
