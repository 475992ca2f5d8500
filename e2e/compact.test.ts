// The workspace on a 1366×768 screen, in Japanese and in English: what an AI
// edit changed reads as a list, Render is in view without scrolling, the
// timeline keeps room for its tracks with the problems open, a block chosen
// in the problems list is scrolled into view, and a 9:16 frame takes the
// preview's height (at 1920×1080 too).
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

const artifacts = artifactFolder('compact');
const media = tempFolder('compact-media');
const WIDTH = 1366;
const HEIGHT = 768;
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

type Box = { x: number; y: number; width: number; height: number };

async function boxOf(testIdOrSelector: string): Promise<Box> {
  const locator = testIdOrSelector.startsWith('.')
    ? driver.page.locator(testIdOrSelector).first()
    : driver.byTestId(testIdOrSelector).first();
  const box = await locator.boundingBox();
  assert.ok(box !== null, `${testIdOrSelector} is on show`);
  return box;
}

/** A caption wholly off the frame's right edge: a problem with a quick fix. */
function offFrame(): Record<string, unknown> {
  const caption = textEvent('Off the edge', '00:00:00.500', '00:00:03.500');
  (caption.text as { position: { values: { x: number; y: number }[] } }).position.values = [{ x: 1.1, y: 0.5 }];
  return caption;
}

/** An AI edit that moves six pictures: its change list has six lines. */
async function editWithSixChanges(request: string): Promise<void> {
  const operations = [0, 1, 2, 3, 4, 5].map((index) => ({
    op: 'replace',
    path: `/timeline/${index}/image/endTime`,
    value: `00:00:${String(index + 1).padStart(2, '0')}.500`,
  }));
  await fakes.script([patchAnswer(operations)]);
  await driver.byTestId('ai-request').fill(request);
  await driver.byTestId('generate-button').click();
  await driver.byTestId('edit-summary').locator('li').nth(5).waitFor({ timeout: 60_000 });
}

/** The lines of the change list that show whole in the AI panel's results. */
async function changeLinesInView(): Promise<number> {
  const area = await boxOf('ai-results');
  const lines = await driver.byTestId('edit-summary').locator('li').all();
  let whole = 0;
  for (const line of lines) {
    const box = await line.boundingBox();
    if (box !== null && box.y >= area.y - 0.5 && box.y + box.height <= area.y + area.height + 0.5) whole++;
  }
  return whole;
}

/** True when the element at the middle of the button is the button itself (not scrolled away or covered). */
async function renderButtonInView(): Promise<boolean> {
  // The toast of the new project hides itself.
  await driver.byTestId('toast').waitFor({ state: 'detached', timeout: 15_000 });
  const box = await boxOf('render-button');
  if (box.y < 0 || box.y + box.height > HEIGHT) return false;
  return driver.page.evaluate(
    ({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-testid="render-button"]') !== null,
    { x: box.x + box.width / 2, y: box.y + box.height / 2 },
  );
}

/** Opens the problems, shows the caption's problem and checks the timeline's room and the block. */
async function showTheCaptionsProblem(language: string): Promise<void> {
  if ((await driver.byTestId('panel-problems').count()) === 0) {
    await driver.byTestId('timeline-problems-badge').click();
  }
  const item = driver.byTestId('problem-item').and(driver.page.locator('[data-code="text.outside_frame"]'));
  await item.locator('.problem-show').click();
  const block = driver.byTestId('timeline-block').nth(13);
  await block.and(driver.page.locator('.selected')).waitFor();
  const tracks = await boxOf('.timeline-tracks-area');
  assert.ok(tracks.height >= 200, `${language}: the tracks keep ${tracks.height} px with the problems open`);
  // The caption is the fourteenth track, below the first view of the tracks.
  await driver.page.waitForFunction(
    () => {
      const area = document.querySelector('.timeline-tracks-area')?.getBoundingClientRect();
      const chosen = document.querySelectorAll('[data-testid="timeline-block"]')[13]?.getBoundingClientRect();
      return area !== undefined && chosen !== undefined && chosen.top >= area.top && chosen.bottom <= area.bottom;
    },
    undefined,
    { timeout: 5_000 },
  );
}

before(async () => {
  fakes = await startFakes();
  server = await startZelk({ anthropicBaseUrl: fakes.messagesUrl });
  browser = await launchBrowser();
  context = await newContext(browser, 'ja-JP', { width: WIDTH, height: HEIGHT });
  driver = await PageDriver.open(context, server);
  await driver.createProject();
  await driver.addFiles([
    makePng(media, 'sand.png', 1920, 1080, '0xC8A060'),
    makePng(media, 'sea.png', 1920, 1080, '0x3060C0'),
  ]);
  await driver.resourceItem('sea').waitFor();
  const resources = await driver.pageResources();
  const ids = Object.fromEntries(resources.map((resource) => [resource.name, resource.id]));
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, claude: { apiKey: 'sk-ant-e2e-compact' } }]);
  // Thirteen pictures, a second each, then the caption: more tracks than the timeline shows at once.
  const pictures = Array.from({ length: 13 }, (_, i) =>
    imageEvent(
      i % 2 === 0 ? ids.sand : ids.sea,
      `00:00:${String(i).padStart(2, '0')}.000`,
      `00:00:${String(i + 1).padStart(2, '0')}.000`,
    ),
  );
  await driver.result('UpdateTimeline', [timeline(...pictures, offFrame())]);
  await driver.byTestId('timeline-block').nth(13).waitFor();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

