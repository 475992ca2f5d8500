// Playing the video in the preview panel: Play makes the playback copy, the
// video plays with the playhead following it, its frames match the still
// preview of the same instant, an edit makes the copy stale, and the copy's
// route serves nothing else. Dragging the playhead shows the pictures it
// passes while the pointer is still down.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { makePng, makeTone } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { audioEvent, imageEvent, textEvent, timeline } from './support/timeline.ts';

const artifacts = artifactFolder('playback');
const media = tempFolder('playback-media');
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;
let ids: Record<string, string> = {};

async function videoTime(): Promise<number> {
  return driver.byTestId('playback-video').evaluate((element) => (element as HTMLVideoElement).currentTime);
}

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
  context = await newContext(browser, 'en-US');
  driver = await PageDriver.open(context, server);
  await driver.createProject();
  await driver.addFiles([
    makePng(media, 'red.png', 640, 360, '0xE04040'),
    makePng(media, 'blue.png', 640, 360, '0x4040E0'),
    makePng(media, 'green.png', 640, 360, '0x40C040'),
    makePng(media, 'yellow.png', 640, 360, '0xE0E040'),
    makeTone(media, 'tone.wav', 6),
  ]);
  await driver.resourceItem('tone').waitFor();
  const resources = await driver.result<{ resources: { id: string; name: string }[] }>('GetResources');
  ids = Object.fromEntries(resources.resources.map((resource) => [resource.name, resource.id]));
  // Red for the first two seconds, blue for the next two, with a tone.
  await driver.result('UpdateTimeline', [
    timeline(
      imageEvent(ids.red, '00:00:00.000', '00:00:02.000'),
      imageEvent(ids.blue, '00:00:02.000', '00:00:04.000'),
      audioEvent(ids.tone, '00:00:00.000', '00:00:04.000', 0.5),
    ),
  ]);
  await driver.byTestId('timeline-block').nth(2).waitFor();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('Play makes the copy and plays it, the playhead following', async () => {
  await driver.byTestId('play-button').click();
  const video = driver.byTestId('playback-video');
  await video.waitFor({ state: 'visible', timeout: 30_000 });
  await driver.page.waitForFunction(
    () => {
      const element = document.querySelector('[data-testid="playback-video"]') as HTMLVideoElement | null;
      return element !== null && !element.paused && element.currentTime > 0.5;
    },
    undefined,
    { timeout: 20_000 },
  );
  assert.equal(driver.callCount('PreparePlayback'), 1);
  // The playhead (and the time shown) moved with the video.
  const shown = await driver.page.locator('.preview-header').textContent();
  assert.notEqual(shown?.includes('00:00:00.000'), true, `the time moved, got ${shown}`);
  await driver.screenshot(artifacts, 'playing-en');
});

test('a frame of the playing video is the still preview of that instant', async () => {
  // Stop in the red part, read the video's frame, then pause: the still
  // preview of the same instant takes its place.
  await driver.byTestId('playback-video').evaluate(async (element) => {
    const video = element as HTMLVideoElement;
    video.pause();
    video.currentTime = 1.0;
    await new Promise((resolve) => video.addEventListener('seeked', resolve, { once: true }));
  });
  const points: [number, number][] = [
    [0.1, 0.1],
    [0.5, 0.5],
  ];
  const played = (await driver.probeVideo(points)).samples;
  const at = await videoTime();
  await driver.byTestId('play-button').click();  // pause
  await driver.byTestId('playback-video').waitFor({ state: 'hidden' });
  const still = await driver.probePreview(points);
  for (let i = 0; i < points.length; i++) {
    for (let channel = 0; channel < 3; channel++) {
      assert.ok(
        Math.abs(played[i][channel] - still.samples[i][channel]) <= 24,
        `at ${at}s, point ${points[i]}: video ${played[i]} against still ${still.samples[i]}`,
      );
    }
  }
  assert.ok(played[0][0] > 180 && played[0][2] < 110, `red in the first two seconds, got ${played[0]}`);
});

