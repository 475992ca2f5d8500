// The editor tells the truth: the preview follows every change of what it
// shows, a dragged block is stored (and rendered), undo and redo restore the
// exact earlier timeline.json, a reopened project has nothing to undo, and an
// AI edit lists what it changed.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import type { Browser, BrowserContext } from "playwright-core";
import { launchBrowser, newContext } from "./support/browser.ts";
import { startFakes } from "./support/fakes.ts";
import type { FakeServices } from "./support/fakes.ts";
import { frameAt, makePng } from "./support/media.ts";
import { PageDriver } from "./support/page_driver.ts";
import { artifactFolder, tempFolder } from "./support/paths.ts";
import { onlySessionFolder, startZelk } from "./support/server.ts";
import type { ZelkServer } from "./support/server.ts";
import {
  imageEvent,
  patchAnswer,
  textEvent,
  timeline,
} from "./support/timeline.ts";

const artifacts = artifactFolder("editor");
const media = tempFolder("media");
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
  context = await newContext(browser, "ja-JP");
  driver = await PageDriver.open(context, server);
  await driver.createProject();
  await driver.addFiles([
    makePng(media, "red.png", 640, 360, "0xE04040"),
    makePng(media, "blue.png", 640, 360, "0x2050E0"),
  ]);
  await driver.resourceItem("blue").waitFor();
  for (const resource of await driver.pageResources())
    ids[resource.name] = resource.id;
  // The model is reached with a key; the speech engine stays off.
  const settings =
    await driver.result<Record<string, unknown>>("GetAppSettings");
  await driver.result("UpdateAppSettings", [
    { ...settings, claude: { apiKey: "sk-ant-e2e-editor" } },
  ]);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fakes?.stop();
});

const sessionFolder = () => onlySessionFolder(server);

const storedTimeline = () =>
  readFileSync(path.join(sessionFolder(), "timeline.json"), "utf8");

