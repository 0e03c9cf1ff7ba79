// The workbench's page in a real browser. The page of a rule set and a job
// whose texts try to break out of every place they go (tests/page/) must
// load without a console error, a policy violation, a dialog or a request;
// show every hostile text as text; have a matrix row per rule and a column
// per tested attribute; and show each deliver set with the outcome
// `resolve --json` gives it. A document with test results, rendered alone,
// must show them as safely, and the page of a job with expectations the
// results `test` gives.
//
//   node page_test.mjs --workbench PROGRAM --render PROGRAM --fixtures DIR --out DIR
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { parseArgs } from 'node:util';
import { openPage, withChromium } from './chromium.mjs';

const { values: options } = parseArgs({
  options: {
    workbench: { type: 'string' },
    render: { type: 'string' },
    fixtures: { type: 'string' },
    out: { type: 'string' },
  },
});
for (const name of ['workbench', 'render', 'fixtures', 'out']) {
  assert.ok(options[name], `--${name} is required`);
}

const fixture = (name) => path.join(options.fixtures, name);
const rules = JSON.parse(readFileSync(fixture('rules.json'), 'utf8'));
const job = JSON.parse(readFileSync(fixture('job.json'), 'utf8'));

// The rules file under a name that is markup too.
rmSync(options.out, { recursive: true, force: true });
mkdirSync(options.out, { recursive: true });
const rulesFile = path.join(options.out, '"><img src=x onerror=alert(9)>.json');
copyFileSync(fixture('rules.json'), rulesFile);

function run(program, args, expectedStatus) {
  const result = spawnSync(program, args, { encoding: 'utf8' });
  assert.equal(result.error, undefined, `${program}: ${result.error}`);
  assert.equal(result.status, expectedStatus,
               `${program} ${args.join(' ')}: exit ${result.status}\n${result.stderr}`);
  return result.stdout;
}

const workbench = (command, args, status) =>
  run(options.workbench, [command, '-r', rulesFile, '-j', fixture('job.json'), ...args], status);

// Loads `file` and checks what must hold on every page: nothing went wrong,
// and nothing of a file became markup that can act.
async function load(browser, file) {
  const opened = await openPage(browser, file);
  const markup = await opened.page.evaluate(() => {
    const found = [];
    for (const element of document.querySelectorAll('*')) {
      for (const attribute of element.getAttributeNames()) {
        if (/^on/i.test(attribute) || attribute === 'autofocus') {
          found.push(`${element.tagName} ${attribute}`);
        }
      }
    }
    for (const tag of ['img', 'i', 'b', 'iframe', 'object', 'embed', 'form']) {
      if (document.querySelector(tag)) {
        found.push(`a ${tag} element`);
      }
    }
    if (document.querySelectorAll('script').length !== 1) {
      found.push(`${document.querySelectorAll('script').length} scripts`);
    }
    if (document.querySelectorAll('style').length !== 1) {
      found.push(`${document.querySelectorAll('style').length} styles`);
    }
    for (const a of document.querySelectorAll('a')) {
      if (!a.getAttribute('href')?.startsWith('#')) {
        found.push(`a link to ${a.getAttribute('href')}`);
      }
    }
    return found;
  });
  assert.deepEqual(markup, [], 'markup from a file');
  return opened;
}

