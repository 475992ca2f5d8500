// Choosing the model in the settings tab: a local OpenAI-compatible server
// (the stand-in), tried with "Test connection" before saving, then used for a
// generation, and Anthropic chosen again.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { startFakes } from './support/fakes.ts';
import type { FakeServices } from './support/fakes.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';
import { textEvent, timeline, timelineAnswer } from './support/timeline.ts';

const artifacts = artifactFolder('model');
let fakes: FakeServices;
let server: ZelkServer;
let browser: Browser;
let driver: PageDriver;

before(async () => {
  fakes = await startFakes();
  // No ANTHROPIC_BASE_URL: the settings alone choose the server.
  server = await startZelk();
  browser = await launchBrowser();
  driver = await PageDriver.open(await newContext(browser, 'en-US'), server);
  await driver.createProject();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

test('a local model is tried before saving, then writes the timeline', async () => {
  const settingsFile = path.join(server.appFolder, 'app-settings.json');
  const before = readFileSync(settingsFile, 'utf8');
  const settings = await driver.openAppSettings();
  await settings.locator('#modelProvider').selectOption('openai-compatible');
  await settings.locator('#modelBaseUrl').fill(`${fakes.messagesUrl}/v1`);
  await settings.locator('#modelName').fill('llama3.1');

  await fakes.script([{ status: 404, body: '{"error":"model \\"llama3.1\\" not found, try pulling it first"}' }, 'OK']);
  await settings.getByTestId('test-connection').click();
  const result = settings.getByTestId('connection-result');
  await result.filter({ hasText: 'Connection failed: model unknown: llama3.1' }).waitFor();
  await settings.getByTestId('test-connection').click();
  await result.filter({ hasText: 'Connected: llama3.1' }).waitFor();
  assert.equal(readFileSync(settingsFile, 'utf8'), before, 'testing saves nothing');
  await driver.screenshot(artifacts, 'en-model-settings');

  await settings.getByTestId('settings-save').click();
  await settings.getByTestId('form-success').waitFor();
  await fakes.reset();
  await fakes.script([timelineAnswer(timeline(textEvent('Hello from a local model', '00:00:00.000', '00:00:02.000')))]);
  await driver.byTestId('ai-request').fill('A greeting');
  await driver.byTestId('generate-button').click();
  await driver
    .byTestId('panel-ai')
    .getByTestId('panel-message')
    .filter({ hasText: 'Timeline generated successfully' })
    .waitFor({ timeout: 60_000 });
  const { requests } = await fakes.modelRequests();
  assert.equal(requests.length, 1);
  assert.equal((requests[0] as unknown as { path: string }).path, '/v1/chat/completions');
  assert.equal(requests[0].body.model, 'llama3.1');

  // Anthropic again: the file is as it was.
  await settings.locator('#modelProvider').selectOption('anthropic');
  await settings.locator('#modelBaseUrl').fill('');
  await settings.locator('#modelName').fill('');
  await settings.getByTestId('settings-save').click();
  await settings.getByTestId('form-success').waitFor();
  await driver.page.waitForFunction(
    async () => (await (await fetch('/api/call/GetAppSettings', { method: 'POST', body: '[]' })).json()).result
      ?.claude?.provider === undefined,
  );
  assert.equal(readFileSync(settingsFile, 'utf8'), before);
});
