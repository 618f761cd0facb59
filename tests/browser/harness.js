// Shared plumbing for the browser tests: a static server over web/ on loopback,
// Debian's Chromium driven by playwright-core, and a folder for test artefacts.
import { createServer } from 'node:http';
import { readFile, mkdir } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const WEB_DIR = join(ROOT, 'web');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
};

// Serves web/ at http://127.0.0.1:<port>/. Paths outside web/ are refused.
export async function startServer() {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(WEB_DIR, path === '/' ? '/index.html' : path));
    if (!file.startsWith(WEB_DIR + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

export const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

// The flags keep Chromium from reaching for the network, which this machine does not have.
// The pages' server and a headless browser for one test file: started before its tests (then the
// file's own `setUp` runs with them), closed after them. The returned record holds both.
export function serverAndBrowser(setUp = async () => {}) {
  const session = { server: null, browser: null };
  before(async () => {
    session.server = await startServer();
    session.browser = await launchBrowser();
    await setUp(session);
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// Where tests write screenshots and exported images for a person to look at.
export async function artifactsDir(name) {
  const dir = join(process.env.GLIMRA_ARTIFACTS ?? join(ROOT, 'test-artifacts'), name);
  await mkdir(dir, { recursive: true });
  return dir;
}

// A stand-in for the shell's script object, installed before the page's scripts run.
// It records every command call and emit, and lets the test deliver events with
// `window.__deliver(name, payload)`. Commands answer from `answers` (name → value);
// an unknown command rejects, as the shell does.
export async function installShellStandIn(page, answers = {}) {
  await page.addInitScript((answersArg) => {
    const listeners = new Map();
    const calls = [];
    const emits = [];
    window.__shellCalls = calls;
    window.__shellEmits = emits;
    window.__deliver = (name, payload) => {
      for (const fn of listeners.get(name) ?? []) fn({ event: name, payload });
    };
    window.__SHELL__ = {
      invoke(command, args = {}) {
        calls.push({ command, args });
        if (command in answersArg) return Promise.resolve(answersArg[command]);
        return Promise.reject(`command ${command} not found`);
      },
      event: {
        listen(name, handler) {
          if (!listeners.has(name)) listeners.set(name, new Set());
          listeners.get(name).add(handler);
          return Promise.resolve(() => listeners.get(name).delete(handler));
        },
        unlisten(name, handler) {
          listeners.get(name)?.delete(handler);
        },
        emit(name, payload) {
          emits.push({ name, payload });
          window.__deliver(name, payload);
          return Promise.resolve();
        },
      },
    };
  }, answers);
}
