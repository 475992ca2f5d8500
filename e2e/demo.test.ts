// The demo a newcomer meets first: "Open demo project" on the start screen
// builds it and shows its first frame, `zelk --render` turns that session into
// an MP4 from the command line, and `zelk --demo` makes the demo video on its
// own. The videos are judged as a viewer would: their size and length, a
// picture that is not black, and sound that is not silent.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import type { Browser, BrowserContext } from 'playwright-core';
import { launchBrowser, newContext } from './support/browser.ts';
import { frameAt, meanVolume, probe } from './support/media.ts';
import { PageDriver } from './support/page_driver.ts';
import { artifactFolder, buildDir, tempFolder } from './support/paths.ts';
import { startZelk } from './support/server.ts';
import type { ZelkServer } from './support/server.ts';

const artifacts = artifactFolder('demo');
const output = tempFolder('demo-output');
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
  context = await newContext(browser, 'en-US');
  driver = await PageDriver.open(context, server);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/** Runs the built program to its end with its own data folder. */
function zelk(args: string[], dataHome: string, cwd = tempFolder('demo-cwd')) {
  const renderTemp = tempFolder('demo-render-tmp');
  return spawnSync(path.join(buildDir, 'zelk'), args, {
    cwd,
    env: { ...process.env, XDG_DATA_HOME: dataHome, MORVANE_TEMP_DIR: renderTemp, SESSION_ID: '' },
    encoding: 'utf8',
    timeout: 300_000,
  });
}

/** The mean brightness (0–255) of the video's frame at `seconds`. */
function brightnessAt(video: string, seconds: number): number {
  const raw = frameAt(video, seconds, 64, 36);
  let sum = 0;
  for (const byte of raw) sum += byte;
  return sum / raw.length;
}

/** What a viewer of the 12-second demo video sees and hears. */
function assertDemoVideo(video: string): void {
  const probed = probe(video);
  assert.deepEqual(probed.video && [probed.video.width, probed.video.height], [1280, 720]);
  assert.ok(Math.abs(probed.duration - 12) < 0.5, `about 12 s long, got ${probed.duration}`);
  assert.ok(probed.audio, 'the video has a sound track');
  for (const seconds of [1, 6, 11]) {
    assert.ok(brightnessAt(video, seconds) > 20, `a picture at ${seconds} s, not a black frame`);
  }
  const volume = meanVolume(video);
  assert.ok(volume > -40, `the melody is heard, mean volume ${volume} dB`);
}

test('"Open demo project" opens the workspace on the demo and previews its first scene', async () => {
  await driver.byTestId('open-demo-button').click();
  await driver.byTestId('workspace').waitFor();
  await driver.byTestId('timeline-block').nth(2).waitFor();
  await driver.byTestId('preview-image').waitFor();
  const frame = await driver.probePreview([
    [0.25, 0.25],
    [0.5, 0.5],
    [0.75, 0.75],
  ]);
  const lit = frame.samples.filter((sample) => sample.some((channel) => channel > 40));
  assert.ok(lit.length > 0, `the first scene is drawn, got ${JSON.stringify(frame.samples)}`);
  const resources = await driver.result<{ resources: { type: string }[] }>('GetResources');
  assert.ok(resources.resources.some((resource) => resource.type === 'audio'), 'the melody is among the resources');
  await driver.screenshot(artifacts, 'demo-workspace-en');
});

test('zelk --render turns the demo session into a 12-second video with picture and sound', () => {
  const sessions = readdirSync(path.join(server.appFolder, 'sessions'));
  assert.equal(sessions.length, 1);
  const video = path.join(output, 'rendered.mp4');
  const run = zelk(['--render', sessions[0], video], server.dataHome);
  assert.equal(run.status, 0, run.stderr.slice(-2000));
  assertDemoVideo(video);
});

test('zelk --check lists the demo session\'s problems and counts them in words that agree', () => {
  const sessions = readdirSync(path.join(server.appFolder, 'sessions'));
  const run = zelk(['--check', sessions[0]], server.dataHome);
  const summary = /^zelk: (\d+) (errors?), (\d+) (warnings?), (\d+) (hints?)$/m.exec(run.stdout);
  assert.ok(summary, run.stdout.slice(-2000));
  for (const [count, word] of [
    [summary[1], summary[2]],
    [summary[3], summary[4]],
    [summary[5], summary[6]],
  ]) {
    assert.equal(word.endsWith('s'), count !== '1', `"${count} ${word}"`);
  }
  assert.equal(run.status, summary[1] === '0' ? 0 : 1);
});

test('zelk --render names a session that does not exist and writes nothing', () => {
  const video = path.join(output, 'missing.mp4');
  const run = zelk(['--render', 'no-such-session', video], server.dataHome);
  assert.notEqual(run.status, 0);
  assert.ok(run.stderr.includes('no-such-session'), run.stderr.slice(-2000));
  assert.equal(existsSync(video), false);
});

test('zelk --demo makes the demo video in a fresh data folder, by default in the working folder', () => {
  const cwd = tempFolder('demo-cwd');
  const video = path.join(cwd, 'zelk-demo.mp4');
  const run = zelk(['--demo'], tempFolder('demo-data'), cwd);
  assert.equal(run.status, 0, run.stderr.slice(-2000));
  assertDemoVideo(video);
});
