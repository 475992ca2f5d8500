// Making a video ready to publish as a user does: the vertical format chosen
// in the project settings with captions that follow the voice, the safe area
// of the platforms shown over the preview, and a rendering with subtitle
// files and a subtitle track, in Japanese and in English.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { startFakes } from './support/fakes.ts';
import type { FakeServices } from './support/fakes.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { patchAnswer, speechEvent, textEvent, timeline, timelineAnswer } from './support/timeline.ts';

const artifacts = artifactFolder('publishing');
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
  await driver.createProject();
  await driver.useStandIns('sk-ant-e2e-publishing', fakes.voicevoxPort);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

/** The streams of a video: [type, codec, width, height, language]. */
function streams(file: string): string[][] {
  const output = execFileSync(
    'ffprobe',
    ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name,width,height:stream_tags=language', '-of', 'json', file],
    { encoding: 'utf8' },
  );
  const parsed = JSON.parse(output) as {
    streams: { codec_type: string; codec_name: string; width?: number; height?: number; tags?: { language?: string } }[];
  };
  return parsed.streams.map((s) => [
    s.codec_type,
    s.codec_name,
    String(s.width ?? ''),
    String(s.height ?? ''),
    s.tags?.language ?? '',
  ]);
}

test('choose 9:16, see the safe area over the preview, render with subtitles', async () => {
  // Two captions and a line the stand-in engine voices.
  await fakes.script([
    timelineAnswer(
      timeline(
        textEvent('ようこそ', '00:00:00.000', '00:00:01.000'),
        speechEvent('今日は、いい天気', 'ナレーター', '00:00:01.000', '00:00:03.500'),
        textEvent('またね', '00:00:03.500', '00:00:04.500'),
      ),
    ),
    patchAnswer([{ op: 'test', path: '/timeline/0/type', value: 'text' }]),
  ]);
  await driver.result('GenerateTimeline', ['縦型の挨拶']);

  // The vertical format, captions that follow the voice.
  const form = await driver.openProjectSettings();
  await form.getByTestId('format-1080x1920').click();
  assert.equal(await form.getByTestId('current-format').innerText(), 'フォーマット: 9:16');
  await form.locator('#captionSpeech').check();
  await form.getByTestId('settings-save').click();
  await form.getByTestId('form-success').waitFor();
  const setting = await driver.result<{
    video: { width: number; height: number };
    captions?: { speech?: boolean };
  }>('GetProjectSetting');
  assert.deepEqual([setting.video.width, setting.video.height], [1080, 1920]);
  assert.equal(setting.captions?.speech, true);
  await form.getByTestId('caption-settings').scrollIntoViewIfNeeded();
  await driver.screenshot(artifacts, 'ja-project-settings-vertical');

  // The safe area over the still frame, at the spoken line: shaded bands at
  // the top and bottom, the middle left as drawn.
  await driver.showTab('プレビュー');
  await driver.clickRulerAt(0.6);
  const plain = await driver.probePreview([[0.5, 0.05], [0.5, 0.5]]);
  assert.equal(plain.height / plain.width > 1.7, true, `a tall frame, got ${plain.width}×${plain.height}`);
  await driver.byTestId('safe-area-toggle').click();
  assert.equal(await driver.byTestId('safe-area-toggle').getAttribute('aria-pressed'), 'true');
  // The overlaid frame replaces the plain one when it comes.
  const deadline = Date.now() + 30_000;
  let overlaid = await driver.probePreview([[0.5, 0.05], [0.5, 0.5]]);
  while (overlaid.samples[0][0] < plain.samples[0][0] + 40) {
    assert.ok(Date.now() < deadline, `the top band is shaded red, got ${overlaid.samples[0]}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
    overlaid = await driver.probePreview([[0.5, 0.05], [0.5, 0.5]]);
  }
  assert.deepEqual(overlaid.samples[1], plain.samples[1], 'the safe middle is drawn as it was');
  await driver.screenshot(artifacts, 'ja-preview-safe-area');

  // Subtitles as files and as a track, in the draft quality for speed.
  // Each choice is saved as it is made, and shown once saved.
  for (const choice of ['subtitles-srt', 'subtitles-track', 'quality-draft']) {
    await driver.byTestId(choice).locator('input').click();
    await driver.byTestId(choice).locator('input:checked').waitFor();
  }
  await driver.byTestId('quality-cost-high').waitFor();
  const stored = await driver.result<{ render?: unknown }>('GetProjectSetting');
  assert.deepEqual(stored.render, { quality: 'draft', subtitles: { srt: true, track: true } });
  const output = path.join(tempFolder('out'), 'vertical.mp4');
  await driver.byTestId('output-path').fill(output);
  await driver.byTestId('render-button').click();
  const message = driver.byTestId('panel-rendering').getByTestId('panel-message');
  await message.waitFor({ timeout: 180_000 });
  assert.equal(await message.innerText(), `動画レンダリングが完了しました\n保存先: ${output}`);
  await driver.screenshot(artifacts, 'ja-rendered-with-subtitles');

  const [video, ...rest] = streams(output);
  assert.deepEqual(video, ['video', 'h264', '1080', '1920', 'und']);
  assert.deepEqual(
    rest.map((s) => [s[0], s[1], s[4]]),
    [
      ['audio', 'aac', 'und'],
      ['subtitle', 'mov_text', 'jpn'],
    ],
  );
  const srt = readFileSync(output.replace(/\.mp4$/, '.srt'), 'utf8');
  const texts = srt
    .trim()
    .split('\n\n')
    .map((cue) => cue.split('\n').slice(2).join(' '));
  assert.deepEqual(texts, ['ようこそ', '今日は、いい天気', 'またね']);

  // The same screens in English.
  const app = await driver.openAppSettings();
  await app.locator('#language').selectOption('en');
  await app.getByText('Claude API Key').waitFor();
  const english = await driver.openProjectSettings();
  assert.equal(await english.getByTestId('current-format').innerText(), 'Format: 9:16');
  await english.getByTestId('caption-settings').scrollIntoViewIfNeeded();
  await driver.screenshot(artifacts, 'en-project-settings-vertical');
  await driver.showTab('Preview');
  await driver.page.getByRole('button', { name: /Safe area/ }).waitFor();
  await driver.page.getByText('Subtitle track inside the video').waitFor();
  await driver.screenshot(artifacts, 'en-preview-safe-area');
});
