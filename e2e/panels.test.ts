// The panels at work with the stand-in model and speech engine: resources
// and an image animation, both settings forms, generating and editing a
// timeline, rendering an MP4, and screenshots of every panel in both languages.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { lastUserText, startFakes } from './support/fakes.ts';
import type { FakeServices } from './support/fakes.ts';
import { makePng, makeTone, probe } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { imageEvent, patchAnswer, textEvent, timeline, timelineAnswer } from './support/timeline.ts';

const artifacts = artifactFolder('panels');
const media = tempFolder('media');
const API_KEY = 'sk-ant-e2e-panels-4f1c2d9a7b';
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;
const ids: Record<string, string> = {};

before(async () => {
  fakes = await startFakes();
  server = await startZelk({ anthropicBaseUrl: fakes.messagesUrl });
  browser = await launchBrowser();
  context = await newContext(browser, 'ja-JP');
  driver = await PageDriver.open(context, server);
  await driver.createProject();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

async function resourceIds(): Promise<Record<string, string>> {
  const resources = await driver.pageResources();
  return Object.fromEntries(resources.map((resource) => [resource.name, resource.id]));
}

test('uploaded pictures and sound are listed with size and duration, animated, and removed', async () => {
  const files = [
    makePng(media, 'blue.png', 640, 360, '0x2050E0'),
    makePng(media, 'green.png', 640, 360, '0x20C040'),
    makeTone(media, 'tone.mp3', 3),
  ];
  await driver.addFiles(files);
  await driver.resourceItem('tone').waitFor();
  assert.match(await driver.resourceItem('blue').innerText(), /サイズ: 640 × 360/);
  assert.match(await driver.resourceItem('green').innerText(), /サイズ: 640 × 360/);
  assert.match(await driver.resourceItem('tone').innerText(), /再生時間: 00:03/);
  assert.equal(driver.callCount('AddResources'), 3, 'each file is imported on its own');

  await driver.byTestId('create-animation-button').click();
  const form = driver.byTestId('panel-image-animation');
  await form.waitFor();
  await driver.screenshot(artifacts, 'ja-animation-form-empty');
  const create = driver.byTestId('animation-create');
  await driver.byTestId('animation-name').fill('flip');
  await form.getByTestId('animation-image').filter({ hasText: 'blue' }).click();
  assert.equal(await create.isDisabled(), true, 'one picture is not enough');
  await form.getByTestId('animation-image').filter({ hasText: 'green' }).click();
  await form.getByText('選択済み: 2枚').waitFor();
  await driver.screenshot(artifacts, 'ja-animation-form');
  await create.click();
  await form.waitFor({ state: 'detached' });
  await driver.resourceItem('flip').waitFor();
  assert.match(await driver.resourceItem('flip').innerText(), /2枚, Linear/);

  await driver.resourceItem('tone').getByRole('button', { name: /削除/ }).click();
  await driver.resourceItem('tone').waitFor({ state: 'detached' });
  Object.assign(ids, await resourceIds());
  assert.deepEqual(Object.keys(ids).sort(), ['blue', 'flip', 'green']);
});

test('the settings forms refuse an FFmpeg path that is not a program, then save the key and the engine', async () => {
  const settings = await driver.openAppSettings();
  const notAProgram = path.join(media, 'not-ffmpeg.txt');
  writeFileSync(notAProgram, 'plain text\n', { mode: 0o644 });
  await settings.locator('#claudeApiKey').fill(API_KEY);
  await settings.locator('#voicevoxHost').fill('127.0.0.1');
  await settings.locator('#voicevoxPort').fill(String(fakes.voicevoxPort));
  await settings.locator('#ffmpegPath').fill(notAProgram);
  await settings.getByTestId('settings-save').click();
  await settings.getByTestId('form-error').waitFor();
  assert.match(await settings.getByTestId('form-error').innerText(), /^設定の保存に失敗しました/);
  assert.match(
    await settings.getByTestId('ffmpegPath-error').innerText(),
    /FFmpegが見つからないか、FFmpegではありません/,
    'the cause shows at the FFmpeg field',
  );
  const unchanged = await driver.result<{ ffmpeg: { executablePath: string } }>('GetAppSettings');
  assert.equal(unchanged.ffmpeg.executablePath, '', 'a refused save stores nothing');

  // The working copy keeps the edits; emptying the path makes it valid.
  await settings.locator('#ffmpegPath').fill('');
  await settings.getByTestId('settings-save').click();
  await settings.getByTestId('form-success').waitFor();
  assert.equal(await settings.getByTestId('form-success').textContent(), '設定が保存されました');
  const saved = await driver.result<{ voicevox: { host: string; port: number }; claude: { apiKey: string } }>(
    'GetAppSettings',
  );
  assert.equal(saved.voicevox.host, '127.0.0.1');
  assert.equal(saved.voicevox.port, fakes.voicevoxPort);
  await driver.screenshot(artifacts, 'ja-app-settings');

  // A smaller video keeps the rendering below quick.
  const project = await driver.openProjectSettings();
  await project.getByRole('button', { name: '854x480 (480p)' }).click();
  await project.getByTestId('settings-save').click();
  await project.getByTestId('form-success').waitFor();
  await driver.screenshot(artifacts, 'ja-project-settings');
  const setting = await driver.result<{ video: { width: number; height: number; fps: number } }>('GetProjectSetting');
  assert.deepEqual(setting.video, { width: 854, height: 480, fps: 5 }, 'the preset keeps the frame rate');
});

test('a description becomes a timeline with tracks and a preview frame, and a request edits it', async () => {
  await driver.showTab('プレビュー');
  const generated = timeline(
    imageEvent(ids.blue, '00:00:00.000', '00:00:02.000'),
    imageEvent(ids.flip, '00:00:02.000', '00:00:04.000', { type: 'imageAnimation' }),
    textEvent('こんにちは zelk', '00:00:00.500', '00:00:03.500'),
  );
  await fakes.script([timelineAnswer(generated)]);
  await driver.byTestId('ai-request').fill('青い画像、続いてアニメーション、挨拶の字幕');
  await driver.byTestId('generate-button').click();
  const message = driver.byTestId('panel-ai').getByTestId('panel-message');
  await message.waitFor({ timeout: 60_000 });
  assert.equal(await message.textContent(), 'タイムラインが正常に生成されました');
  await driver.byTestId('timeline-block').nth(2).waitFor();
  assert.equal(await driver.byTestId('timeline-block').count(), 3);
  const frame = await driver.probePreview([[0.5, 0.1]]);
  assert.ok(frame.nonBlackShare > 0.5, `the blue picture fills the frame (${frame.nonBlackShare})`);
  const [top] = frame.samples;
  assert.ok(top[2] > 180 && top[0] < 80, `blue at the top of the frame, got ${top}`);

  const { requests } = await fakes.modelRequests();
  assert.equal(requests.length, 1);
  assert.equal(requests[0].apiKey, API_KEY, 'the saved key reaches the model');
  const prompt = lastUserText(requests[0]);
  assert.ok(prompt.includes('青い画像、続いてアニメーション、挨拶の字幕'), 'the prompt holds the description');
  assert.ok(prompt.includes(ids.flip) && prompt.includes(ids.blue), 'the prompt holds the resource ids');
  await driver.screenshot(artifacts, 'ja-workspace-generated');

  await fakes.script([patchAnswer([{ op: 'replace', path: '/timeline/2/text/content', value: '編集済み' }])]);
  await driver.byTestId('ai-request').fill('字幕を「編集済み」に変えて');
  await driver.byTestId('generate-button').click();
  await driver.page
    .getByTestId('panel-ai')
    .getByTestId('panel-message')
    .filter({ hasText: 'タイムラインが正常に編集されました' })
    .waitFor({ timeout: 60_000 });
  await driver.byTestId('timeline-block').filter({ hasText: 'テキスト: 編集済み' }).waitFor();
  const stored = await driver.result<{ timeline: { text?: { content: string } }[] }>('GetTimeline');
  assert.equal(stored.timeline[2].text?.content, '編集済み');
  assert.equal((await fakes.modelRequests()).requests.length, 2);
});

test('rendering a typed output path shows progress and success, and writes a playable MP4', async () => {
  const output = path.join(tempFolder('out'), 'panels.mp4');
  await driver.watchTexts('render-progress');
  await driver.byTestId('output-path').fill(output);
  await driver.byTestId('render-button').click();
  const message = driver.byTestId('panel-rendering').getByTestId('panel-message');
  await message.waitFor({ timeout: 120_000 });
  assert.equal(await message.innerText(), `動画レンダリングが完了しました\n保存先: ${output}`);
  const progress = await driver.watchedTexts('render-progress');
  assert.ok(
    progress.some((text) => /^フレームを描画中（\d+\/\d+）$/.test(text)),
    `the progress bar showed the frames being drawn: ${JSON.stringify(progress)}`,
  );
  const video = probe(output);
  assert.deepEqual(video.video, { codec: 'h264', width: 854, height: 480 });
  assert.ok(Math.abs(video.duration - 4) < 0.25, `the video lasts as long as the timeline, got ${video.duration}`);
  await driver.screenshot(artifacts, 'ja-workspace-rendered');
});

test('every panel in English as well', async () => {
  const settings = await driver.openAppSettings();
  await settings.locator('#language').selectOption('en');
  await settings.getByText('Claude API Key').waitFor();
  await driver.screenshot(artifacts, 'en-app-settings');
  await driver.openProjectSettings();
  await driver.screenshot(artifacts, 'en-project-settings');
  await driver.byTestId('create-animation-button').click();
  await driver.byTestId('panel-image-animation').waitFor();
  await driver.screenshot(artifacts, 'en-animation-form');
  // The tab titles follow the language.
  await driver.showTab('Preview');
  await driver.page.getByRole('button', { name: 'Edit Timeline' }).waitFor();
  await driver.page.getByRole('button', { name: 'Start Rendering' }).waitFor();
  await driver.screenshot(artifacts, 'en-workspace');
});
