// The editor as a newcomer meets it, at 1366×768: the start screen's menus,
// the demo (opened again rather than twice, with nothing to undo), the page
// address that a reload and Back follow, blocks that move whole, panels that
// come back where they were, keys that act on what is focused, a rendering
// that asks before replacing a file, captions that warn when they leave the
// frame, and Japanese always drawn in the program's own font.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext, CDPSession, Locator } from 'playwright-core';
import { launchBrowser } from './support/browser.ts';
import { makePng } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { textEvent, timeline } from './support/timeline.ts';

const artifacts = artifactFolder('newcomer');
const media = tempFolder('media');
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1366, height: 768 }, locale: 'ja-JP' });
  await context.addInitScript({ content: 'globalThis.__name = globalThis.__name || ((target) => target);' });
  driver = await PageDriver.open(context, server);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

type History = { undo: number; redo: number };
const nothingToUndo: History = { undo: 0, redo: 0 };

/** Waits until `read` answers what `expected` is, or fails with the last answer. */
async function until<T>(read: () => Promise<T> | T, expected: T, what: string, timeout = 15_000): Promise<void> {
  const deadline = Date.now() + timeout;
  let last = await read();
  while (JSON.stringify(last) !== JSON.stringify(expected)) {
    if (Date.now() > deadline) assert.deepEqual(last, expected, what);
    await new Promise((resolve) => setTimeout(resolve, 50));
    last = await read();
  }
}

const address = () => driver.page.evaluate(() => location.hash);
const history = () => driver.result<History>('GetTimelineHistory');

/** The stored timeline of the open project. */
async function stored(): Promise<{ timeline: Record<string, any>[] }> {
  return (await driver.result<{ timeline: Record<string, any>[] }>('GetTimeline'));
}

test('the start screen offers the application settings, with the project items off and every title in Japanese', async () => {
  await driver.byTestId('open-demo-button').waitFor();
  await driver.menu('project').click();
  const projectSettings = driver.page.getByRole('menuitem', { name: 'プロジェクト設定' });
  assert.equal(await projectSettings.isDisabled(), true, 'no project: nothing to set');
  await driver.page.keyboard.press('Escape');
  await driver.menu('app').click();
  const item = driver.page.getByRole('menuitem', { name: 'アプリケーション設定' });
  // The menu is as wide as its longest item: the label is one line.
  const [height, fontSize] = await item.evaluate((element) => {
    const label = element.querySelector('span:nth-child(2)') as HTMLElement;
    return [label.getBoundingClientRect().height, parseFloat(getComputedStyle(label).fontSize)];
  });
  assert.ok(height < fontSize * 2, `アプリケーション設定 stays on one line (${height} px high)`);
  await driver.screenshot(artifacts, 'start-app-menu-ja');
  await item.click();
  const dialog = driver.byTestId('app-settings-dialog');
  await dialog.waitFor();
  await driver.screenshot(artifacts, 'start-settings-ja');

  // Choosing English shows it at once; Cancel goes back to the stored language.
  await dialog.locator('#language').selectOption('en');
  await dialog.getByText('Language', { exact: true }).waitFor();
  await driver.screenshot(artifacts, 'start-settings-previewing-en');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await dialog.getByText('言語', { exact: true }).waitFor();
  await driver.byTestId('app-settings-dialog-close').click();
  await driver.byTestId('open-demo-button').getByText('デモプロジェクトを開く').waitFor();

  // Ctrl+, opens it too.
  await driver.page.keyboard.press('Control+,');
  await dialog.waitFor();
  await driver.page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
});

let demoId = '';

