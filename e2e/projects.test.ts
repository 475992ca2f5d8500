// Projects you can find again: the start screen lists every project with its
// name and picture, opens, renames, duplicates and deletes them (to a trash
// that gives them back), "Open project…" leaves for the list (asking first
// while a job runs), and the View menu brings closed panels back, with the
// arrangement remembered per project.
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
import { imageEvent, textEvent, timeline, timelineAnswer } from './support/timeline.ts';

const artifacts = artifactFolder('projects');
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
  context = await newContext(browser, 'en-US');
  driver = await PageDriver.open(context, server);
  await driver.byTestId('new-project-button').waitFor();
  const settings = await driver.result<Record<string, unknown>>('GetAppSettings');
  await driver.result('UpdateAppSettings', [{ ...settings, language: 'en', claude: { apiKey: 'sk-ant-e2e-projects' } }]);
  await driver.page.reload();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

const item = (name: string) =>
  driver.byTestId('project-item').filter({ has: driver.page.getByTestId('project-name').getByText(name, { exact: true }) });

async function listedNames(): Promise<string[]> {
  return driver.byTestId('project-name').allInnerTexts();
}

/** "Open project…" from the page's own App menu. */
async function backToList(): Promise<void> {
  await driver.menu('app').click();
  await driver.page.getByRole('menuitem', { name: 'Open project…' }).click();
}

async function viewMenu(): Promise<void> {
  await driver.byTestId('browser-menu').getByRole('button', { name: 'View' }).click();
}

test('three new projects are listed after a reload, newest first, and the second opens with its timeline', async () => {
  for (const [index, name] of ['Alpha', 'Bravo', 'Charlie'].entries()) {
    if (index > 0) await backToList();
    await driver.byTestId('new-project-button').click();
    const field = driver.byTestId('dialog-input');
    assert.match(await field.inputValue(), /^Project \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/, 'a default name is offered');
    await field.fill(name);
    await driver.byTestId('dialog-confirm').click();
    await driver.byTestId('workspace').waitFor();
    const picture = makePng(media, `${name}.png`, 320, 180, ['0xE04040', '0x20C040', '0x2050E0'][index]);
    await driver.addFiles([picture]);
    await driver.resourceItem(name).waitFor();
    const [resource] = await driver.pageResources();
    await driver.result('UpdateTimeline', [
      timeline(imageEvent(resource.id, '00:00:00.000', '00:00:03.000'), textEvent(`caption ${name}`, '00:00:00.000', '00:00:02.000')),
    ]);
    await driver.byTestId('timeline-block').nth(1).waitFor();
    await driver.byTestId('resource-thumbnail').first().waitFor();
  }

  // The list's own address (#/) stays the list after a reload.
  await backToList();
  await driver.byTestId('project-list').waitFor();
  await driver.page.waitForFunction(() => location.hash === '#/');
  await driver.page.reload();
  await driver.byTestId('project-item').nth(2).waitFor();
  assert.deepEqual(await listedNames(), ['Charlie', 'Bravo', 'Alpha']);
  await driver.byTestId('project-thumbnail').nth(2).waitFor();
  assert.match(await item('Bravo').innerText(), /1280 × 720, 5 fps · 00:03/);
  await driver.screenshot(artifacts, 'start-screen-list-en');

  await item('Bravo').getByTestId('project-open').click();
  await driver.byTestId('workspace').waitFor();
  await driver.byTestId('timeline-block').filter({ hasText: 'caption Bravo' }).waitFor();
  assert.equal(await driver.byTestId('timeline-block').filter({ hasText: 'caption Alpha' }).count(), 0);
  await driver.resourceItem('Bravo').waitFor();
});

test('a project is renamed and duplicated, deleted into the trash and restored', async () => {
  await backToList();
  await item('Alpha').getByTestId('project-rename').click();
  await driver.byTestId('dialog-input').fill('Alpha, renamed');
  await driver.byTestId('dialog-confirm').click();
  await item('Alpha, renamed').waitFor();

  await item('Alpha, renamed').getByTestId('project-duplicate').click();
  await item('Alpha, renamed (copy)').waitFor();
  assert.equal(await driver.byTestId('project-item').count(), 4);

  await item('Charlie').getByTestId('project-delete').click();
  await driver.page.getByRole('dialog').getByText('Delete “Charlie”?').waitFor();
  await driver.screenshot(artifacts, 'delete-confirmation-en');
  await driver.byTestId('dialog-confirm').click();
  await item('Charlie').waitFor({ state: 'detached' });
  await driver.byTestId('project-trash-toggle').click();
  await driver.byTestId('trash-item').filter({ hasText: 'Charlie' }).waitFor();
  const trashed = readdirSync(path.join(server.appFolder, 'trash'));
  assert.equal(trashed.length, 1, 'the folder moved to the trash');
  await driver.byTestId('trash-item').filter({ hasText: 'Charlie' }).getByTestId('trash-restore').click();
  await item('Charlie').waitFor();
  assert.equal(await driver.byTestId('project-trash').count(), 0, 'the trash is empty again');
});

