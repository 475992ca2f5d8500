// Finishing the demo in another editor: "Export for another editor…" in the
// App menu writes an MLT project with its media beside it, melt plays it back
// as long and as loud as zelk's own video of the same timeline, and
// `zelk --export otio` writes the OpenTimelineIO form from the command line,
// naming what it could not carry over.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import type { Browser, BrowserContext } from "playwright-core";
import { launchBrowser, newContext } from "./support/browser.ts";
import { meanVolume, probe } from "./support/media.ts";
import { PageDriver } from "./support/page_driver.ts";
import { artifactFolder, buildDir, tempFolder } from "./support/paths.ts";
import { startZelk } from "./support/server.ts";
import type { ZelkServer } from "./support/server.ts";

const artifacts = artifactFolder("export");
const output = tempFolder("export-output");
let server: ZelkServer;
let browser: Browser;
let context: BrowserContext;
let driver: PageDriver;

before(async () => {
  server = await startZelk();
  browser = await launchBrowser();
  context = await newContext(browser, "en-US");
  driver = await PageDriver.open(context, server);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/** Runs the built program to its end with the server's data folder. */
function zelk(args: string[]) {
  return spawnSync(path.join(buildDir, "zelk"), args, {
    cwd: output,
    env: {
      ...process.env,
      XDG_DATA_HOME: server.dataHome,
      MORVANE_TEMP_DIR: tempFolder("export-tmp"),
      SESSION_ID: "",
    },
    encoding: "utf8",
    timeout: 300_000,
  });
}

test("the App menu exports the demo for another editor and says what it carried over", async () => {
  await driver.byTestId("open-demo-button").click();
  await driver.byTestId("workspace").waitFor();
  await driver.menu("app").click();
  await driver.page
    .getByRole("menuitem", { name: "Export for another editor…" })
    .click();
  await driver.byTestId("export-dialog").waitFor();
  await driver.byTestId("export-path").fill(path.join(output, "demo.mlt"));
  await driver.byTestId("export-start").click();
  await driver.byTestId("export-report").waitFor({ timeout: 60_000 });
  assert.match(
    await driver.byTestId("export-carried").innerText(),
    /the motion of “Bouncing ball” at 00:01/,
  );
  await driver.screenshot(artifacts, "export-report-en");
  assert.deepEqual(readdirSync(path.join(output, "demo-media")).sort(), [
    "Ball1.png",
    "Ball2.png",
    "Evening.png",
    "Melody.wav",
    "Morning.png",
    "Noon.png",
  ]);
  assert.match(
    readFileSync(path.join(output, "demo.srt"), "utf8"),
    /Welcome to zelk/,
  );
});

test(
  "melt plays the export as long and as loud as zelk renders the same timeline",
  { skip: spawnSync("melt", ["--version"]).error !== undefined },
  () => {
    const session = readdirSync(path.join(server.appFolder, "sessions"))[0];
    const zelkVideo = path.join(output, "zelk.mp4");
    const rendered = zelk(["--render", session, zelkVideo]);
    assert.equal(rendered.status, 0, rendered.stderr.slice(-2000));
    const meltVideo = path.join(output, "melt.mp4");
    const played = spawnSync(
      "melt",
      [
        path.join(output, "demo.mlt"),
        "-silent",
        "-consumer",
        `avformat:${meltVideo}`,
      ],
      {
        encoding: "utf8",
        timeout: 300_000,
      },
    );
    assert.equal(played.status, 0, played.stderr.slice(-2000));
    const [ours, theirs] = [probe(zelkVideo), probe(meltVideo)];
    assert.deepEqual(
      theirs.video && [theirs.video.width, theirs.video.height],
      [1280, 720],
    );
    assert.ok(
      Math.abs(theirs.duration - ours.duration) <= 0.2,
      `${theirs.duration} s against ${ours.duration} s`,
    );
    assert.ok(
      Math.abs(meanVolume(meltVideo) - meanVolume(zelkVideo)) <= 1,
      "the melody at the same level",
    );
  },
);

test("zelk --export otio writes the OpenTimelineIO form and refuses an unknown format", () => {
  const session = readdirSync(path.join(server.appFolder, "sessions"))[0];
  const run = zelk(["--export", "otio", session, "cut.otio"]);
  assert.equal(run.status, 0, run.stderr.slice(-2000));
  assert.match(
    run.stdout,
    /not carried over: the motion of “Bouncing ball” at 00:01/,
  );
  const timeline = JSON.parse(
    readFileSync(path.join(output, "cut.otio"), "utf8"),
  ) as {
    OTIO_SCHEMA: string;
    tracks: { children: { kind: string }[] };
  };
  assert.equal(timeline.OTIO_SCHEMA, "Timeline.1");
  assert.ok(timeline.tracks.children.some((track) => track.kind === "Audio"));
  const refused = zelk(["--export", "edl", session, "cut.edl"]);
  assert.notEqual(refused.status, 0);
  assert.match(refused.stderr, /unknown export format: edl/);
  assert.equal(existsSync(path.join(output, "cut.edl")), false);
});
