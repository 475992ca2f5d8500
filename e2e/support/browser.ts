// Debian's Chromium, headless, driven by playwright-core. Each launch gets a
// fresh profile folder of its own (Playwright creates and removes it).
import { chromium } from 'playwright-core';
import type { Browser, BrowserContext } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.ZELK_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

/** A browser context at 1280×720 (or `viewport`) whose page language is `locale`. */
export async function newContext(
  browser: Browser,
  locale = 'ja-JP',
  viewport = { width: 1280, height: 720 },
): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport, locale });
  // tsx compiles the journeys with esbuild, which wraps named inner functions
  // in a __name helper; functions sent to the page need it there as well.
  await context.addInitScript({ content: 'globalThis.__name = globalThis.__name || ((target) => target);' });
  return context;
}