test('the demo opens with nothing to undo, again rather than twice; a reload stays in it and Back leaves it', async () => {
  await driver.byTestId('open-demo-button').click();
  await driver.byTestId('timeline-block').nth(5).waitFor();
  const projects = await driver.result<{ id: string; name: string; demo?: boolean }[]>('ListProjects');
  assert.equal(projects.length, 1);
  assert.equal(projects[0].name, 'デモ');
  demoId = projects[0].id;
  assert.equal(await address(), `#/project/${demoId}`);
  await until(history, nothingToUndo, 'the demo as made is nothing to undo');
  assert.equal(await driver.byTestId('timeline-undo').isDisabled(), true);
  await driver.screenshot(artifacts, 'demo-ja');

  await driver.page.reload();
  await driver.byTestId('timeline-block').nth(5).waitFor();
  assert.equal(await address(), `#/project/${demoId}`, 'a reload stays in the project');
  await until(history, nothingToUndo, 'nothing to undo after a reload');

  await driver.page.goBack();
  await driver.byTestId('project-list').waitFor();
  assert.equal(await address(), '#/');
  await driver.byTestId('open-demo-button').click();
  await driver.byTestId('timeline-block').nth(5).waitFor();
  assert.equal(await address(), `#/project/${demoId}`, 'the same demo again');
  assert.equal((await driver.result<unknown[]>('ListProjects')).length, 1, 'no second demo');

  // A fresh copy only when asked for; a duplicate opens with nothing to undo too.
  await driver.page.goBack();
  await driver.byTestId('fresh-demo-button').click();
  await driver.byTestId('timeline-block').nth(5).waitFor();
  await until(async () => (await driver.result<unknown[]>('ListProjects')).length, 2, 'a fresh copy');
  assert.notEqual(await address(), `#/project/${demoId}`);
  await until(history, nothingToUndo, 'nothing to undo in a fresh copy');
  const copy = await driver.result<string>('DuplicateProject', [demoId, 'デモ (コピー)']);
  await driver.result('OpenProject', [copy]);
  await until(address, `#/project/${copy}`, 'the duplicate opens');
  await until(history, nothingToUndo, 'nothing to undo in a duplicate');
});

/** The colour of the frame's top-left corner at `time`, as the backend draws it. */
async function cornerAt(time: string): Promise<[number, number, number]> {
  const png = await driver.result<string>('RenderFrame', [time]);
  return driver.page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d') as CanvasRenderingContext2D;
    context.drawImage(image, 0, 0);
    const [r, g, b] = context.getImageData(4, 4, 1, 1).data;
    return [r, g, b] as [number, number, number];
  }, png);
}

const RED = [224, 64, 64];
const GREEN = [32, 192, 64];
const BLUE = [32, 80, 224];
function near(colour: number[], expected: number[], what: string) {
  assert.ok(
    colour.every((channel, i) => Math.abs(channel - expected[i]) < 40),
    `${what}: expected about ${expected}, got ${colour}`,
  );
}

async function dragBy(handle: Locator, dx: number): Promise<void> {
  const box = await handle.boundingBox();
  assert.ok(box);
  const y = box.y + box.height / 2;
  const x = box.x + Math.min(box.width / 2, 4);
  await driver.page.mouse.move(x, y);
  await driver.page.mouse.down();
  await driver.page.mouse.move(x + dx / 2, y, { steps: 4 });
  await driver.page.mouse.move(x + dx, y, { steps: 4 });
  await driver.page.mouse.up();
}

