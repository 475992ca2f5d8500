// A newcomer's whole journey, start to finish, against the stand-in model and
// speech engine and the real ffmpeg. Its screenshots are the ones in docs/.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { lastUserText, startFakes } from './support/fakes.ts';
import type { FakeServices } from './support/fakes.ts';
import { makePng, makeTone, probe } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import type { FrameProbe } from './support/page_driver.ts';
import { artifactFolder, docsDir, tempFolder, waitForFile } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import {
  audioEvent,
  imageEvent,
  patchAnswer,
  speechEvent,
  textEvent,
  timeline,
  timelineAnswer,
} from './support/timeline.ts';

const API_KEY = 'sk-ant-e2e-acceptance-93b7c1d0e5f2';
const media = tempFolder('media');
const artifacts = artifactFolder('acceptance');
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;
const logs: string[] = [];
let ids: Record<string, string> = {};

before(async () => {
  mkdirSync(docsDir, { recursive: true });
  fakes = await startFakes();
  server = await startZelk({ anthropicBaseUrl: fakes.messagesUrl });
  browser = await launchBrowser();
  context = await newContext(browser, 'en-US');
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

function nameToId(resources: { id: string; name: string }[]): Record<string, string> {
  return Object.fromEntries(resources.map((resource) => [resource.name, resource.id]));
}

test('a first start with no settings file shows the start screen; a project opens the workspace', async () => {
  assert.equal(existsSync(path.join(server.appFolder, 'app-settings.json')), false, 'a fresh data folder');
  driver = await PageDriver.open(context, server);
  await driver.byTestId('new-project-button').waitFor();
  // The start screen is drawn while the page initialises the backend, which
  // writes the defaults.
  await waitForFile(path.join(server.appFolder, 'app-settings.json'));
  await driver.screenshot(docsDir, 'start-screen');
  await driver.createProject();
});

test('the language, the key and the speech engine are set in the settings tab, the video size in the project tab', async () => {
  const settings = await driver.openAppSettings();
  // The stored language starts as Japanese; this newcomer reads English.
  await settings.locator('#language').selectOption('en');
  await settings.locator('#claudeApiKey').fill(API_KEY);
  await settings.locator('#voicevoxHost').fill('127.0.0.1');
  await settings.locator('#voicevoxPort').fill(String(fakes.voicevoxPort));
  await settings.getByTestId('settings-save').click();
  await settings.getByTestId('form-success').waitFor();
  await driver.screenshot(docsDir, 'settings');
  const stored = readFileSync(path.join(server.appFolder, 'app-settings.json'), 'utf8');
  assert.ok(!stored.includes(API_KEY), 'the key is not stored in plain text');

  const project = await driver.openProjectSettings();
  await project.getByRole('button', { name: '1280x720 (HD)' }).click();
  await project.getByTestId('settings-save').click();
  await project.getByTestId('form-success').waitFor();
  await driver.showTab(/^(Preview|プレビュー)$/);
});

test('three pictures and a sound are uploaded', async () => {
  await driver.addFiles([
    makePng(media, 'sunrise.png', 1280, 720, '0xE06020'),
    makePng(media, 'forest.png', 1280, 720, '0x208040'),
    makePng(media, 'sea.png', 1280, 720, '0x2040C0'),
    makeTone(media, 'music.mp3', 10, 330),
  ]);
  await driver.resourceItem('music').waitFor();
  ids = nameToId(await driver.pageResources());
  assert.deepEqual(Object.keys(ids).sort(), ['forest', 'music', 'sea', 'sunrise']);
});

test('a description becomes a voiced, re-timed timeline after one invalid answer', async () => {
  const events = [
    imageEvent(ids.sunrise, '00:00:00.000', '00:00:03.000'),
    imageEvent(ids.forest, '00:00:03.000', '00:00:06.000'),
    imageEvent(ids.sea, '00:00:06.000', '00:00:09.000'),
    textEvent('zelk', '00:00:00.500', '00:00:08.500'),
    audioEvent(ids.music, '00:00:00.000', '00:00:09.000', 0.3),
    speechEvent('ゼルクからこんにちは', 'narrator', '00:00:00.500', '00:00:03.000'),
    speechEvent('さようなら', 'guest', '00:00:06.500', '00:00:08.000'),
  ];
  const invalid = timeline(...events, { type: 'video', video: {} });
  const retiming = [
    { op: 'replace', path: '/timeline/5/text2speech/audio/startTime', value: '00:00:01.000' },
    { op: 'replace', path: '/timeline/5/text2speech/audio/endTime', value: '00:00:04.750' },
    { op: 'replace', path: '/timeline/6/text2speech/audio/startTime', value: '00:00:06.250' },
    { op: 'replace', path: '/timeline/6/text2speech/audio/endTime', value: '00:00:08.000' },
  ];
  await fakes.script([
    timelineAnswer(invalid, 'A first try.'),
    // Slow enough answers for the stages to show in the panel.
    { text: timelineAnswer(timeline(...events), 'Corrected.'), delayMs: 800 },
    patchAnswer(retiming, 'Aligned with the speech.'),
  ]);

  await fakes.slowSpeech(300);
  await driver.watchTexts('ai-progress');
  await driver.byTestId('ai-request').fill('A sunrise, a forest and the sea, with music, a greeting and a farewell.');
  await driver.byTestId('generate-button').click();
  const message = driver.byTestId('panel-ai').getByTestId('panel-message');
  await message.waitFor({ timeout: 90_000 });
  assert.equal(await message.textContent(), 'Timeline generated successfully');

  // The model was asked three times: the description, the retry with the
  // validation error, and the re-timing edit after the speech was voiced.
  const { requests, pendingAnswers } = await fakes.modelRequests();
  assert.equal(requests.length, 3);
  assert.equal(pendingAnswers, 0);
  assert.ok(requests.every((request) => request.apiKey === API_KEY));
  assert.equal(requests[1].body.messages?.length, 3, 'the retry carries the first answer and the error');
  assert.match(lastUserText(requests[1]), /video/, 'the retry prompt quotes what failed');
  assert.match(lastUserText(requests[2]), /json-patch|JSON Patch/i, 'the re-timing asks for a patch');

  const speech = await fakes.speechRequests();
  assert.deepEqual(
    speech.filter((request) => request.path === '/synthesis').map((request) => request.speaker),
    [2, 0],
    'two labels, two voices: the first two styles the engine lists',
  );

  const resources = await driver.result<{ resources: { id: string; name: string; type: string }[] }>('GetResources');
  const voiced = resources.resources.filter((resource) => resource.type === 'audio' && resource.name.endsWith('.wav'));
  assert.equal(voiced.length, 2, 'two voiced audio resources');
  // The resources panel names them after the lines they speak, not their file names.
  for (const line of ['ゼルクからこんにちは', 'さようなら']) await driver.resourceItem(`Speech: “${line}”`).waitFor();

  const stored = await driver.result<{
    timeline: { type: string; text2speech?: { audio?: { resourceId: string; startTime: string; endTime: string } } }[];
  }>('GetTimeline');
  const spoken = stored.timeline.filter((event) => event.type === 'text2speech').map((event) => event.text2speech?.audio);
  assert.deepEqual(
    spoken.map((audio) => [audio?.startTime, audio?.endTime]),
    [
      ['00:00:01.000', '00:00:04.750'],
      ['00:00:06.250', '00:00:08.000'],
    ],
    'the re-timing edit applied',
  );
  assert.deepEqual(new Set(spoken.map((audio) => audio?.resourceId)), new Set(voiced.map((resource) => resource.id)));

  const stages = await driver.watchedTexts('ai-progress');
  assert.ok(
    stages.some((text) => text === 'Generating, attempt 2 of 3'),
    `the second attempt showed: ${JSON.stringify(stages)}`,
  );
  assert.ok(stages.some((text) => text.startsWith('Voicing speech lines')), `the voicing showed: ${JSON.stringify(stages)}`);
  await driver.byTestId('timeline-block').nth(6).waitFor();
});

test('three instants preview as three different frames, none black', async () => {
  const frames: FrameProbe[] = [];
  // The middle of each picture's block on the ruler: 1.5 s, 4.5 s and 7.5 s.
  for (const index of [0, 1, 2]) {
    const block = await driver.byTestId('timeline-block').nth(index).boundingBox();
    const ruler = await driver.byTestId('timeline-ruler').boundingBox();
    assert.ok(block && ruler);
    const previous = await driver.previewSource();
    await driver.byTestId('timeline-ruler').click({
      position: { x: block.x + block.width / 2 - ruler.x, y: ruler.height / 2 },
    });
    await driver.waitForNewFrame(previous);
    frames.push(await driver.probePreview([[0.1, 0.1]]));
    if (index === 1) await driver.screenshot(artifacts, 'preview-forest');
  }
  for (const frame of frames) {
    assert.ok(frame.nonBlackShare > 0.9, `a full picture, not black (${frame.nonBlackShare})`);
    assert.deepEqual([frame.width, frame.height], [800, 450], 'previews are scaled to at most 800 pixels');
  }
  assert.equal(new Set(frames.map((frame) => frame.fingerprint)).size, 3, 'three different frames');
  const [sunrise, forest, sea] = frames.map((frame) => frame.samples[0]);
  assert.ok(sunrise[0] > sunrise[2], `sunrise is orange, got ${sunrise}`);
  assert.ok(forest[1] > forest[0] && forest[1] > forest[2], `forest is green, got ${forest}`);
  assert.ok(sea[2] > sea[0] && sea[2] > sea[1], `sea is blue, got ${sea}`);
});

test('an edit request moves the title', async () => {
  await fakes.script([patchAnswer([{ op: 'replace', path: '/timeline/3/text/startTime', value: '00:00:02.000' }])]);
  await driver.byTestId('ai-request').fill('Show the title from the second second on.');
  await driver.byTestId('generate-button').click();
  await driver
    .byTestId('panel-ai')
    .getByTestId('panel-message')
    .filter({ hasText: 'Timeline edited successfully' })
    .waitFor({ timeout: 60_000 });
  const stored = await driver.result<{ timeline: { text?: { startTime: string } }[] }>('GetTimeline');
  assert.equal(stored.timeline[3].text?.startTime, '00:00:02.000');
  assert.equal((await fakes.modelRequests()).requests.length, 4, 'voiced speech is not voiced or re-timed again');
});

test('the timeline renders to an MP4 with picture and sound', async () => {
  const output = path.join(tempFolder('out'), 'journey.mp4');
  await driver.byTestId('output-path').fill(output);
  await driver.byTestId('render-button').click();
  await driver.byTestId('render-progress').waitFor({ timeout: 60_000 });
  await driver.screenshot(docsDir, 'rendering');
  const message = driver.byTestId('panel-rendering').getByTestId('panel-message');
  await message.waitFor({ timeout: 180_000 });
  assert.equal(await message.innerText(), `Video rendering completed\nSaved to ${output}`);
  const video = probe(output);
  assert.deepEqual(video.video, { codec: 'h264', width: 1280, height: 720 });
  assert.ok(video.audio, 'the video has a sound track');
  assert.ok(Math.abs(video.duration - 9) < 0.3, `nine seconds long, got ${video.duration}`);
});

test('a restart with SESSION_ID finds the same project, and the log never holds the key', async () => {
  const sessions = readdirSync(path.join(server.appFolder, 'sessions'));
  assert.equal(sessions.length, 1);
  const before = await driver.result<{ resources: unknown[] }>('GetResources');
  await context.close();
  assert.equal(await server.stop(), 0);
  logs.push(server.log());

  server = await startZelk({ dataHome: server.dataHome, sessionId: sessions[0], anthropicBaseUrl: fakes.messagesUrl });
  context = await newContext(browser, 'en-US');
  driver = await PageDriver.open(context, server);
  await driver.byTestId('workspace').waitFor();
  await driver.byTestId('timeline-block').nth(6).waitFor();
  assert.equal(await driver.byTestId('resource-item').count(), before.resources.length);
  await driver.byTestId('preview-image').waitFor();

  // The reopened workspace fits the whole timeline in the editor: the picture
  // for the documentation shows the forest with the title.
  const block = await driver.byTestId('timeline-block').nth(1).boundingBox();
  const ruler = await driver.byTestId('timeline-ruler').boundingBox();
  assert.ok(block && ruler);
  const previous = await driver.previewSource();
  await driver.byTestId('timeline-ruler').click({ position: { x: block.x + block.width / 2 - ruler.x, y: ruler.height / 2 } });
  await driver.waitForNewFrame(previous);
  await driver.screenshot(docsDir, 'workspace');
  assert.equal(await server.stop(), 0);
  logs.push(server.log());

  for (const log of logs) {
    assert.ok(log.includes('Successfully generated timeline') || log.includes('Session scope initialized'), 'the log was captured');
    assert.ok(!log.includes(API_KEY), 'the server log holds no API key');
  }
});