async function hostilePage(browser) {
  const page = path.join(options.out, 'page.html');
  workbench('report', ['--html', page], 1);
  const resolved = JSON.parse(workbench('resolve', ['--json'], 1));
  const lint = JSON.parse(run(options.workbench, ['lint', '-r', rulesFile, '--json'], 1));
  const { page: tab, problems } = await load(browser, page);

  // The matrix: a row per rule, with its label as text and its description
  // as the row header's tooltip; a column per tested attribute; in each
  // cell the values of the rule's predicate on that attribute, and nothing
  // where it has none.
  const matrix = await tab.evaluate(() => {
    const columns = [...document.querySelectorAll('table.matrix th.attribute')]
      .map((th) => th.textContent);
    return {
      columns,
      rows: [...document.querySelectorAll('table.matrix tr.rule')].map((row) => ({
        label: row.querySelector('th.label').textContent,
        title: row.querySelector('th.label').getAttribute('title'),
        cells: Object.fromEntries([...row.querySelectorAll('td')]
          .map((td, i) => [columns[i], td.textContent])),
      })),
    };
  });
  const tested = new Set(rules.contradictions.flatMap((c) => c.predicates.map((p) => p.attribute)));
  assert.deepEqual([...matrix.columns].sort(), [...tested].sort());
  assert.ok(!matrix.columns.includes('fold'), 'an attribute no rule tests has no column');
  // Rows come grouped by type, each group in file order.
  const byType = [...rules.contradictions].sort((a, b) => (a.type ?? 0) - (b.type ?? 0));
  assert.deepEqual(matrix.rows.map((r) => r.label), byType.map((c) => c.label));
  assert.deepEqual(matrix.rows.map((r) => r.title), byType.map((c) => c.description));
  matrix.rows.forEach((row, i) => {
    assert.equal(Object.keys(row.cells).length, tested.size);
    for (const [attribute, text] of Object.entries(row.cells)) {
      const predicate = byType[i].predicates.find((p) => p.attribute === attribute);
      if (!predicate) {
        assert.equal(text, '', `${row.label}: ${attribute}`);
        continue;
      }
      const shown = text.split(/, |\u2013/);
      const values = [...(predicate.symbols ?? []), ...(predicate.ranges ?? []).flat()]
        .map(String);
      assert.deepEqual([...new Set(shown)], [...new Set(values)], `${row.label}: ${attribute}`);
    }
  });
  assert.ok(matrix.rows.some((r) => r.label === '<script>alert(1)</script>'));

  // Every deliver set, with the outcome `resolve` gives it.
  const sets = await tab.evaluate(() =>
    [...document.querySelectorAll('article.deliver-set')].map((a) => ({
      name: a.querySelector('.name').textContent,
      outcome: a.querySelector('.outcome').textContent,
      note: a.querySelector('.note')?.textContent ?? '',
      links: [...a.querySelectorAll('a.rule-link')].map((l) => l.textContent),
    })));
  assert.deepEqual(sets.map((s) => [s.name, s.outcome]),
                   resolved.deliver_sets.map((s) => [s.name, s.status]));
  assert.deepEqual(new Set(sets.map((s) => s.outcome)),
                   new Set(['clean', 'resolved', 'unresolvable']));
  assert.deepEqual(sets.map((s) => s.note), job.deliver_sets.map((s) => s.note ?? ''));
  assert.ok(sets[1].links.includes('javascript:alert(3)'));

  // The lint findings, each with its place and its message as text.
  const findings = await tab.evaluate(() =>
    [...document.querySelectorAll('table.findings tr.finding')].map((row) => ({
      place: row.querySelector('.place').textContent,
      message: row.querySelector('.message').textContent,
      check: row.querySelector('.check').textContent,
    })));
  assert.equal(findings.length, lint.findings.length);
  lint.findings.forEach((expected, i) => {
    assert.equal(findings[i].place, `${expected.file}:${expected.line} ${expected.pointer}`);
    assert.equal(findings[i].message, expected.message);
    assert.equal(findings[i].check, expected.check);
  });

  // The header: the rule set's name and the file's name as text; no test
  // section for a job without expectations.
  const header = await tab.evaluate(() => ({
    title: document.title,
    heading: document.querySelector('h1').textContent,
    files: [...document.querySelectorAll('header .file')].map((f) => f.textContent),
    tests: document.getElementById('tests') !== null,
  }));
  assert.equal(header.heading, rules.name);
  assert.ok(header.title.startsWith(rules.name));
  assert.equal(header.files[0], rulesFile);
  assert.equal(header.tests, false);

  // Hovering, focusing and clicking what holds hostile text runs nothing.
  for (const selector of ['th.label', 'a.rule-link', '.name', '.note', '.description']) {
    for (const element of await tab.$$(selector)) {
      await element.hover().catch(() => {});
    }
  }
  await tab.keyboard.press('Tab');
  for (const link of await tab.$$('a.rule-link')) {
    await link.evaluate((a) => a.click());
  }

  // The page's own script runs: the outcome filter hides the other sets.
  await tab.click('.filter button[data-outcome="unresolvable"]');
  const shown = await tab.evaluate(() =>
    [...document.querySelectorAll('article.deliver-set')]
      .filter((a) => !a.hidden).map((a) => a.querySelector('.name').textContent));
  assert.deepEqual(shown, ['from-inserter']);

  assert.deepEqual(problems, []);
  await tab.close();
}