/** Waits until timeline.json holds exactly `bytes`. */
async function waitForStored(bytes: string, what: string): Promise<void> {
  const deadline = Date.now() + 15_000;
  while (storedTimeline() !== bytes) {
    if (Date.now() > deadline) assert.equal(storedTimeline(), bytes, what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Waits until the button with this test id can be pressed. */
async function waitForEnabled(testId: string): Promise<void> {
  await driver.page.waitForFunction(
    (id) =>
      (
        document.querySelector(
          `[data-testid="${id}"]`,
        ) as HTMLButtonElement | null
      )?.disabled === false,
    testId,
  );
}

async function box(testId: string, index = 0) {
  const found = await driver.byTestId(testId).nth(index).boundingBox();
  assert.ok(found, `${testId} ${index} is visible`);
  return found;
}

/** Stops the program and starts it again on the same project, with a new page. */
async function restart(): Promise<void> {
  await context.close();
  const folder = path.basename(sessionFolder());
  assert.equal(await server.stop(), 0);
  server = await startZelk({
    dataHome: server.dataHome,
    sessionId: folder,
    anthropicBaseUrl: fakes.messagesUrl,
  });
  context = await newContext(browser, "ja-JP");
  driver = await PageDriver.open(context, server);
}

/** The share of a rendered frame's pixels that are yellow, like the caption. */
function yellowShareAt(video: string, seconds: number): number {
  const raw = frameAt(video, seconds);
  let yellow = 0;
  for (let i = 0; i < raw.length; i += 3) {
    if (raw[i] > 170 && raw[i + 1] > 170 && raw[i + 2] < 110) yellow++;
  }
  return yellow / (raw.length / 3);
}

test("a first timeline fills the view, and the playhead stands where the preview says", async () => {
  await driver.result("UpdateTimeline", [
    timeline(
      imageEvent(ids.red, "00:00:00.000", "00:00:06.000"),
      textEvent("zelk", "00:00:02.000", "00:00:04.000"),
    ),
  ]);
  await driver.byTestId("timeline-block").nth(1).waitFor();
  const editor = await box("timeline-editor");
  const picture = await box("timeline-block", 0);
  const right = picture.x + picture.width - editor.x;
  assert.ok(
    right > editor.width * 0.8 && right <= editor.width,
    `the video spans the editor (${right} of ${editor.width})`,
  );
  assert.match(
    await driver.byTestId("timeline-block").nth(0).innerText(),
    /red/,
    "blocks are named after their pictures",
  );
  const playhead = await box("timeline-playhead");
  assert.ok(
    Math.abs(playhead.x - picture.x) < 3,
    "the playhead stands at 0 s, where the video starts",
  );
  assert.match(
    (await driver
      .byTestId("panel-preview")
      .locator(".preview-header")
      .textContent()) ?? "",
    /00:00:00\.000/,
  );
  await driver.screenshot(artifacts, "first-timeline-ja");
});

test("a timeline changed through the bridge at an unchanged time changes the preview", async () => {
  const red = await driver.probePreview([[0.05, 0.05]]);
  assert.ok(
    red.samples[0][0] > 180 && red.samples[0][2] < 100,
    `red first, got ${red.samples[0]}`,
  );
  const shown = await driver.previewSource();
  const asked = driver.callCount("RenderFrame");
  await driver.result("UpdateTimeline", [
    timeline(
      imageEvent(ids.blue, "00:00:00.000", "00:00:06.000"),
      textEvent("zelk", "00:00:02.000", "00:00:04.000"),
    ),
  ]);
  await driver.waitForNewFrame(shown);
  await driver.page.waitForFunction(
    () =>
      document
        .querySelector('[data-testid="preview-image"]')
        ?.getAttribute("data-loading") === "false",
  );
  const blue = await driver.probePreview([[0.05, 0.05]]);
  assert.ok(
    blue.samples[0][2] > 180 && blue.samples[0][0] < 100,
    `blue after the change, got ${blue.samples[0]}`,
  );
  assert.equal(
    driver.callCount("RenderFrame"),
    asked + 1,
    "one new frame for one change",
  );
});


test("a dragged block is stored once, survives a restart and shows in the rendered video", async () => {
  const beforeDrag = storedTimeline();
  const saves = driver.callCount("UpdateTimeline");
  const picture = await box("timeline-block", 0);
  const caption = await box("timeline-block", 1);
  const pixelsPerSecond = picture.width / 6;
  // Three seconds later: from 2–4 s to 5–7 s, past the picture's end.
  const y = caption.y + caption.height / 2;
  await driver.page.mouse.move(caption.x + caption.width / 2, y);
  await driver.page.mouse.down();
  await driver.page.mouse.move(
    caption.x + caption.width / 2 + 1.5 * pixelsPerSecond,
    y,
    { steps: 5 },
  );
  await driver.page.mouse.move(
    caption.x + caption.width / 2 + 3 * pixelsPerSecond,
    y,
    { steps: 5 },
  );
  await driver.page.mouse.up();
  await driver.page.waitForFunction(() => true);
  const deadline = Date.now() + 10_000;
  while (storedTimeline() === beforeDrag && Date.now() < deadline)
    await new Promise((resolve) => setTimeout(resolve, 50));
  const stored = JSON.parse(storedTimeline()) as {
    timeline: { text?: { startTime: string; endTime: string } }[];
  };
  const start = Number(stored.timeline[1].text?.startTime.slice(6));
  assert.ok(
    Math.abs(start - 5) < 0.15,
    `the caption starts near 5 s, got ${stored.timeline[1].text?.startTime}`,
  );
  assert.equal(
    driver.callCount("UpdateTimeline") - saves,
    1,
    "one save for one gesture",
  );

  await restart();
  await driver.byTestId("timeline-block").nth(1).waitFor();
  const reloaded = await box("timeline-block", 1);
  const editor = await box("timeline-editor");
  const seconds =
    (reloaded.x - editor.x) / ((await box("timeline-block", 0)).width / 6);
  assert.ok(
    Math.abs(seconds - start) < 0.1,
    `the block is drawn where it is stored (${seconds} s)`,
  );

  const output = path.join(tempFolder("video"), "dragged.mp4");
  await driver.result("RenderVideo", [output]);
  const before = yellowShareAt(output, 3);
  const after = yellowShareAt(output, 5.5);
  // The caption covers about a thousandth of the frame in yellow.
  assert.ok(
    before < 0.0001,
    `no caption where it was before the drag (${before})`,
  );
  assert.ok(after > 0.0005, `the caption where it was dragged to (${after})`);
});

test("a selected block moves with Shift+arrow; Ctrl+Z restores the earlier bytes, and Ctrl+Shift+Z the later ones", async () => {
  assert.deepEqual(
    await driver.result("GetTimelineHistory"),
    { undo: 0, redo: 0 },
    "the restart left nothing to undo",
  );
  const before = storedTimeline();
  const caption = driver.byTestId("timeline-block").nth(1);
  await caption.click();
  assert.equal(await caption.getAttribute("aria-selected"), "true");
  await driver.page.keyboard.press("Shift+ArrowRight");
  const deadline = Date.now() + 10_000;
  while (storedTimeline() === before && Date.now() < deadline)
    await new Promise((resolve) => setTimeout(resolve, 50));
  const after = storedTimeline();
  const startOf = (text: string) =>
    (JSON.parse(text) as { timeline: { text?: { startTime: string } }[] })
      .timeline[1].text?.startTime;
  const seconds = (time: string | undefined) => Number(time?.slice(6));
  assert.ok(
    Math.abs(seconds(startOf(after)) - seconds(startOf(before)) - 1) < 0.001,
    `one second later: ${startOf(before)} → ${startOf(after)}`,
  );
  await driver.page.keyboard.press("Escape");
  assert.equal(await caption.getAttribute("aria-selected"), "false");

  await driver.page.locator("body").click({ position: { x: 5, y: 5 } });
  // The page learns of the step to undo from an event after the store, as
  // of the one to redo below.
  await waitForEnabled("timeline-undo");
  await driver.page.keyboard.press("Control+z");
  await waitForStored(before, "undo restores the timeline before the move");
  // The page learns of the step to redo from an event after the store.
  await waitForEnabled("timeline-redo");
  await driver.page.keyboard.press("Control+Shift+Z");
  await waitForStored(after, "redo restores the moved timeline");
});

test("an AI edit lists what it changed with its values, undo restores the bytes before it, and a reopened project starts with nothing to undo", async () => {
  const beforeEdit = storedTimeline();
  await fakes.script([
    patchAnswer([
      {
        op: "replace",
        path: "/timeline/1/text/startTime",
        value: "00:00:01.000",
      },
      { op: "replace", path: "/timeline/1/text/content", value: "hello" },
    ]),
  ]);
  await driver
    .byTestId("ai-request")
    .fill("字幕を1秒に移動して「hello」にして");
  await driver.byTestId("generate-button").click();
  const summary = driver.byTestId("edit-summary");
  await summary.waitFor({ timeout: 60_000 });
  const lines = await summary.locator("li").allInnerTexts();
  assert.equal(lines.length, 2, `two changes, got ${lines}`);
  assert.match(
    lines[0],
    /^テキスト「zelk」: 開始 00:00:0\d\.\d{3} → 00:00:01\.000$/,
    "the start before and after",
  );
  assert.equal(lines[1], "テキスト「zelk」→「hello」");
  // What the request used of the model, and the project's total so far.
  await driver.byTestId("ai-usage-request").waitFor();
  assert.match(
    await driver.byTestId("ai-usage-request").innerText(),
    /今回のリクエスト: 入力 [\d,]+ トークン、出力 [\d,]+/,
  );
  await driver.byTestId("ai-usage-total").waitFor();
  await driver.screenshot(artifacts, "edit-summary-ja");
  const afterEdit = storedTimeline();
  assert.notEqual(afterEdit, beforeEdit);

  await driver.page.locator("body").click({ position: { x: 5, y: 5 } });
  await driver.page.keyboard.press("Control+z");
  await waitForStored(beforeEdit, "undo restores the timeline before the AI edit");
  // The page's own Edit menu redoes.
  await waitForEnabled("timeline-redo");
  await driver.menu("edit").click();
  await driver.page.getByRole("menuitem", { name: /やり直す/ }).click();
  await waitForStored(afterEdit, "the Edit menu redoes");

  // Opened again, the project starts where it was left, with nothing to undo.
  await restart();
  await driver.byTestId("timeline-block").nth(1).waitFor();
  assert.equal(storedTimeline(), afterEdit);
  assert.deepEqual(await driver.result("GetTimelineHistory"), { undo: 0, redo: 0 });
  assert.equal(await driver.byTestId("timeline-undo").isDisabled(), true);
  assert.equal(await driver.byTestId("timeline-redo").isDisabled(), true);
});

test("the editor in English", async () => {
  const settings =
    await driver.result<Record<string, unknown>>("GetAppSettings");
  await driver.result("UpdateAppSettings", [{ ...settings, language: "en" }]);
  await restart();
  await driver.byTestId("timeline-block").nth(1).waitFor();
  await driver.page.getByRole("button", { name: /Undo/ }).waitFor();
  await driver.byTestId("timeline-fit").filter({ hasText: "Fit" }).waitFor();
  await driver.screenshot(artifacts, "editor-en");
});

test("a crossfade set on the selected block is stored and seen in the preview at its middle", async () => {
  // One block: red from 0 s, blue from 4 s, both filling the frame.
  const twoPictures = imageEvent(ids.red, "00:00:00.000", "00:00:08.000");
  const entries = (twoPictures.image as { resources: Record<string, unknown>[] }).resources;
  entries.push({ type: "image", startTime: "00:00:04.000", resourceId: ids.blue, image: {} });
  await driver.result("UpdateTimeline", [timeline(twoPictures)]);
  await driver.result("UpdateProjectSetting", [{ video: { width: 640, height: 360, fps: 10 } }]);
  const block = driver.byTestId("timeline-block").first();
  await block.waitFor();
  await block.click();
  assert.equal(await block.getAttribute("aria-selected"), "true");

  // The form of the selected block offers the change before the second picture.
  const change = driver.byTestId("transition-change-1-type");
  await change.selectOption("crossfade");
  const seconds = driver.byTestId("transition-change-1-seconds");
  await seconds.fill("2");
  await seconds.press("Enter");
  const stored = async () =>
    (JSON.parse(storedTimeline()) as { timeline: { image: { resources: { transition?: unknown }[] } }[] })
      .timeline[0].image.resources[1].transition;
  const deadline = Date.now() + 15_000;
  while (JSON.stringify(await stored()) !== JSON.stringify({ type: "crossfade", duration: "00:00:02.000" })) {
    assert.ok(Date.now() < deadline, `the crossfade was not stored: ${JSON.stringify(await stored())}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  // At its middle both pictures are drawn half and half: neither red nor blue.
  // The ruler fills the view with the 8 s block: its middle is about 4 s.
  // The change of the transition refreshes the frame at the playhead too, so
  // the frame of the click is waited for by what it shows, within a limit.
  await driver.clickRulerAt(0.5);
  const mixed = ([r, , b]: number[]) => r > 60 && r < 200 && b > 90 && b < 200;
  const until = Date.now() + 10_000;
  let middle = await driver.probePreview([[0.1, 0.1]]);
  while (!mixed(middle.samples[0]) && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    middle = await driver.probePreview([[0.1, 0.1]]);
  }
  await driver.page.screenshot({ path: path.join(artifacts, "crossfade-ja.png") });
  assert.ok(mixed(middle.samples[0]), `a mix of red and blue near the middle, got ${middle.samples[0]}`);
});
