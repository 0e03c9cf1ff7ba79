// Debian's Chromium, headless, for the workbench's page: found on PATH or
// named by BREL_CHROMIUM, started with a new empty profile and without any
// background network traffic, driven by puppeteer-core.
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

// The browser's path: BREL_CHROMIUM, or the first chromium on PATH.
export function findChromium() {
  const executable = (file) => {
    try {
      accessSync(file, constants.X_OK);
      return true;
    } catch {
      return false;
    }
  };
  const named = process.env.BREL_CHROMIUM;
  if (named) {
    if (!executable(named)) {
      throw new Error(`BREL_CHROMIUM=${named} is not an executable file`);
    }
    return named;
  }
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (dir && executable(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('chromium is not on PATH (tools/install-packages.sh ' +
                  'installs Debian\'s; BREL_CHROMIUM names another one)');
}

// Runs `use(browser)` on a fresh headless Chromium and closes it after.
export async function withChromium(use, extraArgs = []) {
  const profile = mkdtempSync(path.join(tmpdir(), 'brel-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync', `--user-data-dir=${profile}`, ...extraArgs,
  ];
  // Chromium's sandbox cannot start as root; users never need this.
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    ignoreDefaultArgs: true,
    args,
    pipe: true,
  });
  try {
    return await use(browser);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// Opens the file at `file` in a new page of `browser` and returns the page
// with what went wrong while it loaded and while it is used: console errors,
// uncaught exceptions, Content-Security-Policy violations, dialogs (each
// dismissed) and requests for anything but the file itself.
export async function openPage(browser, file, viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const url = pathToFileURL(file).href;
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'assert') {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('dialog', async (dialog) => {
    problems.push(`dialog ${dialog.type()}: ${dialog.message()}`);
    await dialog.dismiss();
  });
  page.on('request', (request) => {
    if (request.url() !== url) {
      problems.push(`request: ${request.url()}`);
    }
  });
  // Reported to the page before any of its own script runs.
  await page.exposeFunction('brelViolation', (text) => problems.push(text));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      window.brelViolation(`CSP violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems };
}