test('at 1366×768 in Japanese the change list, Render and the chosen block are in view', async () => {
  await editWithSixChanges('最初の6枚を0.5秒ずつ長くして');
  await driver.screenshot(artifacts, 'compact-edit-ja');
  const lines = await changeLinesInView();
  assert.ok(lines >= 4, `the change list shows several lines, got ${lines}`);
  assert.ok(await renderButtonInView(), 'Render is in view without scrolling');
  await showTheCaptionsProblem('ja');
  assert.ok(await renderButtonInView(), 'Render is still in view with the problems open');
  await driver.screenshot(artifacts, 'compact-1366x768-ja');
});

test('at 1366×768 in English the same holds', async () => {
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en' }]);
  await driver.page.reload();
  await driver.byTestId('timeline-block').nth(13).waitFor();
  await editWithSixChanges('Make the first six pictures half a second longer');
  const lines = await changeLinesInView();
  assert.ok(lines >= 4, `the change list shows several lines, got ${lines}`);
  assert.ok(await renderButtonInView(), 'Render is in view without scrolling');
  await showTheCaptionsProblem('en');
  await driver.screenshot(artifacts, 'compact-1366x768-en');
});

test('a 9:16 frame takes the preview panel\'s height at 1366×768 and at 1920×1080', async () => {
  const settings = await driver.result<{ video: Record<string, number> }>('GetProjectSetting');
  await driver.result('UpdateProjectSetting', [{ ...settings, video: { ...settings.video, width: 1080, height: 1920 } }]);
  await driver.page.locator('.preview-panel.tall').waitFor();
  for (const [width, height] of [
    [1366, 768],
    [1920, 1080],
  ]) {
    await driver.page.setViewportSize({ width, height });
    const previous = await driver.previewSource();
    await driver.clickRulerAt(0.3 + width / 100_000);
    await driver.waitForNewFrame(previous);
    await driver.page.waitForFunction(() => {
      const image = document.querySelector('[data-testid="preview-image"]') as HTMLImageElement | null;
      return image !== null && image.complete && image.naturalHeight > 0;
    });
    // The panels settle on the new window size over a few frames.
    await driver.page
      .waitForFunction(
        () => {
          const box = (id: string) =>
            document.querySelector(`[data-testid="${id}"]`)?.getBoundingClientRect() ?? null;
          const panel = box('panel-preview');
          const picture = box('preview-image');
          return panel !== null && picture !== null && picture.height >= panel.height - 16;
        },
        undefined,
        { timeout: 5_000 },
      )
      .catch(() => {});
    const panel = await boxOf('panel-preview');
    const image = await boxOf('preview-image');
    assert.ok(image.height >= panel.height - 16, `at ${width}×${height} the frame is ${image.width}×${image.height} in a panel ${panel.height} px tall`);
    assert.ok(Math.abs(image.width / image.height - 1080 / 1920) < 0.02, 'the frame keeps its shape');
    await driver.screenshot(artifacts, `tall-preview-${width}x${height}-en`);
  }
  // A wide frame keeps its controls above it.
  await driver.result('UpdateProjectSetting', [settings]);
  await driver.page.locator('.preview-panel:not(.tall)').waitFor();
  await driver.page.setViewportSize({ width: WIDTH, height: HEIGHT });
});
