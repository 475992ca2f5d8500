// The start screen, the workspace, the preview of a stored timeline, the
// frames a burst of ruler clicks asks for, reopening a session and the stored
// language.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { makePng } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { imageEvent, textEvent, timeline } from './support/timeline.ts';

const artifacts = artifactFolder('workspace');
const media = tempFolder('media');
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
  context = await newContext(browser, 'ja-JP');
  driver = await PageDriver.open(context, server);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('the start screen shows the logo, the heading and the button', async () => {
  const logo = driver.page.getByAltText('zelk Logo');
  await logo.waitFor();
  assert.equal(await logo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), 128);
  await driver.page.getByRole('heading', { name: 'プロジェクト選択' }).waitFor();
  assert.equal(await driver.byTestId('new-project-button').textContent(), '新規作成');
  await driver.screenshot(artifacts, 'start-screen-ja');
});

test('creating a project shows the five panels in three columns', async () => {
  await driver.createProject();
  for (const title of ['素材管理', 'プレビュー', 'AI', 'レンダリング', 'タイムライン']) {
    await driver.page.locator('.dv-tab').filter({ hasText: new RegExp(`^${title}$`) }).waitFor();
  }
  const box = async (id: string) => {
    const found = await driver.byTestId(id).boundingBox();
    assert.ok(found, `${id} is visible`);
    return found;
  };
  const resources = await box('panel-resources');
  const preview = await box('panel-preview');
  const ai = await box('panel-ai');
  const rendering = await box('panel-rendering');
  const timelinePanel = await box('timeline-editor');
  assert.ok(resources.x + resources.width <= preview.x + 1, 'resources sit left of the preview');
  assert.ok(preview.x + preview.width <= ai.x + 1, 'the AI panel sits right of the preview');
  assert.ok(preview.y + preview.height <= timelinePanel.y + 1, 'the timeline sits below the preview');
  assert.ok(ai.y + ai.height <= rendering.y + 1, 'rendering sits below the AI panel');
  await driver.page.getByText('タイムラインが空です').waitFor();
  assert.equal(driver.callCount('RenderFrame'), 0, 'an empty timeline asks for no frame');
  await driver.screenshot(artifacts, 'workspace-empty-ja');
});

let timeAtFirstFrame = '';

test('a timeline stored through UpdateTimeline shows its first frame in the preview', async () => {
  const picture = makePng(media, 'red.png', 640, 360, '0xE04040');
  await driver.addFiles([picture]);
  await driver.resourceItem('red').waitFor();
  const resources = await driver.result<{ resources: { id: string; name: string }[] }>('GetResources');
  const red = resources.resources.find((resource) => resource.name === 'red');
  assert.ok(red, 'the uploaded picture is a resource');

  // The picture covers the top-left quarter of the frame for five seconds.
  await driver.result('UpdateTimeline', [
    timeline(
      imageEvent(red.id, '00:00:00.000', '00:00:05.000', { width: 0.5 }),
      textEvent('zelk', '00:00:02.000', '00:00:04.000'),
    ),
  ]);
  await driver.byTestId('timeline-block').nth(1).waitFor();
  assert.equal(await driver.byTestId('timeline-block').count(), 2);

  const frame = await driver.probePreview([
    [0.05, 0.05],
    [0.25, 0.25],
    [0.75, 0.75],
  ]);
  assert.equal(driver.callCount('RenderFrame'), 1, 'the first timeline asks for one frame');
  timeAtFirstFrame = JSON.parse(driver.calls.find((call) => call.method === 'RenderFrame')?.request.postData() ?? '[]')[0];
  assert.equal(timeAtFirstFrame, '00:00:00.000');
  const [corner, middle, outside] = frame.samples;
  assert.ok(corner[0] > 180 && corner[1] < 100 && corner[2] < 100, `red where the picture is, got ${corner}`);
  assert.ok(middle.every((channel) => channel > 200), `the picture's white square, got ${middle}`);
  assert.ok(outside.every((channel) => channel < 30), `black outside the picture, got ${outside}`);
  await driver.screenshot(artifacts, 'workspace-preview-ja');
});

test('a burst of ruler clicks has one frame on its way at a time and ends on the last click', async () => {
  const before = driver.callCount('RenderFrame');
  const fractions = [0.1, 0.2, 0.3, 0.4, 0.25];
  for (const fraction of fractions) {
    await driver.clickRulerAt(fraction);
  }
  const header = await driver.byTestId('panel-preview').locator('.preview-header').textContent();
  const shownTime = /\d\d:\d\d:\d\d\.\d\d\d/.exec(header ?? '')?.[0];
  assert.ok(shownTime !== undefined, `the header shows a time: ${header}`);
  assert.notEqual(shownTime, timeAtFirstFrame);
  // The last click's frame is asked for, answered and shown.
  await driver.page.waitForFunction(
    () => document.querySelector('[data-testid="preview-image"]')?.getAttribute('data-loading') === 'false',
  );
  const requests = driver.calls.filter((call) => call.method === 'RenderFrame').slice(before);
  const times = requests.map((call) => JSON.parse(call.request.postData() ?? '[]')[0] as string);
  assert.equal(times[times.length - 1], shownTime, `the last frame asked for is the time shown (${times})`);
  assert.ok(requests.length <= fractions.length, `at most one frame a click, got ${requests.length}`);
  // Each request went out only once the one before it had its answer.
  for (let i = 1; i < requests.length; i++) {
    const previous = requests[i - 1].request.timing();
    const next = requests[i].request.timing();
    assert.ok(
      next.startTime >= previous.startTime + previous.responseEnd,
      `request ${i} (${times[i]}) waited for the answer to ${times[i - 1]}`,
    );
  }
});

test('restarting with SESSION_ID opens the workspace without a click, and a stored "en" shows English', async () => {
  const sessions = readdirSync(path.join(server.appFolder, 'sessions'));
  assert.equal(sessions.length, 1);
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en' }]);
  await context.close();
  assert.equal(await server.stop(), 0);

  server = await startZelk({ dataHome: server.dataHome, sessionId: sessions[0] });
  context = await newContext(browser, 'ja-JP');
  driver = await PageDriver.open(context, server);
  await driver.byTestId('workspace').waitFor();
  assert.equal(await driver.byTestId('new-project-button').count(), 0);
  await driver.byTestId('timeline-block').nth(1).waitFor();
  await driver.byTestId('preview-image').waitFor();

  // Keyed texts follow the stored language although the browser prefers Japanese.
  await driver.page.getByRole('button', { name: 'Add Files' }).waitFor();
  await driver.page.getByRole('button', { name: 'Edit Timeline' }).waitFor();
  await driver.byTestId('panel-preview').getByText(/Current Time/).waitFor();
  assert.equal(await driver.page.getByText('ファイルを追加').count(), 0);
  await driver.screenshot(artifacts, 'workspace-reopened-en');
});
