// What the site is and how scripts/web's server (nginx with platform/backend/web/nginx-site.conf)
// serves it, asked with curl as any client would; and the compressed copies that compress.sh
// writes, whole after an interrupted run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { root, scratch, serve, stopAll, webDir } from './harness.mjs';

after(stopAll);

// One request: the status, the headers (lower-case names) and the body's bytes as sent.
function curl(url, ...args) {
  const head = path.join(scratch, 'head.txt'), body = path.join(scratch, 'body.bin');
  fs.rmSync(body, { force: true });  // curl writes no file for an empty body
  const r = spawnSync('curl', ['-s', '--path-as-is', '-D', head, '-o', body, ...args, url]);
  assert.equal(r.status, 0, `curl ${url}: ${r.stderr}`);
  const lines = fs.readFileSync(head, 'utf8').trim().split('\r\n');
  const headers = Object.fromEntries(lines.slice(1).map((l) => [l.slice(0, l.indexOf(':')).toLowerCase(), l.slice(l.indexOf(':') + 1).trim()]));
  return { status: Number(lines[0].split(' ')[1]), headers, body: fs.existsSync(body) ? fs.readFileSync(body) : Buffer.alloc(0) };
}

test('the site holds only what a browser loads', () => {
  const names = fs.readdirSync(webDir).filter((n) => !/\.(gz|br)$/.test(n)).sort();
  assert.deepEqual(names, ['Brimvale2.mod', 'Pelmora.dat', 'audio-worklet.js', 'index.html', 'libopenmpt.js', 'libopenmpt.wasm',
                           'page.js', 'presenter.js', 'quillbrook.js', 'quillbrook.wasm', 'scenarios']);
});

test('the server: precompressed copies where accepted, revalidation, ranges, no listing, no links, no NUL', async () => {
  // A copy of the site with a link planted in it to a file outside.
  const site = path.join(scratch, 'planted');
  fs.cpSync(webDir, site, { recursive: true });
  fs.writeFileSync(path.join(scratch, 'secret.txt'), 'not the site\'s\n');
  fs.symlinkSync(path.join(scratch, 'secret.txt'), path.join(site, 'secret.txt'));
  fs.symlinkSync(scratch, path.join(site, 'outside'));
  const at = await serve(site);
  const wasm = fs.readFileSync(path.join(site, 'quillbrook.wasm'));

  // Accept-Encoding -> the encoding sent; the body decodes to the file.
  const encodings = [
    { accept: 'gzip, deflate, br', encoding: 'br' },
    { accept: 'gzip', encoding: 'gzip' },
    { accept: 'br;q=0, gzip', encoding: 'gzip' },
    { accept: 'br;q=0', encoding: undefined },
    { accept: 'gzip;q=0', encoding: undefined },
    { accept: null, encoding: undefined },
  ];
  for (const c of encodings) {
    const r = curl(at + 'quillbrook.wasm', ...(c.accept === null ? [] : ['-H', 'Accept-Encoding: ' + c.accept]));
    assert.equal(r.status, 200);
    assert.equal(r.headers['content-encoding'], c.encoding, JSON.stringify(c));
    assert.equal(r.headers['content-type'], 'application/wasm');
    assert.match(r.headers.vary || '', /Accept-Encoding/);
    const decoded = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync }[c.encoding] || ((b) => b);
    assert.ok(decoded(r.body).equals(wasm), JSON.stringify(c));
    if (c.encoding) assert.ok(r.body.length < wasm.length / 2);
  }

  // Every answer is cross-origin isolated, the page's scripts are scripts.
  for (const name of ['', 'index.html', 'quillbrook.js', 'nothing-here']) {
    const r = curl(at + name);
    assert.equal(r.headers['cross-origin-opener-policy'], 'same-origin', name);
    assert.equal(r.headers['cross-origin-embedder-policy'], 'require-corp', name);
  }
  assert.match(curl(at + 'quillbrook.js').headers['content-type'], /^(application|text)\/javascript/);
  assert.match(curl(at).headers['content-type'], /^text\/html/);

  // A reload revalidates: unchanged files answer 304 with no body, by date or by tag.
  const first = curl(at + 'quillbrook.wasm', '-H', 'Accept-Encoding: br');
  for (const condition of [['If-Modified-Since', first.headers['last-modified']], ['If-None-Match', first.headers.etag]]) {
    const r = curl(at + 'quillbrook.wasm', '-H', 'Accept-Encoding: br', '-H', condition.join(': '));
    assert.equal(r.status, 304, condition[0]);
    assert.equal(r.body.length, 0);
  }
  const range = curl(at + 'quillbrook.wasm', '-r', '100-199');
  assert.equal(range.status, 206);
  assert.equal(range.headers['content-range'], `bytes 100-199/${wasm.length}`);
  assert.ok(range.body.equals(wasm.subarray(100, 200)));

  // No folder listing, nothing through a planted link, a NUL refused.
  const listing = curl(at + 'scenarios/');
  assert.notEqual(listing.status, 200);
  assert.ok(!listing.body.includes('frames.txt'));
  for (const name of ['secret.txt', 'outside/secret.txt']) {
    const r = curl(at + name);
    assert.notEqual(r.status, 200, name);
    assert.ok(!r.body.includes('not the site'), name);
  }
  assert.equal(curl(at + 'index.html%00').status, 400);
  assert.equal(curl(at + 'index.html%00.txt').status, 400);
  assert.equal(curl(at + 'CMakeCache.txt').status, 404);
});