test('a block of three pictures moves whole, and its left edge clips the pictures before it', async () => {
  await driver.menu('app').click();
  await driver.page.getByRole('menuitem', { name: /プロジェクトを開く/ }).click();
  await driver.createProject('三枚');
  await driver.addFiles([
    makePng(media, 'morning.png', 640, 360, '0xE04040'),
    makePng(media, 'noon.png', 640, 360, '0x20C040'),
    makePng(media, 'evening.png', 640, 360, '0x2050E0'),
  ]);
  await driver.resourceItem('evening').waitFor();
  const ids = Object.fromEntries((await driver.pageResources()).map((r) => [r.name, r.id]));
  const entry = (name: string, startTime: string) => ({ type: 'image', startTime, resourceId: ids[name], image: {} });
  await driver.result('UpdateTimeline', [
    timeline({
      type: 'image',
      image: {
        startTime: '00:00:00.000',
        endTime: '00:00:12.000',
        zIndex: 0,
        position: { anchor: { frame: 'top-left', object: 'top-left' }, values: [{ x: 0, y: 0 }] },
        size: { type: 'keepAspectByFrameWidth', keepAspectByFrameWidth: { values: [{ width: 1 }] } },
        resources: [entry('morning', '00:00:00.000'), entry('noon', '00:00:04.000'), entry('evening', '00:00:08.000')],
      },
    }),
  ]);
  const block = driver.byTestId('timeline-block');
  await block.waitFor();
  const pixelsPerSecond = ((await block.boundingBox())?.width ?? 0) / 12;

  // Two seconds to the right: every picture two seconds later.
  await dragBy(block.locator('.timeline-block-label'), 2 * pixelsPerSecond);
  await until(
    async () => (await stored()).timeline[0].image.resources.map((r: { startTime: string }) => r.startTime),
    ['00:00:02.000', '00:00:06.000', '00:00:10.000'],
    'the pictures move with their block (on frames)',
  );
  near(await cornerAt('00:00:05.000'), RED, 'at 5 s the first picture still shows');
  near(await cornerAt('00:00:06.500'), GREEN, 'at 6.5 s the second');
  await driver.screenshot(artifacts, 'moved-block-ja');

  // The left edge onto 7 s: the first picture is clipped away, the second
  // shows from 7 s. (The view fits the longer video now: measure again.)
  const moved = (await block.boundingBox())?.width ?? 0;
  await dragBy(block.locator('.timeline-handle.left'), 5 * (moved / 12));
  await until(
    async () => (await stored()).timeline[0].image.resources.map((r: { startTime: string }) => r.startTime),
    ['00:00:07.000', '00:00:10.000'],
    'the left edge clips the pictures before it',
  );
  near(await cornerAt('00:00:07.500'), GREEN, 'the second picture from the new start');
  near(await cornerAt('00:00:10.500'), BLUE, 'the third where it was');
});

test('a click selects a block; Delete removes its event and undo brings it back; Delete on a tab closes nothing', async () => {
  await driver.result('UpdateTimeline', [
    timeline(textEvent('一つ目', '00:00:00.000', '00:00:02.000'), textEvent('二つ目', '00:00:02.000', '00:00:04.000')),
  ]);
  const second = driver.byTestId('timeline-block').nth(1);
  await second.waitFor();
  await second.click();
  assert.equal(await second.getAttribute('aria-selected'), 'true');
  await driver.screenshot(artifacts, 'selected-block-ja');
  await driver.page.keyboard.press('Delete');
  await until(async () => (await stored()).timeline.length, 1, 'the selected event is removed');
  await driver.byTestId('toast').getByText(/「テキスト: 二つ目」を削除しました/).waitFor();
  await driver.page.keyboard.press('Control+z');
  await until(async () => (await stored()).timeline.length, 2, 'undo brings it back');

  const previewTab = driver.page.locator('.dv-tab').filter({ hasText: /^プレビュー$/ });
  await previewTab.focus();
  await driver.page.keyboard.press('Delete');
  await driver.page.keyboard.press('Backspace');
  assert.equal(await driver.byTestId('panel-preview').isVisible(), true, 'the preview stays');
});