// The rows of the page's test section, as text.
const testRows = (tab) => tab.evaluate(() =>
  [...document.querySelectorAll('#tests tr.test')].map((row) => ({
    name: row.cells[0].textContent,
    link: row.querySelector('a')?.getAttribute('href') ?? null,
    result: row.cells[1].textContent,
    expected: row.cells[2].textContent,
    came: row.cells[3].textContent,
    failures: [...row.cells[4].querySelectorAll('div')].map((d) => d.textContent),
  })));

async function testResults(browser) {
  const page = path.join(options.out, 'tests.html');
  run(options.render, [fixture('tests_report.json'), page], 0);
  const report = JSON.parse(readFileSync(fixture('tests_report.json'), 'utf8'));
  const { page: tab, problems } = await load(browser, page);
  const rows = await testRows(tab);
  const expected = report.tests.deliver_sets;
  assert.deepEqual(rows.map((r) => r.name), expected.map((e) => e.name));
  assert.deepEqual(rows.map((r) => r.result),
                   expected.map((e) => (e.passed ? 'passed' : 'failed')));
  assert.deepEqual(rows.map((r) => r.failures), expected.map((e) => e.failures ?? []));
  assert.ok(rows[0].expected.includes('staple=" onmouseover="alert(3)'), rows[0].expected);
  assert.ok(rows[0].came.includes('<script>alert(1)</script>'), rows[0].came);
  // A test of a deliver set on the page links to it.
  assert.equal(rows[0].link, '#set-0');
  assert.deepEqual(problems, []);
  await tab.close();
}

// The page of a job with expectations shows what `test` finds: a row per
// deliver set with an expectation, passed or failed as `test --json` says,
// what differs for each that failed, and a link to the set; hostile labels
// and names from the files stay text there too.
async function programTestResults(browser) {
  const tests = path.join(options.fixtures, '..');
  const runs = [
    ['basic/rules.json', 'expect/job.json', 'expect.html'],
    ['escape/rules.json', 'expect/hostile.json', 'hostile-expect.html'],
  ];
  for (const [rulesName, jobName, pageName] of runs) {
    const files = ['-r', path.join(tests, rulesName), '-j', path.join(tests, jobName)];
    const page = path.join(options.out, pageName);
    run(options.workbench, ['report', ...files, '--html', page], 1);
    const held = JSON.parse(run(options.workbench, ['test', ...files, '--json'], 1));
    const { page: tab, problems } = await load(browser, page);
    const rows = await testRows(tab);
    const heading = await tab.$eval('#tests p', (p) => p.textContent);
    const entries = held.deliver_sets;
    assert.ok(entries.length > 0, jobName);
    // The page writes control characters visibly, as \xNN.
    const visible = (text) => text.replace(/[\x00-\x1f\x7f]/g,
      (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`);
    assert.deepEqual(rows.map((r) => [r.name, r.result]),
                     entries.map((e) => [visible(e.name), e.passed ? 'passed' : 'failed']));
    rows.forEach((row, i) => {
      const failing = entries[i].parts.filter((p) => !p.passed).length;
      assert.equal(row.failures.length > 0, failing > 0, row.name);
      assert.ok(row.failures.length >= failing, row.name);
      assert.match(row.link ?? '', /^#set-\d+$/, row.name);
    });
    const failed = entries.filter((e) => !e.passed).length;
    assert.ok(heading.endsWith(`, ${failed} failed`), heading);
    if (jobName === 'expect/hostile.json') {
      assert.ok(rows[0].expected.includes("</failure><!-- &amp; '\""), rows[0].expected);
    }
    assert.deepEqual(problems, []);
    await tab.close();
  }
}

await withChromium(async (browser) => {
  await test('the page of the hostile rule set', () => hostilePage(browser));
  await test('test results, rendered alone', () => testResults(browser));
  await test('test results of the program', () => programTestResults(browser));
});