test('Play again uses the same copy; an edit makes it stale and the next Play makes it again', async () => {
  await driver.byTestId('play-button').click();
  await driver.byTestId('playback-video').waitFor({ state: 'visible' });
  assert.equal(driver.callCount('PreparePlayback'), 1, 'a copy that matches is played at once');
  const first = await driver.byTestId('playback-video').getAttribute('src');

  await driver.result('UpdateTimeline', [
    timeline(
      imageEvent(ids.blue, '00:00:00.000', '00:00:02.000'),
      textEvent('changed', '00:00:00.000', '00:00:02.000'),
    ),
  ]);
  await driver.byTestId('playback-video').waitFor({ state: 'detached' });
  assert.equal(await driver.byTestId('play-button').textContent(), '▶ Play');

  await driver.byTestId('play-button').click();
  await driver.byTestId('playback-video').waitFor({ state: 'visible', timeout: 30_000 });
  assert.equal(driver.callCount('PreparePlayback'), 2);
  assert.notEqual(await driver.byTestId('playback-video').getAttribute('src'), first);
  await driver.byTestId('play-button').click();
});

test('the copy route serves the copy in pieces and nothing else', async () => {
  const url = (await driver.byTestId('playback-video').getAttribute('src')) ?? '';
  const origin = server.origin;
  const bearer = { Authorization: `Bearer ${server.token}` };
  const piece = await fetch(origin + url, { headers: { ...bearer, Range: 'bytes=0-99' } });
  assert.equal(piece.status, 206);
  assert.equal((await piece.arrayBuffer()).byteLength, 100);
  assert.equal((await fetch(origin + url)).status, 401, 'not without the token');
  for (const path of ['/api/playback/..%2Fproject.json', '/api/playback/playback-0000000000000000.mp4']) {
    assert.equal((await fetch(origin + path, { headers: bearer })).status, 404, path);
  }
});

test('dragging the playhead shows the pictures it passes before the pointer is released', async () => {
  await driver.result('UpdateTimeline', [
    timeline(
      imageEvent(ids.red, '00:00:00.000', '00:00:01.000'),
      imageEvent(ids.green, '00:00:01.000', '00:00:02.000'),
      imageEvent(ids.blue, '00:00:02.000', '00:00:03.000'),
      imageEvent(ids.yellow, '00:00:03.000', '00:00:04.000'),
    ),
  ]);
  await driver.byTestId('timeline-block').nth(3).waitFor();
  await driver.probePreview();
  const colours: Record<string, [number, number, number]> = {
    red: [0xe0, 0x40, 0x40],
    green: [0x40, 0xc0, 0x40],
    blue: [0x40, 0x40, 0xe0],
    yellow: [0xe0, 0xe0, 0x40],
  };
  const nameOf = ([r, g, b]: [number, number, number]): string | null => {
    for (const [name, [cr, cg, cb]] of Object.entries(colours)) {
      if (Math.abs(r - cr) + Math.abs(g - cg) + Math.abs(b - cb) < 60) return name;
    }
    return null;
  };
  // The picture's colour now; none while a new frame replaces the one read.
  const colourNow = async (): Promise<string | null> => {
    try {
      return nameOf((await driver.probePreview([[0.1, 0.1]])).samples[0]);
    } catch {
      return null;
    }
  };

  // The pointer goes down at the start of the ruler and keeps moving, a few
  // pixels at a time, to its end: it never rests long enough for a frame
  // that would wait for it to stop.
  const box = await driver.byTestId('timeline-ruler').boundingBox();
  assert.ok(box !== null, 'the ruler is on show');
  const y = box.y + box.height / 2;
  await driver.page.mouse.move(box.x + 2, y);
  await driver.page.mouse.down();
  // The press itself shows the start.
  const deadline = Date.now() + 20_000;
  while ((await colourNow()) !== 'red') {
    assert.ok(Date.now() < deadline, 'the press shows the first picture');
  }
  const during: string[] = [];
  const asked = driver.callCount('RenderFrame');
  for (let x = box.x + 2; x < box.x + box.width - 2; x += 6) {
    await driver.page.mouse.move(x, y);
    const name = await colourNow();
    if (name === null || during[during.length - 1] === name) continue;
    during.push(name);
    if (name === 'blue') await driver.screenshot(artifacts, 'dragging-en');
  }
  const framesDuring = driver.callCount('RenderFrame') - asked;
  await driver.page.mouse.up();
  assert.deepEqual(during, ['red', 'green', 'blue', 'yellow'], 'each picture in turn, while dragging');
  assert.ok(framesDuring >= 4, `frames were asked for during the drag (${framesDuring})`);
});