test('a damaged project is listed with its problem instead of breaking the list', async () => {
  const copy = (await driver.result<{ id: string; name: string }[]>('ListProjects')).find(
    (project) => project.name === 'Alpha, renamed (copy)',
  );
  assert.ok(copy);
  writeFileSync(path.join(server.appFolder, 'sessions', copy.id, 'resources.json'), '{"resources": [');
  await driver.page.reload();
  const damaged = item('Alpha, renamed (copy)');
  await damaged.getByText(/Cannot be read: resources\.json/).waitFor();
  assert.equal(await damaged.getByTestId('project-open').isDisabled(), true);
  assert.equal(await driver.byTestId('project-item').count(), 4, 'every project is still listed');
});

test('a closed panel comes back from the View menu, the arrangement is kept per project, and Reset layout restores it', async () => {
  await item('Charlie').getByTestId('project-open').click();
  await driver.byTestId('workspace').waitFor();
  await driver.byTestId('panel-ai').waitFor();
  // Close the AI panel by its tab's ×.
  await driver.page.locator('.dv-tab').filter({ hasText: /^AI$/ }).locator('.dv-default-tab-action').click();
  await driver.byTestId('panel-ai').waitFor({ state: 'hidden' });
  await viewMenu();
  const aiItem = driver.page.getByRole('menuitemcheckbox', { name: 'AI' });
  assert.equal(await aiItem.getAttribute('aria-checked'), 'false');
  await driver.screenshot(artifacts, 'view-menu-en');
  await aiItem.click();
  await driver.byTestId('panel-ai').waitFor();
  const preview = await driver.byTestId('panel-preview').boundingBox();
  const ai = await driver.byTestId('panel-ai').boundingBox();
  assert.ok(preview && ai && ai.x >= preview.x + preview.width - 1, 'the AI panel comes back right of the preview');

  // Closing the timeline is remembered for this project, and only for it.
  await viewMenu();
  await driver.page.getByRole('menuitemcheckbox', { name: 'Timeline' }).click();
  await driver.byTestId('timeline-editor').waitFor({ state: 'hidden' });
  await backToList();
  await item('Bravo').getByTestId('project-open').click();
  await driver.byTestId('timeline-editor').waitFor();
  await backToList();
  await item('Charlie').getByTestId('project-open').click();
  await driver.byTestId('panel-preview').waitFor();
  assert.equal(await driver.byTestId('timeline-editor').isVisible(), false, 'Charlie keeps its timeline closed');

  await viewMenu();
  await driver.page.getByRole('menuitem', { name: 'Reset layout' }).click();
  await driver.byTestId('timeline-editor').waitFor();
  for (const id of ['panel-resources', 'panel-preview', 'panel-ai', 'panel-rendering']) await driver.byTestId(id).waitFor();
  await driver.screenshot(artifacts, 'reset-layout-en');
});

test('leaving a project while an AI request runs asks first', async () => {
  await fakes.script([{ text: timelineAnswer(timeline(textEvent('late', '00:00:00.000', '00:00:01.000'))), delayMs: 3000 }]);
  await driver.byTestId('ai-request').fill('one caption');
  await driver.byTestId('generate-button').click();
  await driver.page.getByRole('button', { name: /Editing timeline|Generating timeline/ }).waitFor();
  await backToList();
  await driver.page.getByRole('dialog').getByText('Leave this project?').waitFor();
  await driver.byTestId('dialog-cancel').click();
  assert.equal(await driver.byTestId('workspace').count(), 1, 'cancelling stays in the project');
  await driver.byTestId('panel-ai').getByTestId('panel-message').waitFor({ timeout: 60_000 });
  await backToList();
  await driver.byTestId('project-list').waitFor();
  assert.equal(await driver.page.getByRole('dialog').count(), 0, 'nothing runs: no question');
});
