// How fast the start screen comes: `zelk --serve` and headless Chromium,
// from navigation to the start screen drawn, the first time (a cold browser
// cache) and then warm (median of several loads), with the bytes that came
// over the wire. Prints the figures; asserts nothing (timings belong here, not
// in tests). Usage: node scripts/measure-startup.mjs [BUILD_DIR]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(root, process.argv[2] ?? 'build');
const data = mkdtempSync(path.join(tmpdir(), 'zelk-measure-'));
const zelk = spawn(path.join(buildDir, 'zelk'), ['--serve'], {
  env: { ...process.env, XDG_DATA_HOME: data, SESSION_ID: '' },
  stdio: ['ignore', 'pipe', 'ignore'],
});
const url = await new Promise((resolve, reject) => {
  let out = '';
  zelk.stdout.setEncoding('utf8');
  zelk.stdout.on('data', (chunk) => {
    out += chunk;
    const match = /serving on (\S+)/.exec(out);
    if (match) resolve(match[1]);
  });
  zelk.on('exit', () => reject(new Error('zelk --serve ended before serving')));
});

const browser = await chromium.launch({
  executablePath: process.env.ZELK_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
// The page notes, frame by frame, when the start screen's button is first on
// screen: the time is taken inside the page, not when a poll from outside
// happens to look.
await page.addInitScript(() => {
  const look = () => {
    const button = document.querySelector('[data-testid="new-project-button"]');
    if (button !== null && button.getBoundingClientRect().width > 0) {
      globalThis.__startScreenDrawnAt = performance.now();
    } else {
      requestAnimationFrame(look);
    }
  };
  requestAnimationFrame(look);
});
let bytes = 0;
page.on('response', async (response) => {
  const length = Number((await response.allHeaders())['content-length'] ?? 0);
  bytes += Number.isFinite(length) ? length : 0;
});

/** Milliseconds from the start of navigation to the start screen's button on screen. */
async function load(address) {
  bytes = 0;
  await page.goto(address, { waitUntil: 'commit' });
  const drawn = await page.waitForFunction(() => globalThis.__startScreenDrawnAt, undefined, { timeout: 30_000 });
  const ms = await drawn.jsonValue();
  // Every request of the load has finished before the bytes are counted.
  await page.waitForLoadState('networkidle');
  return { ms, bytes };
}

const cold = await load(url);
const warm = [];
for (let i = 0; i < 7; i++) warm.push(await load(new URL('/', url).toString()));
warm.sort((a, b) => a.ms - b.ms);
const median = warm[Math.floor(warm.length / 2)];
console.log(`start screen, cold browser: ${cold.ms.toFixed(0)} ms (${(cold.bytes / 1024).toFixed(0)} KiB transferred)`);
console.log(
  `start screen, warm browser: median ${median.ms.toFixed(0)} ms of ${warm.length} loads ` +
    `(min ${warm[0].ms.toFixed(0)}, max ${warm[warm.length - 1].ms.toFixed(0)}; ${(median.bytes / 1024).toFixed(0)} KiB transferred)`,
);
await browser.close();
zelk.kill('SIGTERM');
rmSync(data, { recursive: true, force: true });
