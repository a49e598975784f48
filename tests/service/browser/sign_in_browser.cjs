// Opens a customer's signing page in the system Chromium as a phone would, ticks the
// terms, types a name, draws a signature with the pointer and submits; takes a picture
// before and after. Usage: node sign_in_browser.cjs URL OUTPUT_FOLDER [TOOLS_FOLDER]
'use strict';
const path = require('path');
const fs = require('fs');

const [url, out, tools] = process.argv.slice(2);
const puppeteer = require(path.join(tools || __dirname, 'node_modules', 'puppeteer-core'));

function fail(message) {
  console.error('FAILED: ' + message);
  process.exitCode = 1;
}

(async () => {
  fs.mkdirSync(out, { recursive: true });
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Chromium's sandbox cannot run as root (CI); everyone else keeps it.
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-dev-shm-usage',
      '--hide-scrollbars', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    const problems = [];
    page.on('dialog', (dialog) => { problems.push('a script opened a dialog: ' + dialog.message()); dialog.dismiss(); });
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push('console: ' + message.text());
    });
    page.on('pageerror', (error) => problems.push('page error: ' + error.message));

    const response = await page.goto(url, { waitUntil: 'networkidle0' });
    if (response.status() !== 200) return fail('the page answered ' + response.status());
    await page.screenshot({ path: path.join(out, 'before.png') });

    // Quote text with markup shows as text.
    const title = await page.$eval('section.card h2', (h) => h.textContent);
    if (!title.includes('<script>')) fail('the title is not shown as text: ' + title);
    if (await page.$eval('#submit', (b) => !b.disabled)) fail('the submit button is enabled before signing');

    for (const box of await page.$$('input.ack')) await box.click();
    await page.type('#signer', '王小明');
    await page.evaluate(() => document.getElementById('pad').scrollIntoView({ block: 'center' }));
    const box = await (await page.$('#pad')).boundingBox();
    await page.mouse.move(box.x + 30, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 20; i++) {
      await page.mouse.move(box.x + 30 + i * 12, box.y + box.height / 2 + Math.sin(i / 2) * 40);
    }
    await page.mouse.up();
    await page.screenshot({ path: path.join(out, 'filled.png') });
    if (await page.$eval('#clear', (b) => b.disabled)) fail('清除重簽 stays disabled after drawing');
    if (await page.$eval('#submit', (b) => b.disabled)) return fail('the submit button stays disabled');
    await page.click('#submit');
    await page.waitForSelector('#done:not([hidden])', { timeout: 15000 });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(out, 'after.png') });

    // Opened again, the link says it was signed.
    await page.goto(url, { waitUntil: 'networkidle0' });
    const again = await page.$eval('main', (m) => m.textContent);
    if (!again.includes('此報價已簽署')) fail('the signed link does not say so: ' + again.slice(0, 200));
    await page.screenshot({ path: path.join(out, 'opened-again.png') });
    for (const p of problems) fail(p);
  } finally {
    await browser.close();
  }
})().catch((error) => fail(error.stack || String(error)));
