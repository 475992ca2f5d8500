// The page bridge as a browser meets it: the token address, the cookie, the
// page's identity, a bound call with its event, and refusal without the token.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import type { Browser } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';

let server: ZelkServer;
let browser: Browser;

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  assert.equal(await server?.stop(), 0, 'zelk --serve ends with status 0 on SIGTERM');
});

/** Width and height from a PNG's IHDR chunk. */
function pngSize(bytes: Buffer): { width: number; height: number } {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', 'the icon is a PNG file');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

test('the token address sets the cookie, lands on / and lets the page call and listen with the cookie alone', async () => {
  const context = await newContext(browser);
  const page = await context.newPage();
  // Keep the interface's own script from running, so that the first
  // InitializeApplication (which emits only once per process) is ours.
  await page.route('**/*.js', (route) => route.abort());

  const response = await page.goto(server.loginUrl);
  assert.equal(response?.status(), 200);
  assert.equal(page.url(), `${server.origin}/`, 'the token is gone from the address bar');
  assert.equal(await page.title(), 'zelk');

  const cookies = await context.cookies();
  // The cookie is this run's own (cookies ignore ports; another zelk has another).
  const name = `zelk_token_${new URL(server.origin).port}`;
  const cookie = cookies.find((c) => c.name === name);
  assert.ok(cookie, `the ${name} cookie is set`);
  assert.equal(cookie.value, server.token);
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');
  assert.equal(cookie.path, '/');
  assert.equal(await page.evaluate(() => document.cookie), '', 'the page script cannot read the token');

  const iconHref = await page.locator('link[rel="icon"]').getAttribute('href');
  assert.equal(iconHref, '/logo-32.png');
  const icon = await context.request.get(`${server.origin}${iconHref}`);
  assert.equal(icon.status(), 200);
  assert.match(icon.headers()['content-type'] ?? '', /^image\/png/);
  assert.deepEqual(pngSize(await icon.body()), { width: 32, height: 32 });

  const outcome = await page.evaluate(async () => {
    const events = new EventSource('/api/events');
    try {
      await new Promise<void>((resolve, reject) => {
        events.onopen = () => resolve();
        events.onerror = () => reject(new Error('the events stream failed to open'));
      });
      const received = new Promise<string>((resolve, reject) => {
        events.addEventListener('updateStateAppSettings', (event) => resolve((event as MessageEvent<string>).data));
        setTimeout(() => reject(new Error('no updateStateAppSettings within 10 s')), 10_000);
      });
      const response = await fetch('/api/call/InitializeApplication', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: '[]',
      });
      const body = (await response.json()) as unknown;
      const data = await received;
      const settings = await fetch('/api/call/GetAppSettings', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: '[]',
      });
      return { status: response.status, body, data, settings: (await settings.json()) as { result?: { language?: string } } };
    } finally {
      events.close();
    }
  });
  assert.equal(outcome.status, 200);
  assert.deepEqual(outcome.body, { result: null });
  assert.equal(outcome.data, '[]', 'the event carries no payload');
  assert.ok(outcome.settings.result, 'the settings written by the initialization can be read');
  await context.close();
});

test('a browser context that never opened the token address is refused with 401', async () => {
  const context = await newContext(browser);
  const page = await context.newPage();
  // The page itself is public; the bridge behind it is not.
  const index = await page.goto(`${server.origin}/`);
  assert.equal(index?.status(), 200);
  for (const target of ['/api/runtime', '/api/events']) {
    const response = await context.request.get(`${server.origin}${target}`);
    assert.equal(response.status(), 401, `${target} needs the token`);
  }
  const call = await page.evaluate(async () => {
    const response = await fetch('/api/call/GetAppSettings', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '[]',
    });
    return { status: response.status, body: await response.text() };
  });
  assert.equal(call.status, 401);
  assert.deepEqual(JSON.parse(call.body), { error: 'unauthorized' });

  const wrongToken = await context.request.get(`${server.origin}/?token=${'0'.repeat(64)}`, { maxRedirects: 0 });
  assert.equal(wrongToken.status(), 401, 'a wrong token sets no cookie');
  assert.equal((await context.cookies()).length, 0);
  await context.close();
});
