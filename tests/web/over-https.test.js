// The portal served over HTTPS, as phones reach it: the page, its script and style sheet arrive whole,
// the employee signs in and files a leave.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const kit = require('./kit');

const run = kit.serverAndBrowser({ staff: true, https: true });

test('over HTTPS the employee signs in and files a leave', async () => {
  // The certificate is the run's own, made for this server: the browser is told to take it.
  const page = await kit.openPage(run.browser, kit.PHONE, { ignoreHTTPSErrors: true });
  const script = page.waitForResponse((r) => r.url().endsWith('/app.js'));
  await page.goto(run.server.url);
  assert.equal(new URL(page.url()).protocol, 'https:');
  const scriptAnswer = await script;
  assert.equal((await scriptAnswer.body()).length, Number(scriptAnswer.headers()['content-length']));

  await kit.signIn(page, 'pracownik');
  await kit.expectScreen(page, 'Moje wnioski');
  await page.getByRole('button', { name: 'Nowy wniosek' }).click();
  await kit.expectScreen(page, 'Nowy wniosek');
  await page.getByLabel('Rodzaj nieobecności').selectOption({ label: 'Urlop wypoczynkowy' });
  const week = kit.workWeek(0);
  await page.getByLabel('Od', { exact: true }).fill(week.od);
  await page.getByLabel('Do', { exact: true }).fill(week.do);
  await page.getByLabel('Uwagi (opcjonalnie)').fill('Wyjazd rodzinny');
  await page.locator('.check-area').getByText('Wniosek można złożyć.').waitFor();
  await page.getByRole('button', { name: 'Złóż wniosek' }).click();
  await kit.expectScreen(page, 'Moje wnioski');
  const notice = page.locator('#notice');
  await notice.filter({ hasText: 'Złożono wniosek' }).waitFor();
  const filed = (await notice.textContent()).match(/WU\/\d+\/\d{4}/)[0];
  const card = page.locator('article.card', { hasText: filed });
  assert.equal(await card.locator('.badge.state-1').textContent(), 'Złożony');
  assert.match(await card.textContent(), /Uwagi: Wyjazd rodzinny/);
  page.checkClean();
  await page.closeAll();
});
