// A small vocabulary for driving the zelk page: open, create a project, call
// the bridge from the page, work the panels, and look at preview frames.
import path from 'node:path';
import type { BrowserContext, Locator, Page, Request } from 'playwright-core';
import type { ZelkServer } from './server.ts';

export interface FrameProbe {
  width: number;
  height: number;
  /** Share of pixels with any channel above 24 (0..1). */
  nonBlackShare: number;
  /** The colour at each probe point, [r, g, b]. */
  samples: [number, number, number][];
  /** A short fingerprint of a coarse grid of pixels, to tell frames apart. */
  fingerprint: string;
}

export class PageDriver {
  readonly page: Page;
  readonly server: ZelkServer;
  /** Every bound call the page made, by method name, in order. */
  readonly calls: { method: string; request: Request }[] = [];
  readonly consoleLines: string[] = [];

  constructor(page: Page, server: ZelkServer) {
    this.page = page;
    this.server = server;
    page.on('request', (request) => {
      const match = /\/api\/call\/([A-Za-z0-9_]+)$/.exec(new URL(request.url()).pathname);
      if (match !== null) this.calls.push({ method: match[1], request });
    });
    page.on('console', (message) => this.consoleLines.push(`${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => this.consoleLines.push(`pageerror: ${error.message}`));
  }

  static async open(context: BrowserContext, server: ZelkServer): Promise<PageDriver> {
    const driver = new PageDriver(await context.newPage(), server);
    await driver.page.goto(server.loginUrl);
    return driver;
  }

  /** The resources as the page's own latest GetResources call received them. */
  async pageResources(): Promise<{ id: string; name: string; type: string }[]> {
    const last = [...this.calls].reverse().find((call) => call.method === 'GetResources');
    if (last === undefined) throw new Error('the page has not loaded resources');
    const response = await last.request.response();
    const body = (await response?.json()) as { result?: { resources?: { id: string; name: string; type: string }[] } };
    return body.result?.resources ?? [];
  }

  callCount(method: string): number {
    return this.calls.filter((call) => call.method === method).length;
  }

  byTestId(id: string): Locator {
    return this.page.getByTestId(id);
  }

  /** A bound call made from inside the page, with the session cookie only. */
  async call<T = unknown>(method: string, args: unknown[] = []): Promise<{ status: number; body: { result?: T; error?: string } }> {
    return this.page.evaluate(
      async ({ method, args }) => {
        const response = await fetch(`/api/call/${method}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(args),
        });
        return { status: response.status, body: (await response.json()) as { result?: T; error?: string } };
      },
      { method, args },
    );
  }

  /** Same as `call`, but fails on anything other than a result. */
  async result<T = unknown>(method: string, args: unknown[] = []): Promise<T> {
    const { status, body } = await this.call<T>(method, args);
    if (status !== 200 || body.error !== undefined) {
      throw new Error(`${method} failed: ${status} ${body.error ?? JSON.stringify(body)}`);
    }
    return body.result as T;
  }

  /** Stores an API key and the stand-in speech engine's address in the application settings. */
  async useStandIns(apiKey: string, voicevoxPort: number): Promise<void> {
    const settings = await this.result<Record<string, unknown>>('GetAppSettings');
    await this.result('UpdateAppSettings', [
      { ...settings, claude: { apiKey }, voicevox: { host: '127.0.0.1', port: voicevoxPort } },
    ]);
  }

  /** "New Project" under the name it offers (or `name`), then the workspace. */
  async createProject(name?: string): Promise<void> {
    await this.byTestId('new-project-button').click();
    if (name !== undefined) await this.byTestId('dialog-input').fill(name);
    await this.byTestId('dialog-confirm').click();
    await this.byTestId('workspace').waitFor();
    await this.byTestId('panel-resources').waitFor();
  }

  /** Adds files through the resources panel's file input (uploaded, then added). */
  async addFiles(files: string[]): Promise<void> {
    await this.byTestId('file-input').setInputFiles(files);
  }

  /** The listed resource with this name (the file's name without extension). */
  resourceItem(name: string): Locator {
    return this.byTestId('resource-item').filter({
      has: this.page.locator('.resource-name', { hasText: new RegExp(`^${name}$`) }),
    });
  }

  /** Brings the tab with this title to the front of its group. */
  async showTab(title: string | RegExp): Promise<void> {
    await this.page.locator('.dv-tab').filter({ hasText: title }).first().click();
  }

  /** A title of the page's own menu bar, in either language. */
  menu(which: 'app' | 'project' | 'edit' | 'view'): Locator {
    const names = { app: /^(App|アプリ)$/, project: /^(Project|プロジェクト)$/, edit: /^(Edit|編集)$/, view: /^(View|表示)$/ };
    return this.byTestId('browser-menu').getByRole('button', { name: names[which] });
  }

  /** Opens the application settings tab through the page's own menu. */
  async openAppSettings(): Promise<Locator> {
    await this.menu('app').click();
    await this.page.getByRole('menuitem', { name: /アプリケーション設定|Application Settings/ }).click();
    const form = this.byTestId('panel-app-settings');
    await form.waitFor();
    return form;
  }

  async openProjectSettings(): Promise<Locator> {
    await this.menu('project').click();
    await this.page.getByRole('menuitem', { name: /プロジェクト設定|Project Settings/ }).click();
    const form = this.byTestId('panel-project-settings');
    await form.waitFor();
    return form;
  }

  /** Clicks the ruler at a time, given the ruler's current scale and scroll. */
  async clickRulerAt(fraction: number): Promise<void> {
    const ruler = this.byTestId('timeline-ruler');
    const box = await ruler.boundingBox();
    if (box === null) throw new Error('the ruler is not visible');
    await ruler.click({ position: { x: Math.max(1, box.width * fraction), y: box.height / 2 } });
  }

  /**
   * Waits for the preview image produced by the RenderFrame call that follows
   * `action`, and reads its pixels in the page (the image drawn on a canvas).
   */
  async probePreview(points: [number, number][] = [[0.5, 0.5]]): Promise<FrameProbe> {
    const image = this.byTestId('preview-image');
    await image.waitFor({ state: 'visible', timeout: 30_000 });
    return this.probe(image, points);
  }

  /** The same for the frame the playback video shows now. */
  async probeVideo(points: [number, number][] = [[0.5, 0.5]]): Promise<FrameProbe> {
    return this.probe(this.byTestId('playback-video'), points);
  }

  /** Reads the pixels of an image or a video element in the page (drawn on a canvas). */
  private async probe(target: Locator, points: [number, number][]): Promise<FrameProbe> {
    return target.evaluate(async (element, points) => {
      const video = element instanceof HTMLVideoElement ? element : null;
      const img = element as HTMLImageElement;
      // A newer frame replacing the image while it decodes rejects the
      // pending decode; the newer one is then read instead.
      for (let attempt = 0; video === null; attempt++) {
        try {
          await img.decode();
          break;
        } catch (error) {
          if (attempt >= 20) throw error;
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      }
      const canvas = document.createElement('canvas');
      canvas.width = video !== null ? video.videoWidth : img.naturalWidth;
      canvas.height = video !== null ? video.videoHeight : img.naturalHeight;
      const context = canvas.getContext('2d');
      if (context === null) throw new Error('no 2d context');
      context.drawImage(video ?? img, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let bright = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] > 24 || data[i + 1] > 24 || data[i + 2] > 24) bright++;
      }
      const at = (x: number, y: number): [number, number, number] => {
        const px = Math.min(canvas.width - 1, Math.floor(x * canvas.width));
        const py = Math.min(canvas.height - 1, Math.floor(y * canvas.height));
        const i = (py * canvas.width + px) * 4;
        return [data[i], data[i + 1], data[i + 2]];
      };
      let fingerprint = '';
      for (let gy = 0; gy < 8; gy++) {
        for (let gx = 0; gx < 8; gx++) {
          const [r, g, b] = at((gx + 0.5) / 8, (gy + 0.5) / 8);
          fingerprint += ((r >> 5) * 64 + (g >> 5) * 8 + (b >> 5)).toString(36);
        }
      }
      return {
        width: canvas.width,
        height: canvas.height,
        nonBlackShare: bright / (canvas.width * canvas.height),
        samples: points.map(([x, y]) => at(x, y)),
        fingerprint,
      };
    }, points);
  }

  /** The preview's image source, to notice when a new frame replaced it. */
  async previewSource(): Promise<string | null> {
    const image = this.byTestId('preview-image');
    if ((await image.count()) === 0) return null;
    return image.getAttribute('src');
  }

  /** Waits until the preview shows a frame other than `previous`. */
  async waitForNewFrame(previous: string | null, timeout = 30_000): Promise<void> {
    await this.page.waitForFunction(
      (previous) => {
        const image = document.querySelector('[data-testid="preview-image"]') as HTMLImageElement | null;
        return image !== null && image.getAttribute('src') !== previous && image.complete;
      },
      previous,
      { timeout },
    );
  }

  /**
   * Starts recording every text that elements with this test id show, for
   * states too short to catch with a wait (progress lines). Read them back
   * with `watchedTexts`.
   */
  async watchTexts(testId: string): Promise<void> {
    await this.page.evaluate((testId) => {
      const store = ((window as unknown as { __watched?: Record<string, string[]> }).__watched ??= {});
      const seen = (store[testId] = [] as string[]);
      const collect = () => {
        document.querySelectorAll(`[data-testid="${testId}"]`).forEach((element) => {
          const text = element.textContent ?? '';
          if (seen[seen.length - 1] !== text) seen.push(text);
        });
      };
      new MutationObserver(collect).observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    }, testId);
  }

  async watchedTexts(testId: string): Promise<string[]> {
    return this.page.evaluate(
      (testId) => (window as unknown as { __watched?: Record<string, string[]> }).__watched?.[testId] ?? [],
      testId,
    );
  }

  async screenshot(folder: string, name: string): Promise<string> {
    const file = path.join(folder, `${name}.png`);
    await this.page.screenshot({ path: file });
    return file;
  }
}