test('each panel closed by its tab comes back from the View menu at its place and size', async () => {
  const panels: [string, string][] = [
    ['素材管理', 'panel-resources'],
    ['プレビュー', 'panel-preview'],
    ['AI', 'panel-ai'],
    ['レンダリング', 'panel-rendering'],
    ['タイムライン', 'timeline-editor'],
  ];
  const boxes = async () => {
    const all: Record<string, { x: number; y: number; width: number; height: number }> = {};
    for (const [, testId] of panels) {
      const box = await driver.byTestId(testId).boundingBox();
      assert.ok(box, `${testId} shows`);
      all[testId] = box;
    }
    return all;
  };
  const before = await boxes();
  const close = async (title: string, testId: string) => {
    const tab = driver.page.locator('.dv-tab:visible').filter({ hasText: new RegExp(`^${title}$`) });
    await tab.hover();
    await tab.locator('.dv-default-tab-action').click();
    await driver.byTestId(testId).waitFor({ state: 'hidden' });
  };
  const reopen = async (title: string, testId: string) => {
    await driver.menu('view').click();
    await driver.page.getByRole('menuitemcheckbox', { name: title }).click();
    await driver.byTestId(testId).waitFor();
    const after = await boxes();
    for (const [other, box] of Object.entries(after)) {
      for (const side of ['x', 'y', 'width', 'height'] as const) {
        assert.ok(
          Math.abs(box[side] - before[other][side]) <= 3,
          `after closing and reopening ${title}, ${other}'s ${side} is ${box[side]}, was ${before[other][side]}`,
        );
      }
    }
  };
  for (const [title, testId] of panels) {
    await close(title, testId);
    if (testId === 'panel-resources') await driver.screenshot(artifacts, 'resources-closed-ja');
    await reopen(title, testId);
  }
  await driver.screenshot(artifacts, 'panels-back-ja');

  // Closed, then the page reloaded: the stored arrangement still knows its place and size.
  // (The arrangement is stored a moment after it changes: wait for the one with a hidden group.)
  const saved = driver.page.waitForResponse(
    (response) =>
      response.url().endsWith('/api/call/SaveWorkspaceLayout') &&
      (response.request().postData() ?? '').includes('visible\\":false'),
  );
  await close('AI', 'panel-ai');
  await saved;
  await driver.page.reload();
  await driver.byTestId('panel-preview').waitFor();
  assert.equal(await driver.byTestId('panel-ai').isVisible(), false, 'still closed after the reload');
  await reopen('AI', 'panel-ai');
});

test('rendering asks before replacing a file, offers another name, and remembers the path for the project', async () => {
  const folder = tempFolder('videos');
  const first = path.join(folder, 'clip.mp4');
  const field = driver.byTestId('output-path');
  await field.fill(first);
  await driver.byTestId('render-button').click();
  await driver.byTestId('panel-rendering').getByText(/保存先/).waitFor({ timeout: 120_000 });
  const made = statSync(first).mtimeMs;

  await driver.byTestId('render-button').click();
  const question = driver.byTestId('dialog');
  await question.getByText(`${first} にはすでにファイルがあります`, { exact: false }).waitFor();
  await driver.screenshot(artifacts, 'replace-question-ja');
  await driver.byTestId('dialog-cancel').click();
  const second = path.join(folder, 'clip-2.mp4');
  await until(() => field.inputValue(), second, 'another name is offered');
  assert.equal(existsSync(second), false, 'nothing is rendered before the user says so');
  await driver.byTestId('render-button').click();
  await until(() => existsSync(second), true, 'the video goes to the new name', 120_000);
  assert.equal(statSync(first).mtimeMs, made, 'the first video is untouched');

  await driver.byTestId('panel-rendering').getByText(/保存先/).waitFor({ timeout: 120_000 });
  const secondMade = statSync(second).mtimeMs;
  await driver.byTestId('render-button').click();
  await driver.byTestId('dialog-confirm').click();
  await until(() => statSync(second).mtimeMs !== secondMade, true, 'Replace renders over the file', 120_000);
  await driver.byTestId('panel-rendering').getByText(/保存先/).waitFor({ timeout: 120_000 });

  // The project remembers where its video goes.
  const project = await driver.result<{ outputPath?: string }>('GetProject');
  assert.equal(project.outputPath, second);
  await driver.page.reload();
  await until(() => driver.byTestId('output-path').inputValue(), second, 'the path comes back with the project');
});

test('a caption that runs off the frame is marked on its block and in the preview', async () => {
  const caption = '長い字幕は一度に読めず画面からもはみ出します。'.repeat(20).slice(0, 420);
  const long = textEvent(caption, '00:00:00.000', '00:00:04.000', 40);
  (long.text as Record<string, any>).position.values = [{ x: 0.5, y: 0.95 }];
  (long.text as Record<string, any>).style.anchor = { x: 0.5, y: 1 };
  const previous = await driver.previewSource();
  await driver.result('UpdateTimeline', [timeline(textEvent('短い字幕', '00:00:00.000', '00:00:04.000'), long)]);
  await driver.byTestId('block-warning').waitFor();
  assert.equal(await driver.byTestId('block-warning').count(), 1, 'only the long caption');
  await driver.byTestId('caption-warning').waitFor();
  assert.match(await driver.byTestId('caption-warning').innerText(), /ここで字幕が画面からはみ出しています/);
  await driver.waitForNewFrame(previous);
  await driver.screenshot(artifacts, 'caption-off-frame-ja');
});

