// Removing a picture the timeline shows: the page asks first and names where
// it is used; the removal is one step that undo takes back, bringing the
// record, its file and the timeline back byte for byte; in both languages.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { makeClip, makePng } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { onlySessionFolder, startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { imageEvent, timeline } from './support/timeline.ts';

const artifacts = artifactFolder('resources');
const media = tempFolder('media');
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;
const ids: Record<string, string> = {};

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
  context = await newContext(browser, 'ja-JP');
  driver = await PageDriver.open(context, server);
  await driver.createProject();
  await driver.addFiles([
    makePng(media, 'beach.png', 640, 360, '0x40A0E0'),
    makePng(media, 'city.png', 640, 360, '0xE0A040'),
  ]);
  await driver.resourceItem('city').waitFor();
  for (const resource of await driver.pageResources()) ids[resource.name] = resource.id;
  await driver.result('UpdateTimeline', [
    timeline(
      imageEvent(ids.beach, '00:00:00.000', '00:00:03.000'),
      imageEvent(ids.city, '00:00:03.000', '00:00:06.000'),
      imageEvent(ids.beach, '00:00:06.000', '00:00:08.000'),
    ),
  ]);
  await driver.byTestId('timeline-block').nth(2).waitFor();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const sessionFolder = () => onlySessionFolder(server);

const stored = (name: string) => readFileSync(path.join(sessionFolder(), name), 'utf8');