test('compressed copies: an interrupted run leaves none broken, a second run makes them whole, a third makes none', async () => {
  const site = path.join(scratch, 'compressed');
  fs.mkdirSync(site);
  fs.chmodSync(site, 0o755);
  for (const name of ['index.html', 'quillbrook.wasm', 'libopenmpt.wasm', 'Pelmora.dat'])
    fs.copyFileSync(path.join(webDir, name), path.join(site, name));
  // As an older interrupted run left it: an empty copy, newer than its file, readable by no one else.
  fs.writeFileSync(path.join(site, 'libopenmpt.wasm.br'), '', { mode: 0o600 });
  // A copy that is not its file's content, and a copy of a file that is gone.
  fs.writeFileSync(path.join(site, 'Pelmora.dat.gz'), zlib.gzipSync('other bytes'));
  fs.writeFileSync(path.join(site, 'gone.js.br'), zlib.brotliCompressSync('gone'));
  const compress = (stop) => new Promise((resolve) => {
    const child = spawn('sh', [path.join(root, 'platform/backend/web/compress.sh'), site], { detached: true, stdio: 'ignore' });
    if (stop) setTimeout(() => process.kill(-child.pid, 'SIGINT'), stop);  // Ctrl+C in a build
    child.on('exit', (code, signal) => resolve(code ?? signal));
  });
  const copies = () => fs.readdirSync(site).filter((n) => /\.(gz|br)$/.test(n) || n.startsWith('.')).sort();
  const sources = ['Pelmora.dat', 'index.html', 'libopenmpt.wasm', 'quillbrook.wasm'];
  const decode = { br: zlib.brotliDecompressSync, gz: zlib.gunzipSync };
  const checkWhole = () => {
    for (const c of copies()) {
      const source = path.join(site, c.slice(0, -3));
      assert.ok(/\.(gz|br)$/.test(c) && fs.existsSync(source), `${c} is a copy of a file of the site`);
      assert.ok(decode[c.slice(-2)](fs.readFileSync(path.join(site, c))).equals(fs.readFileSync(source)), `${c} is whole`);
      assert.equal(fs.statSync(path.join(site, c)).mode & 0o777, 0o644, c);
    }
  };

  // Interrupted at several points: whatever is left is whole.
  for (const stop of [150, 600, 1500]) {
    assert.notEqual(await compress(stop), 0, 'interrupted');
    checkWhole();
  }
  assert.equal(await compress(0), 0);
  checkWhole();
  assert.deepEqual(copies(), sources.flatMap((s) => [s + '.br', s + '.gz']));

  // Served whole.
  const at = await serve(site);
  for (const [accept, suffix] of [['br', 'br'], ['gzip', 'gz']]) {
    const r = curl(at + 'libopenmpt.wasm', '-H', 'Accept-Encoding: ' + accept);
    assert.equal(r.headers['content-encoding'], accept);
    assert.ok(decode[suffix](r.body).equals(fs.readFileSync(path.join(site, 'libopenmpt.wasm'))));
  }

  // Unchanged files are not compressed again; a changed one is.
  const times = () => Object.fromEntries(copies().map((c) => [c, fs.statSync(path.join(site, c)).mtimeMs]));
  const before = times();
  await new Promise((r) => setTimeout(r, 20));
  fs.appendFileSync(path.join(site, 'index.html'), '<!-- changed -->\n');
  assert.equal(await compress(0), 0);
  checkWhole();
  const now = times();
  for (const c of Object.keys(before))
    assert.equal(now[c] !== before[c], c.startsWith('index.html'), `${c} made again only if its file changed`);
});
