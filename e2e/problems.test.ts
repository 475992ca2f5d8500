// The timeline checks itself: a caption off the frame shows in the problems
// list (opened from the timeline's badge), its quick fix moves it inside and
// undo brings it back; "Fix with AI" shows the model the problem's frame and
// applies the patch it answers.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { startFakes } from './support/fakes.ts';
import type { FakeServices } from './support/fakes.ts';
import { makePng } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { imageEvent, patchAnswer, textEvent, timeline } from './support/timeline.ts';

const artifacts = artifactFolder('problems');
const media = tempFolder('problems-media');
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

interface StoredText {
  timeline: { type: string; text?: { position: { values: { x: number; y: number }[] } } }[];
}

async function captionX(): Promise<number> {
  const stored = await driver.result<StoredText>('GetTimeline');
  return stored.timeline[1].text?.position.values[0].x ?? Number.NaN;
}

/** A caption whose box starts at 110 % of the frame's width: wholly off its right edge. */
function offFrame(): Record<string, unknown> {
  const caption = textEvent('Off the edge', '00:00:00.500', '00:00:03.500');
  const text = caption.text as { position: { values: { x: number; y: number }[] } };
  text.position.values = [{ x: 1.1, y: 0.5 }];
  return caption;
}

before(async () => {
  fakes = await startFakes();
  server = await startZelk({ anthropicBaseUrl: fakes.messagesUrl });
  browser = await launchBrowser();
  context = await newContext(browser, 'ja-JP');
  driver = await PageDriver.open(context, server);
  await driver.createProject();
  await driver.addFiles([makePng(media, 'night.png', 1280, 720, '0x102040')]);
  await driver.resourceItem('night').waitFor();
  const [night] = await driver.pageResources();
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, claude: { apiKey: 'sk-ant-e2e-problems' } }]);
  await driver.result('UpdateTimeline', [
    timeline(imageEvent(night.id, '00:00:00.000', '00:00:04.000'), offFrame()),
  ]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

test('a caption off the frame is counted on the badge and listed with its time', async () => {
  const badge = driver.byTestId('timeline-problems-badge');
  await badge.and(driver.page.locator('[data-count="1"]')).waitFor();
  await badge.click();
  const item = driver.byTestId('problem-item');
  await item.filter({ hasText: '字幕が画面から' }).waitFor();
  assert.equal(await item.getAttribute('data-code'), 'text.outside_frame');
  assert.equal(await item.getAttribute('data-event'), '1');
  assert.match((await item.textContent()) ?? '', /0:00\.5–0:03\.5/);
  // A click seeks to the problem and selects its block.
  await item.locator('.problem-show').click();
  await driver.byTestId('timeline-block').nth(1).and(driver.page.locator('.selected')).waitFor();
  await driver.screenshot(artifacts, 'caption-off-frame-ja');
});

test('the quick fix moves the caption inside the frame; undo brings it back', async () => {
  await driver.byTestId('problem-quick-fix').click();
  await driver.byTestId('problems-none').waitFor();
  const moved = await captionX();
  assert.ok(moved < 1, `the caption starts inside the frame, at ${moved}`);
  await driver.byTestId('timeline-problems-badge').and(driver.page.locator('[data-count="0"]')).waitFor();
  await driver.byTestId('timeline-undo').click();
  await driver.byTestId('problem-item').filter({ hasText: '字幕が画面から' }).waitFor();
  assert.equal(await captionX(), 1.1);
});

test('"Fix with AI" shows the model the frame of the problem and applies its patch', async () => {
  await fakes.reset();
  // Below the picture's white mark: over it, yellow would be hard to read.
  await fakes.script([
    patchAnswer([
      { op: 'replace', path: '/timeline/1/text/position/values/0/x', value: 0.5 },
      { op: 'replace', path: '/timeline/1/text/position/values/0/y', value: 0.8 },
    ]),
  ]);
  await driver.byTestId('problems-fix-with-ai').click();
  await driver.byTestId('problems-none').waitFor({ timeout: 60_000 });
  assert.equal(await captionX(), 0.5);
  const { requests } = await fakes.modelRequests();
  assert.equal(requests.length, 1);
  const content = requests[0].body.messages?.[0].content as { type: string; source?: { media_type: string; data: string } }[];
  assert.ok(Array.isArray(content), 'the request carries content blocks');
  const images = content.filter((part) => part.type === 'image');
  assert.equal(images.length, 1, 'one frame for the one problem');
  assert.equal(images[0].source?.media_type, 'image/png');
  const png = Buffer.from(images[0].source?.data ?? '', 'base64');
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.equal(png.readUInt32BE(16), 768, 'the frame is 768 pixels wide');
  const text = content.find((part) => part.type === 'text') as unknown as { text: string };
  assert.match(text.text, /text\.outside_frame from 00:00:00\.500 to 00:00:03\.500, event 1/);
  await driver.byTestId('problems-results').filter({ hasText: 'AIには問題ごとの画面の画像も渡します' }).waitFor();
  await driver.screenshot(artifacts, 'fixed-with-ai-ja');
});

test('in English the list and the badge speak English', async () => {
  await driver.byTestId('timeline-undo').click();
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en' }]);
  await driver.page.reload();
  await driver.byTestId('timeline-problems-badge').click();
  await driver.byTestId('problem-item').filter({ hasText: 'A caption runs' }).waitFor();
  await driver.screenshot(artifacts, 'caption-off-frame-en');
});