/**
 * For every element that shows Japanese: the glyphs drawn in the program's own
 * font, against the Japanese characters it holds. Chromium tells which fonts
 * drew a node's text.
 */
async function japaneseOutsideTheBundledFont(cdp: CDPSession): Promise<string[]> {
  const marked = await driver.page.evaluate(() => {
    const japanese = /[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/g;
    let count = 0;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const seen = new Set<Element>();
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const element = node.parentElement;
      // Form fields draw their text inside the browser's own parts, out of reach here.
      if (element === null || seen.has(element) || element.closest('option, title, script, style, textarea, input, select')) continue;
      const rect = element.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0 || !(node.textContent ?? '').match(japanese)) continue;
      seen.add(element);
      element.setAttribute('data-font-check', String(count++));
    }
    return count;
  });
  assert.ok(marked > 0, 'there is Japanese on the page');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const wrong: string[] = [];
  for (let i = 0; i < marked; i++) {
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `[data-font-check="${i}"]` });
    if (nodeId === 0) continue;
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    const text = await driver.page.locator(`[data-font-check="${i}"]`).evaluate((element) =>
      [...element.childNodes].filter((child) => child.nodeType === Node.TEXT_NODE).map((child) => child.textContent).join(''),
    );
    const needed = (text.match(/[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/g) ?? []).length;
    const bundled = fonts.filter((font) => font.isCustomFont).reduce((sum, font) => sum + font.glyphCount, 0);
    if (needed > 0 && bundled < needed) {
      wrong.push(`${text.slice(0, 30)} (${fonts.map((font) => `${font.familyName}:${font.glyphCount}`).join(', ')})`);
    }
  }
  await driver.page.evaluate(() => document.querySelectorAll('[data-font-check]').forEach((e) => e.removeAttribute('data-font-check')));
  return wrong;
}

test('every element showing Japanese draws it in the bundled font, error details included, in both languages', async () => {
  const cdp = await context.newCDPSession(driver.page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  // An error whose details are in Japanese: no API key is set.
  await driver.byTestId('ai-request').fill('字幕を直して');
  await driver.byTestId('generate-button').click();
  const message = driver.byTestId('panel-ai').getByTestId('panel-message');
  await message.waitFor({ timeout: 60_000 });
  await driver.byTestId('message-details-toggle').click();
  await driver.byTestId('message-details').getByText(/Claude APIキーが設定されていません/).waitFor();
  assert.deepEqual(await japaneseOutsideTheBundledFont(cdp), [], 'Japanese interface');
  await driver.screenshot(artifacts, 'details-ja');

  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en' }]);
  // The stored language is taken at start: the project reopens in English.
  await driver.page.reload();
  await driver.page.getByRole('button', { name: 'Edit Timeline' }).waitFor();
  await driver.byTestId('ai-request').fill('字幕を直して');
  await driver.byTestId('generate-button').click();
  await message.waitFor({ timeout: 60_000 });
  await driver.byTestId('message-details-toggle').click();
  // In English the known step reads in English.
  await driver.byTestId('message-details').getByText(/No Claude API key is set/).waitFor();
  assert.deepEqual(await japaneseOutsideTheBundledFont(cdp), [], 'English interface');
  await driver.screenshot(artifacts, 'details-en');
  await driver.menu('app').click();
  await driver.screenshot(artifacts, 'app-menu-en');
  await driver.page.keyboard.press('Escape');
  assert.ok(readFileSync(path.join(server.appFolder, 'app-settings.json'), 'utf8').includes('"language": "en"'));
});
