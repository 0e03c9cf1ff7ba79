// The README's pictures of the page: the workbench's report on its built-in
// sample printer line and job, in headless Chromium at a desktop window's
// size. Writes report.png (the top of the page: the header and the results
// of the sample's expectations), report-rules.png (the rule matrix) and
// report-deliver-set.png (one deliver set with several contradictions, its
// changes and their explanation) into the directory.
// Fails when the page raises any problem the browser test looks for.
//
//   node screenshot.mjs --workbench PROGRAM --out DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { openPage, withChromium } from './chromium.mjs';

const { values: options } = parseArgs({
  options: { workbench: { type: 'string' }, out: { type: 'string' } },
});
assert.ok(options.workbench && options.out, 'usage: --workbench PROGRAM --out DIR');
const deliverSet = 'stapled-heavy-thick-on-stacker';

const scratch = mkdtempSync(path.join(tmpdir(), 'brel-page-'));
try {
  const page = path.join(scratch, 'sample.html');
  const run = spawnSync(options.workbench, ['report', '--html', page], { encoding: 'utf8' });
  // The sample holds contradictions on purpose: exit 1.
  assert.equal(run.status, 1, `report: exit ${run.status}\n${run.stderr}`);
  await withChromium(async (browser) => {
    const { page: tab, problems } =
      await openPage(browser, page, { width: 1440, height: 1000 });
    await tab.screenshot({ path: path.join(options.out, 'report.png') });
    await tab.$eval('#rules', (section) => section.scrollIntoView());
    await tab.screenshot({ path: path.join(options.out, 'report-rules.png') });
    const sets = await tab.$$('article.deliver-set');
    const names = await Promise.all(
      sets.map((set) => set.$eval('.name', (name) => name.textContent)));
    assert.ok(names.includes(deliverSet), `the sample has no deliver set ${deliverSet}`);
    await sets[names.indexOf(deliverSet)].screenshot({
      path: path.join(options.out, 'report-deliver-set.png'),
    });
    assert.deepEqual(problems, []);
  }, ['--hide-scrollbars']);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
