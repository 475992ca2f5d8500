// Voices in other languages as a user sets them up: a fresh project with no
// speech engine voices its English lines with the built-in voice; a speech
// server is entered and tried in the application settings; new speakers
// speak through it, and one is moved to the built-in voice by hand.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { startFakes } from './support/fakes.ts';
import type { FakeServices } from './support/fakes.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { patchAnswer, speechEvent, timeline, timelineAnswer } from './support/timeline.ts';

const artifacts = artifactFolder('speech-engines');
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

interface StoredLine {
  text2speech?: { speaker: string; endTime: string; audio?: { resourceId: string } };
}

before(async () => {
  fakes = await startFakes();
  server = await startZelk({ anthropicBaseUrl: fakes.messagesUrl });
  browser = await launchBrowser();
  context = await newContext(browser, 'en-US');
  driver = await PageDriver.open(context, server);
  await driver.createProject();
  // A model key, and no speech engine at all.
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, claude: { apiKey: 'sk-ant-e2e-engines' } }]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

function session(file: string): string {
  const sessions = path.join(server.appFolder, 'sessions');
  return readFileSync(path.join(sessions, readdirSync(sessions)[0], file), 'utf8');
}

function voices(): Record<string, { engine?: string; voice?: string }> {
  return (JSON.parse(session('project-settings.json')) as { voices?: Record<string, { engine?: string }> }).voices ?? {};
}

test('with no engine set, English lines are voiced by the built-in voice and timed by it', async () => {
  await fakes.script([
    timelineAnswer(
      timeline(
        speechEvent('Welcome to our trip to the seaside.', 'narrator', '00:00:00.000', '00:00:02.000'),
        speechEvent('The waves were high today.', 'guide', '00:00:03.000', '00:00:04.000'),
      ),
    ),
    patchAnswer([{ op: 'test', path: '/timeline/0/type', value: 'text2speech' }]),
  ]);
  await driver.byTestId('ai-request').fill('A short trip to the sea, told by two people.');
  await driver.byTestId('generate-button').click();
  // The stand-in model leaves the provisional times: the checks may warn of them.
  const message = driver.byTestId('panel-ai').getByRole('status');
  await message.waitFor({ timeout: 60_000 });
  assert.equal(await message.textContent(), 'Timeline generated successfully');
  const warnings = await driver.byTestId('panel-ai').getByRole('alert').allTextContents();
  assert.ok(
    warnings.every((text) => !/voice|speech/i.test(text) || /longer|overlap|ends/i.test(text)),
    `no voicing failure: ${JSON.stringify(warnings)}`,
  );

  assert.deepEqual(voices(), {
    narrator: { styleId: 0, engine: 'builtin', voice: 'en-us' },
    guide: { styleId: 0, engine: 'builtin', voice: 'en-us+f3' },
  });
  const lines = (JSON.parse(session('timeline.json')) as { timeline: StoredLine[] }).timeline;
  assert.ok(lines.every((line) => line.text2speech?.audio !== undefined), 'every line has its voice');
  // The narrator's line ends where its voice ends: 7 words, about 2 to 3.5 s.
  const end = Number(lines[0].text2speech?.endTime.slice(6));
  assert.ok(end > 1.5 && end < 3.6, `the narrator's line lasts ${end} s`);
  const resources = JSON.parse(session('resources.json')) as {
    resources: { id: string; audio?: { phrases?: { text: string; start: number }[] } }[];
  };
  const narration = resources.resources.find((r) => r.id === lines[0].text2speech?.audio?.resourceId);
  assert.deepEqual(
    narration?.audio?.phrases?.map((phrase) => phrase.text).join(''),
    'Welcome to our trip to the seaside.',
    'its captions follow the words',
  );
  // Nothing went to the VOICEVOX stand-in.
  assert.equal((await fakes.speechRequests()).length, 0);

  const form = await driver.openProjectSettings();
  await form.getByTestId('voice-row-guide').scrollIntoViewIfNeeded();
  assert.equal(await form.getByTestId('voice-engine-guide').inputValue(), 'builtin');
  assert.equal(await form.getByTestId('voice-name-guide').inputValue(), 'en-us');
  assert.equal(await form.getByTestId('voice-variant-guide').inputValue(), 'f3');
  await driver.page.screenshot({ path: path.join(artifacts, 'voices-builtin-en.png') });
});

test('a speech server is tried in the settings, then voices new speakers', async () => {
  const form = await driver.openAppSettings();
  const address = form.locator('#speechServerUrl');
  await address.scrollIntoViewIfNeeded();
  await address.fill(fakes.speechServerUrl);
  await form.getByTestId('speech-server-test-connection').click();
  const result = form.getByTestId('speech-server-connection-result');
  await result.waitFor();
  assert.equal(await result.textContent(), 'Connected: the server spoke a test sentence and lists 2 voices.');
  await driver.page.screenshot({ path: path.join(artifacts, 'speech-server-settings-en.png') });
  await driver.byTestId('settings-save').click();
  await driver.byTestId('form-success').waitFor();

  await fakes.script([
    timelineAnswer(
      timeline(
        speechEvent('Good evening. This is the news.', 'anchor', '00:00:00.000', '00:00:02.000'),
        speechEvent('Thank you.', 'reporter', '00:00:03.000', '00:00:04.000'),
      ),
    ),
    patchAnswer([{ op: 'test', path: '/timeline/0/type', value: 'text2speech' }]),
  ]);
  await driver.result('GenerateTimeline', ['The evening news.']);
  const stored = voices();
  assert.deepEqual(stored.anchor, { styleId: 0, engine: 'speechServer', voice: 'alloy' });
  assert.deepEqual(stored.reporter, { styleId: 0, engine: 'speechServer', voice: 'nova' });

  // The reporter moves to the built-in voice and is voiced again in it.
  const project = await driver.openProjectSettings();
  await project.getByTestId('voice-row-reporter').scrollIntoViewIfNeeded();
  assert.equal(await project.getByTestId('voice-name-anchor').inputValue(), 'alloy');
  await project.getByTestId('voice-engine-reporter').selectOption('builtin');
  await project.getByTestId('voice-name-reporter').selectOption('en-gb');
  await driver.byTestId('settings-save').click();
  await driver.byTestId('form-success').waitFor();
  await fakes.script([patchAnswer([{ op: 'test', path: '/timeline/0/type', value: 'text2speech' }])]);
  await project.getByTestId('voice-revoice-button').click();
  await project.getByTestId('voice-revoice').getByTestId('panel-message').waitFor();
  const resources = JSON.parse(session('resources.json')) as {
    resources: { audio?: { voice?: { engine?: string; voice?: string } } }[];
  };
  assert.ok(
    resources.resources.some((r) => r.audio?.voice?.engine === 'builtin' && r.audio.voice.voice === 'en-gb'),
    'the reporter was voiced again by the built-in voice',
  );
  await driver.page.screenshot({ path: path.join(artifacts, 'voices-engines-en.png') });
});

test('the Japanese settings name the built-in voice as a draft and the server in Japanese', async () => {
  const ja = await PageDriver.open(await newContext(browser, 'ja-JP'), server);
  await ja.byTestId('project-open').first().click();
  await ja.byTestId('workspace').waitFor();
  const form = await ja.openProjectSettings();
  await form.getByTestId('voice-row-reporter').scrollIntoViewIfNeeded();
  const engine = form.getByTestId('voice-engine-reporter');
  assert.equal(await engine.locator('option:checked').textContent(), '内蔵音声（下書き用）');
  await ja.page.screenshot({ path: path.join(artifacts, 'voices-engines-ja.png') });
});