/** Waits until `check` holds, or fails with `what`. */
async function waitUntil(check: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 15_000;
  while (!check()) {
    assert.ok(Date.now() < deadline, what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const deleteButton = (name: string) =>
  driver.resourceItem(name).locator('.resource-delete');

async function removeAndUndo(
  language: 'ja' | 'en',
  texts: { title: RegExp; where: RegExp; confirm: string; cancel: string; removed: RegExp; block: RegExp },
): Promise<void> {
  const resources = stored('resources.json');
  const timelineBytes = stored('timeline.json');
  const file = path.join(sessionFolder(), 'resources', 'images', `${ids.beach}.png`);
  assert.ok(existsSync(file));

  // Asked, with the two places it is shown; cancelling changes nothing.
  await deleteButton('beach').click();
  const dialog = driver.page.getByRole('dialog');
  await dialog.waitFor();
  assert.match(await dialog.innerText(), texts.title);
  assert.match(await dialog.innerText(), texts.where);
  await driver.screenshot(artifacts, `remove-asked-${language}`);
  await dialog.getByRole('button', { name: texts.cancel }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(stored('resources.json'), resources, 'cancelled: nothing changed');

  const shown = await driver.previewSource();
  await deleteButton('beach').click();
  await driver.page.getByRole('dialog').getByRole('button', { name: texts.confirm }).click();
  await driver.resourceItem('beach').waitFor({ state: 'detached' });
  await waitUntil(() => !stored('resources.json').includes(ids.beach), 'the record is gone');
  assert.ok(existsSync(file), 'the file stays while undo can bring it back');
  await driver.page.getByText(texts.removed).first().waitFor();
  // The preview draws what the video would: nothing where the picture was.
  await driver.waitForNewFrame(shown);
  const dark = await driver.probePreview([[0.3, 0.3]]);
  assert.ok(Math.max(...dark.samples[0].slice(0, 3)) < 40, `nothing drawn, got ${dark.samples[0]}`);
  await driver.screenshot(artifacts, `removed-${language}`);
  await driver.byTestId('timeline-block').filter({ hasText: texts.block }).first().waitFor();

  // One undo takes back the removal, not an earlier step.
  await driver.page.waitForFunction(
    () =>
      (document.querySelector('[data-testid="timeline-undo"]') as HTMLButtonElement | null)
        ?.disabled === false,
  );
  await driver.byTestId('timeline-undo').click();
  await waitUntil(() => stored('resources.json') === resources, 'undo restores resources.json byte for byte');
  assert.equal(stored('timeline.json'), timelineBytes, 'the timeline is as it was');
  assert.ok(existsSync(file), 'the file is there');
  await driver.resourceItem('beach').waitFor();
  await driver.probePreview();
}

test('removing a used picture asks first and one undo brings it back (Japanese)', async () => {
  await removeAndUndo('ja', {
    title: /「beach」を削除しますか？/,
    where: /タイムラインの 2 か所で使われています: 0:00\.0 の画像: beach、0:06\.0 の画像: beach。/,
    confirm: '削除',
    cancel: 'キャンセル',
    removed: /「beach」を削除しました（Ctrl\+Z で元に戻せます）/,
    block: /画像: beach（削除済み）$/,
  });
});

test('removing a used picture asks first and one undo brings it back (English)', async () => {
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en' }]);
  await driver.page.reload();
  await driver.resourceItem('beach').waitFor();
  await driver.byTestId('timeline-block').nth(2).waitFor();
  await removeAndUndo('en', {
    title: /Remove “beach”\?/,
    where: /The timeline uses it in 2 places: Image: beach at 0:00\.0, Image: beach at 0:06\.0\./,
    confirm: 'Remove',
    cancel: 'Cancel',
    removed: /Removed “beach” \(Ctrl\+Z brings it back\)/,
    block: /Image: beach \(removed\)$/,
  });
});

test('an unused picture goes without a question, and undo still brings it back', async () => {
  await driver.result('UpdateTimeline', [
    timeline(imageEvent(ids.beach, '00:00:00.000', '00:00:03.000')),
  ]);
  await driver.byTestId('timeline-block').filter({ hasText: /city/ }).waitFor({ state: 'detached' });
  await deleteButton('city').click();
  await driver.resourceItem('city').waitFor({ state: 'detached' });
  assert.equal(await driver.page.getByRole('dialog').count(), 0, 'no question');
  await driver.page.keyboard.press('Control+z');
  await driver.resourceItem('city').waitFor();
});

test('a clip faster than the project offers its frame rate once (English)', async () => {
  const before = await driver.result<{ video: { fps: number } }>('GetProjectSetting');
  assert.equal(before.video.fps, 5, 'a new project makes its video at 5 fps');
  await driver.addFiles([makeClip(media, 'waves.mp4', ['blue', 'navy'])]);
  const question = driver.page.getByRole('dialog');
  await question.waitFor();
  assert.match(
    await question.innerText(),
    /“waves” was filmed at 30 frames a second, but this project makes its video at 5/,
  );
  await driver.screenshot(artifacts, 'clip-frame-rate-en');
  await question.getByRole('button', { name: 'Use 30 fps' }).click();
  await driver.page.getByText('The project now makes its video at 30 frames a second.').waitFor();
  const after = await driver.result<{ video: { fps: number } }>('GetProjectSetting');
  assert.equal(after.video.fps, 30);
  // A second clip at the same rate needs no question.
  await driver.addFiles([makeClip(media, 'foam.mp4', ['white', 'gray'])]);
  await driver.resourceItem('foam').waitFor();
  assert.equal(await driver.page.getByRole('dialog').count(), 0);
});

test('after a change to 9:16 the timeline is fitted to the new format in one step (English)', async () => {
  await driver.result('UpdateTimeline', [
    timeline(imageEvent(ids.beach, '00:00:00.000', '00:00:03.000')),
  ]);
  const form = await driver.openProjectSettings();
  await form.getByTestId('format-1080x1920').click();
  await form.getByTestId('settings-save').click();
  const offer = form.getByTestId('fit-to-format-offer');
  await offer.waitFor();
  type Check = { problems: { code: string }[] };
  const unfilled = async () =>
    (await driver.result<Check>('CheckTimeline')).problems.filter((problem) => problem.code === 'frame.unfilled')
      .length;
  assert.equal(await unfilled(), 1, 'the landscape picture leaves the portrait frame partly empty');
  const before = stored('timeline.json');
  await driver.screenshot(artifacts, 'fit-offer-en');
  await offer.getByTestId('fit-to-format').click();
  await driver.page.getByText('The timeline fits the new format (Ctrl+Z brings back the old one).').waitFor();
  await offer.waitFor({ state: 'detached' });
  assert.equal(await unfilled(), 0, 'the picture covers the frame');
  await driver.result('UndoTimeline');
  assert.equal(stored('timeline.json'), before, 'one undo brings the old places back');
});
