// A video clip of the user's own: uploaded through the resources panel,
// listed with its thumbnail and length, placed on the timeline, and seen in
// the preview at the moment of the clip each frame asks for.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { makeClip } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { imageEvent, timeline } from './support/timeline.ts';

const artifacts = artifactFolder('clips');
const media = tempFolder('clip-media');
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;
let clipId = '';

// The clip is red, then green, then blue, a second each.
const COLOURS: [number, number, number][] = [
  [255, 0, 0],
  [0, 255, 0],
  [0, 0, 255],
];

function near(sample: [number, number, number], expected: [number, number, number]): boolean {
  return sample.every((channel, i) => Math.abs(channel - expected[i]) < 60);
}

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

test('an uploaded clip is listed as a video with its thumbnail, length and size', async () => {
  await driver.createProject();
  await driver.addFiles([makeClip(media, 'beach.mp4')]);
  // A 30 fps clip in a project made at 5: the page asks once whether to match it.
  const question = driver.page.getByRole('dialog');
  await question.waitFor();
  assert.match(await question.innerText(), /「beach」は毎秒 30 フレームで撮影されていますが、このプロジェクトは毎秒 5 フレームで動画を作ります。/);
  await driver.screenshot(artifacts, 'clip-frame-rate-ja');
  await question.getByRole('button', { name: '5 fps のまま' }).click();
  const item = driver.resourceItem('beach');
  await item.waitFor();
  await item.filter({ hasText: '再生時間: 00:03 · 640 × 360' }).waitFor();
  assert.match((await item.textContent()) ?? '', /動画/);
  // The thumbnail is the clip's frame from a tenth in: red.
  const thumbnail = item.getByTestId('resource-thumbnail');
  await thumbnail.waitFor();
  const [red] = await thumbnail.evaluate(async (img: HTMLImageElement) => {
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext('2d');
    if (context === null) throw new Error('no 2d context');
    context.drawImage(img, 0, 0);
    return [Array.from(context.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data.slice(0, 3))];
  });
  assert.ok(near(red as [number, number, number], COLOURS[0]), `a red thumbnail, got ${red}`);
  const resources = await driver.result<{ resources: { id: string; name: string; type: string; video?: unknown }[] }>(
    'GetResources',
  );
  const clip = resources.resources.find((resource) => resource.name === 'beach');
  assert.ok(clip, 'the clip is a resource');
  assert.equal(clip.type, 'video');
  assert.deepEqual(clip.video, {
    filePath: `video/${clip.id}.mp4`,
    meta: { width: 640, height: 360, duration: 3000, hasAudio: true, fps: 30 },
  });
  clipId = clip.id;
});

test('a clip placed from 1 s into it shows its frames in the preview and is labelled as a video', async () => {
  await driver.result('UpdateProjectSetting', [{ video: { width: 640, height: 360, fps: 30 } }]);
  await driver.result('UpdateTimeline', [
    timeline(
      imageEvent(clipId, '00:00:00.000', '00:00:04.000', {
        type: 'video',
        video: { trimStart: '00:00:01.000', volume: 0.5 },
      }),
    ),
  ]);
  const block = driver.byTestId('timeline-block').first();
  await block.waitFor();
  await block.filter({ hasText: /^動画: beach$/ }).waitFor();
  // At 0 s the clip is 1 s in: green.
  const first = await driver.probePreview([[0.5, 0.5]]);
  assert.ok(near(first.samples[0], COLOURS[1]), `green at the start, got ${first.samples[0]}`);
  await driver.screenshot(artifacts, 'clip-placed-ja');

  // Scrubbing on: each frame shows the clip's colour at the time it asks for.
  for (const fraction of [0.3, 0.5]) {
    const previous = await driver.previewSource();
    const asked = driver.callCount('RenderFrame');
    await driver.clickRulerAt(fraction);
    await driver.waitForNewFrame(previous);
    const call = driver.calls.filter((item) => item.method === 'RenderFrame')[asked];
    const time = JSON.parse(call.request.postData() ?? '[]')[0] as string;
    const [hours, minutes, seconds] = time.split(':').map(Number);
    const at = hours * 3600 + minutes * 60 + seconds;
    const probe = await driver.probePreview([[0.5, 0.5]]);
    // Past 4 s nothing is shown; past the clip's end (2 s on the timeline) its last frame stays.
    const expected: [number, number, number] = at >= 4 ? [0, 0, 0] : COLOURS[Math.min(2, Math.floor(at + 1))];
    if (Math.abs((at + 1) % 1) > 0.05 && Math.abs((at + 1) % 1) < 0.95) {
      assert.ok(near(probe.samples[0], expected), `at ${time}: expected ${expected}, got ${probe.samples[0]}`);
    }
  }
});

/** The stored clip entry of the only event. */
async function storedClip(): Promise<Record<string, unknown>> {
  const stored = await driver.result<{ timeline: { image: { resources: Record<string, unknown>[] } }[] }>(
    'GetTimeline',
  );
  return stored.timeline[0].image.resources[0];
}

/** Waits until the stored clip entry's `video` member is `expected`. */
async function waitForClipSettings(expected: unknown, what: string): Promise<void> {
  const deadline = Date.now() + 15_000;
  let last = (await storedClip()).video;
  while (JSON.stringify(last) !== JSON.stringify(expected)) {
    if (Date.now() > deadline) assert.deepEqual(last, expected, what);
    await new Promise((resolve) => setTimeout(resolve, 50));
    last = (await storedClip()).video;
  }
}

test('the selected block sets where the clip starts, its volume and its loop, each undone in one step', async () => {
  await driver.byTestId('timeline-block').first().click();
  const form = driver.byTestId('clip-entry-0');
  await form.waitFor();
  await form.filter({ hasText: 'クリップ「beach」' }).waitFor();
  await form.getByTestId('clip-trim-start').fill('2');
  await form.getByTestId('clip-trim-start').press('Enter');
  await waitForClipSettings({ trimStart: '00:00:02.000', volume: 0.5 }, 'the start in the clip is stored');
  await form.getByTestId('clip-volume').fill('100');
  await form.getByTestId('clip-volume').press('Tab');
  await waitForClipSettings({ trimStart: '00:00:02.000' }, 'full volume is left out');
  await form.getByTestId('clip-loop').check();
  await waitForClipSettings({ trimStart: '00:00:02.000', loop: true }, 'the loop is stored');
  await driver.screenshot(artifacts, 'clip-form-ja');

  await driver.byTestId('timeline-block').first().click();
  await driver.page.keyboard.press('Control+z');
  await waitForClipSettings({ trimStart: '00:00:02.000' }, 'one undo takes back the loop alone');
  await driver.page.keyboard.press('Control+z');
  await driver.page.keyboard.press('Control+z');
  await waitForClipSettings({ trimStart: '00:00:01.000', volume: 0.5 }, 'two more bring back the placed clip');
});

test('in English the block reads "Video: beach"', async () => {
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en' }]);
  await driver.page.reload();
  await driver.byTestId('timeline-block').filter({ hasText: /^Video: beach$/ }).waitFor();
  await driver.resourceItem('beach').filter({ hasText: 'Duration: 00:03 · 640 × 360' }).waitFor();
  await driver.probePreview();
  await driver.byTestId('timeline-block').first().click();
  await driver.byTestId('clip-entry-0').filter({ hasText: 'Clip “beach”' }).waitFor();
  await driver.screenshot(artifacts, 'clip-placed-en');
});
