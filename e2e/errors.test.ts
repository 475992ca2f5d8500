// What a new user meets when something is wrong, with the stand-in services:
// no key, a rejected key, a speech engine that is not running, a picture that
// is not one, a render into a folder that does not exist; and Japanese drawn
// with the program's own font on a machine that has none.
import assert from 'node:assert/strict';
import { readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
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
import { patchAnswer, speechEvent, textEvent, timeline, timelineAnswer } from './support/timeline.ts';

const artifacts = artifactFolder('errors');
const media = tempFolder('media');
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

before(async () => {
  fakes = await startFakes();
  server = await startZelk({ anthropicBaseUrl: fakes.messagesUrl });
  browser = await launchBrowser();
  context = await newContext(browser, 'ja-JP');
  driver = await PageDriver.open(context, server);
});

after(async () => {
  if (process.env.ZELK_E2E_VERBOSE) console.log(driver?.consoleLines.join('\n'));
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

type Settings = { claude: { apiKey: string }; voicevox: { host: string; port: number }; [key: string]: unknown };

async function changeSettings(change: (settings: Settings) => void): Promise<void> {
  const settings = await driver.result<Settings>('GetAppSettings');
  change(settings);
  await driver.result('UpdateAppSettings', [settings]);
}

/** Sends a request from the AI panel and answers the panel's messages once it is idle. */
async function ask(text: string): Promise<string[]> {
  await driver.byTestId('ai-request').fill(text);
  await driver.byTestId('generate-button').click();
  const messages = driver.byTestId('panel-ai').getByTestId('panel-message');
  await messages.first().waitFor({ timeout: 60_000 });
  return messages.allInnerTexts();
}

test('Japanese is drawn with the program’s own font on a machine without one', async () => {
  await driver.byTestId('new-project-button').waitFor();
  const font = await driver.page.evaluate(async () => {
    await document.fonts.ready;
    await document.fonts.load('16px "zelk Noto Sans JP"', '素材管理');
    const faces = [...document.fonts].filter((face) => face.family.includes('zelk Noto Sans JP'));
    return {
      status: faces.map((face) => face.status),
      check: document.fonts.check('16px "zelk Noto Sans JP"', '素材管理'),
    };
  });
  assert.deepEqual(font.status, ['loaded']);
  assert.equal(font.check, true);
  await driver.screenshot(artifacts, 'ja-start-screen');
});

test('without a key the AI panel says so and opens the settings where it is entered', async () => {
  await driver.createProject();
  const [message] = await ask('短い挨拶の動画');
  assert.match(message, /^タイムライン生成中にエラーが発生しました\nClaude APIキーが設定されていません。/);
  assert.equal((await fakes.modelRequests()).requests.length, 0, 'nothing was sent without a key');
  await driver.screenshot(artifacts, 'ja-no-key');
  await driver.byTestId('panel-ai').getByTestId('fix-action').click();
  await driver.byTestId('panel-app-settings').locator('#claudeApiKey').waitFor();
  await driver.screenshot(artifacts, 'ja-no-key-settings');
});

test('a rejected key is reported as rejected, with the server’s words under details', async () => {
  await changeSettings((settings) => {
    settings.claude.apiKey = 'sk-ant-wrong';
  });
  const body = '{"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}}';
  await fakes.script([{ status: 401, body }]);
  const [message] = await ask('短い挨拶の動画');
  assert.match(message, /Claude APIキーがサーバーに拒否されました（401）/);
  const panel = driver.byTestId('panel-ai');
  await panel.getByTestId('message-details-toggle').click();
  assert.match(await panel.getByTestId('message-details').innerText(), /invalid x-api-key/);
});

test('a speech engine that is not running gives a warning that names it', async () => {
  await changeSettings((settings) => {
    settings.claude.apiKey = 'sk-ant-right';
    // Nothing listens on port 1.
    settings.voicevox = { host: '127.0.0.1', port: 1 };
  });
  await fakes.script([
    timelineAnswer(
      timeline(
        speechEvent('こんにちは', 'A', '00:00:00.000', '00:00:02.000'),
        speechEvent('さようなら', 'B', '00:00:02.000', '00:00:04.000'),
        textEvent('字幕', '00:00:00.000', '00:00:04.000'),
      ),
    ),
  ]);
  const messages = await ask('二人の挨拶');
  assert.equal(messages[0], 'タイムラインが正常に生成されました');
  assert.match(messages[1] ?? '', /2件中2件の音声を合成できませんでした: 127\.0\.0\.1:1 の音声合成エンジンに接続できません/);
  const warning = driver.byTestId('panel-ai').getByTestId('panel-message').nth(1);
  assert.match((await warning.getAttribute('class')) ?? '', /warning/);
  await warning.getByTestId('fix-action').waitFor();
  assert.equal(await warning.getByTestId('voice-lines-button').count(), 0, 'nothing to voice with yet');
  await driver.screenshot(artifacts, 'ja-speech-warning');

  // The address corrected and saved: the same warning offers to voice the lines.
  await changeSettings((settings) => {
    settings.voicevox = { host: '127.0.0.1', port: fakes.voicevoxPort };
  });
  const offer = warning.getByTestId('voice-lines-button');
  await offer.waitFor();
  assert.equal(await offer.innerText(), 'これらのセリフに声を付ける');
  await driver.screenshot(artifacts, 'ja-speech-offer');
  // The model fits the other events to the voices' lengths: nothing to change.
  await fakes.script([patchAnswer([])]);
  await offer.click();
  const done = driver.byTestId('panel-ai').getByTestId('panel-message').first();
  await done.filter({ hasText: '2 件のセリフに声を付けました。' }).waitFor();
  const voiced = await driver.result<{ timeline: { text2speech?: { audio?: unknown } }[] }>('GetTimeline');
  assert.equal(voiced.timeline.filter((event) => event.text2speech?.audio !== undefined).length, 2);
  const history = await driver.result<{ undo: number }>('GetTimelineHistory');
  await driver.result('UndoTimeline');
  const undone = await driver.result<{ timeline: { text2speech?: { audio?: unknown } }[] }>('GetTimeline');
  assert.equal(
    undone.timeline.filter((event) => event.text2speech?.audio !== undefined).length,
    0,
    `one undo (of ${history.undo}) takes the voicing back`,
  );
});

test('an upload of one bad and two good files imports the two and names the bad one', async () => {
  const files = [
    makePng(media, 'red.png', 64, 48, '0xE04040'),
    path.join(media, 'notes.png'),
    makePng(media, 'green.png', 64, 48, '0x20C040'),
  ];
  writeFileSync(files[1], 'not a picture at all\n');
  await driver.addFiles(files);
  const failure = driver.byTestId('import-failure');
  await failure.waitFor();
  assert.deepEqual(await failure.allInnerTexts(), ['notes.png: PNGまたはJPEGの画像ではありません']);
  await driver.resourceItem('green').waitFor();
  await driver.resourceItem('red').waitFor();
  assert.equal(await driver.resourceItem('notes').count(), 0);
  const sessions = readdirSync(path.join(server.appFolder, 'sessions'));
  const images = readdirSync(path.join(server.appFolder, 'sessions', sessions[0], 'resources', 'images'));
  assert.equal(images.length, 2, `no copy of the bad file is left: ${images.join(', ')}`);
  await driver.screenshot(artifacts, 'ja-import-failure');
});

test('a render into a missing folder fails at once, at the field, before any frame', async () => {
  const field = driver.byTestId('output-path');
  // The place offered arrives from the backend after the panel shows.
  await driver.page.waitForFunction(
    () => (document.querySelector('[data-testid="output-path"]') as HTMLInputElement | null)?.value !== '',
  );
  assert.match(await field.inputValue(), /^\/.+\/zelk-\d{4}-\d{2}-\d{2}-\d{4}\.mp4$/, 'a real place is offered');
  const missing = path.join(tempFolder('out'), 'missing', 'video.mp4');
  await driver.watchTexts('render-progress');
  await field.fill(missing);
  await driver.byTestId('render-button').click();
  const panel = driver.byTestId('panel-rendering');
  const message = panel.getByTestId('panel-message');
  await message.waitFor();
  assert.match(await message.innerText(), new RegExp(`フォルダー ${path.dirname(missing)} が存在しません。`));
  assert.equal(await field.getAttribute('aria-invalid'), 'true');
  assert.deepEqual(await driver.watchedTexts('render-progress'), [], 'no frame was drawn');
  assert.ok(!server.log().includes('動画レンダリングを開始します'), 'the pipeline never started');

  await field.fill('video.mp4');
  await driver.byTestId('render-button').click();
  await panel.getByTestId('panel-message').filter({ hasText: '/ から入力してください' }).waitFor();
  await driver.screenshot(artifacts, 'ja-render-missing-folder');
});

test('tab titles and the panels’ own texts follow a language switch', async () => {
  const settings = await driver.openAppSettings();
  await settings.locator('#language').selectOption('en');
  for (const title of ['Preview', 'Resources', 'Timeline', 'Rendering', 'Application Settings']) {
    await driver.page.locator('.dv-tab').filter({ hasText: title }).first().waitFor();
  }
  // The AI panel shows its results (the hint under the button makes room for them).
  assert.equal(await driver.byTestId('generate-button').innerText(), 'Edit Timeline');
  assert.match(await driver.resourceItem('red').innerText(), /Type: Image/);
  await driver.screenshot(artifacts, 'en-workspace');
});

// Last: it stops the program. In a browser the page outlives the program; a
// click then says that zelk has stopped and how to start it, not "Failed to
// fetch".
test('when the program has stopped, the page says so and how to start it again', async () => {
  const list = await PageDriver.open(context, server);
  await list.byTestId('new-project-button').waitFor();
  await server.stop();
  await list.byTestId('new-project-button').click();
  await list.byTestId('dialog-confirm').click();
  const toast = list.byTestId('toast');
  await toast.getByText(/zelk が終了しているため/).waitFor();
  assert.match((await toast.innerText()) ?? '', /zelk --serve/);
  assert.doesNotMatch((await toast.innerText()) ?? '', /Failed to fetch/);
  await list.screenshot(artifacts, 'program-stopped-ja');
});
