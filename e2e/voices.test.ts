// Choosing the voices of a project as a user does: the speakers of the
// generated speech lines in the project settings, a sample heard, a new voice
// saved, the lines voiced again in it (marked until then), and one undo.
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

const artifacts = artifactFolder('voices');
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
  await driver.useStandIns('sk-ant-e2e-voices', fakes.voicevoxPort);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

function storedTimeline(): string {
  const sessions = path.join(server.appFolder, 'sessions');
  return readFileSync(path.join(sessions, readdirSync(sessions)[0], 'timeline.json'), 'utf8');
}

async function until(what: string, done: () => boolean | Promise<boolean>): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (!(await done())) {
    assert.ok(Date.now() < deadline, `timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('pick a voice, hear it, voice the line again in it and undo', async () => {
  // A generation gives the two speakers their voices.
  await fakes.script([
    timelineAnswer(
      timeline(
        speechEvent('おはようございます', 'ナレーター', '00:00:00.250', '00:00:02.000'),
        speechEvent('こんにちは', 'ガイド', '00:00:03.000', '00:00:04.000'),
      ),
    ),
    patchAnswer([{ op: 'test', path: '/timeline/0/type', value: 'text2speech' }]),
  ]);
  await driver.result('GenerateTimeline', ['二人の挨拶']);
  const form = await driver.openProjectSettings();
  const narrator = form.getByTestId('voice-row-ナレーター');
  await narrator.waitFor();
  await form.getByTestId('voice-row-ガイド').waitFor();
  // The engine's first two styles, by the voices' names, once its list has arrived.
  const speaker = form.getByTestId('voice-speaker-ナレーター');
  await until('the engine voices', async () => (await speaker.inputValue()) !== '');
  assert.equal(await speaker.inputValue(), '四国めたん');
  await form.getByTestId('voices-section').scrollIntoViewIfNeeded();
  await driver.page.screenshot({ path: path.join(artifacts, 'voices-ja.png') });

  // Another voice, a faster one, heard before it is kept.
  await form.getByTestId('voice-speaker-ナレーター').selectOption('ずんだもん');
  await form.getByTestId('voice-speedScale-ナレーター').fill('1.5');
  const heard = (await fakes.speechRequests()).length;
  await form.getByTestId('voice-preview-ナレーター').click();
  await until('the sample', async () => (await fakes.speechRequests()).length >= heard + 2);
  const sample = (await fakes.speechRequests()).slice(heard);
  assert.deepEqual(
    sample.map((request) => [request.path, request.speaker]),
    [
      ['/audio_query', 3],
      ['/synthesis', 3],
    ],
  );
  const before = storedTimeline();
  await driver.byTestId('settings-save').click();
  await driver.byTestId('form-success').waitFor();

  // The narrator's line, and only it, is marked and voiced again.
  await driver.byTestId('block-warning').first().waitFor();
  assert.equal(await driver.byTestId('block-warning').count(), 1);
  await fakes.script([patchAnswer([{ op: 'test', path: '/timeline/0/type', value: 'text2speech' }])]);
  await form.getByTestId('voice-revoice-button').click();
  await until('the line voiced again', () => storedTimeline() !== before);
  await until('the mark gone', async () => (await driver.byTestId('block-warning').count()) === 0);
  const after = JSON.parse(storedTimeline()) as { timeline: { text2speech: { endTime: string } }[] };
  // "おはようございます" is 9 characters: 2.25 s at speed 1, 1.5 s at 1.5, from 0.25 s.
  assert.equal(after.timeline[0].text2speech.endTime, '00:00:01.750');
  assert.equal(after.timeline[1].text2speech.endTime, '00:00:04.000');
  await form.getByTestId('voice-row-ナレーター').scrollIntoViewIfNeeded();
  await driver.page.screenshot({ path: path.join(artifacts, 'voices-revoiced-ja.png') });

  // One undo brings back the line as it was before.
  await driver.byTestId('timeline-undo').click();
  await until('the undo', () => storedTimeline() === before);
});
