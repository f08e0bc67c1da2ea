// The supervisor's leave screens: the menu counter, the list to decide, the decision with its checks, a
// decision made meanwhile elsewhere, and decision links opened before sign-in.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const kit = require('./kit');

const run = kit.serverAndBrowser({ staff: true });

const file = async (kind, week) => {
  const employee = await kit.apiAs(run.server, 'pracownik');
  return employee('POST', '/wnioski', { rodzaj: kind, od: week.od, do: week.do, uwagi: 'Proszę o urlop' });
};

for (const [index, viewport] of [kit.PHONE, kit.DESKTOP].entries()) {
  test(`the supervisor sees the counter, refuses a rejection without reason and accepts at ${viewport.width} px`, async () => {
    const leave = await file(11, kit.workWeek(index));
    const page = await kit.openPage(run.browser, viewport);
    await page.goto(run.server.url);
    await kit.signIn(page, 'kierownik');
    await kit.expectScreen(page, 'Do akceptacji');
    assert.equal(new URL(page.url()).hash, '#/akceptacja');
    assert.equal(await page.locator('#nav-moje').isVisible(), false);
    const counter = page.locator('#nav-count');
    assert.equal(await counter.textContent(), '1');
    assert.equal(await counter.getAttribute('class'), 'count');
    assert.equal(await page.locator('#nav-akceptacja').getAttribute('aria-label'), 'Do akceptacji: 1');
    assert.equal(await page.locator('.summary').textContent(), 'Czeka na decyzję: 1 wniosek.');
    const item = page.locator('article.card');
    assert.match(await item.textContent(),
      /^Kowalski JanUrlop wypoczynkowyZłożony.*Uwagi: Proszę o urlopSaldo pracownika: pozostało \d+ dni, oczekujące \d+ dn.*, na żądanie pozostało 4 dni/);
    await item.getByRole('button', { name: `Rozpatrz wniosek ${leave.numer} - Kowalski Jan` }).click();

    await kit.expectScreen(page, 'Decyzja o wniosku');
    await page.getByText('Brak kolizji w zespole w tym okresie.').waitFor();
    await page.locator('.timeline li', { hasText: 'Złożenie' }).waitFor();
    await page.getByRole('heading', { name: 'Saldo pracownika' }).waitFor();
    await page.getByRole('button', { name: 'Odrzuć' }).click();
    assert.equal(await page.locator('.field-error').textContent(),
      'Podaj uzasadnienie odrzucenia - pracownik zobaczy je przy wniosku.');
    assert.equal(await page.getByLabel('Uzasadnienie').getAttribute('aria-invalid'), 'true');
    await kit.checkLayout(page);
    await page.getByRole('button', { name: 'Akceptuj' }).click();

    await kit.expectScreen(page, 'Do akceptacji');
    await page.locator('#notice', { hasText: `Zaakceptowano wniosek ${leave.numer} (Kowalski Jan).` }).waitFor();
    assert.equal(await page.locator('.summary').textContent(), 'Brak wniosków czekających na Twoją decyzję.');
    await counter.waitFor({ state: 'hidden' });
    assert.equal(await page.locator('#nav-akceptacja').getAttribute('aria-label'), 'Do akceptacji');
    page.checkClean();
    await page.closeAll();
  });
}

test('an urgent request decided meanwhile in another browser: 409 back to the list; links before sign-in', async () => {
  const leave = await file(12, kit.workWeek(2, 4)); // on demand: urgent from the start
  const first = await kit.openPage(run.browser, kit.PHONE);
  await first.goto(run.server.url);
  await kit.signIn(first, 'kierownik');
  await kit.expectScreen(first, 'Do akceptacji');
  const counter = first.locator('#nav-count');
  assert.equal(await counter.textContent(), '1');
  assert.equal(await counter.getAttribute('class'), 'count urgent');
  assert.equal(await first.locator('#nav-akceptacja').getAttribute('aria-label'), 'Do akceptacji: 1, w tym pilne: 1');
  assert.equal(await first.locator('.summary').textContent(), 'Czeka na decyzję: 1 wniosek, w tym pilne: 1.');
  assert.equal(await first.locator('article.card').getAttribute('class'), 'card item urgent');
  assert.equal(await first.locator('article.card .badge.urgent').textContent(), 'Pilny');
  await first.getByRole('button', { name: /^Rozpatrz wniosek/ }).click();
  await kit.expectScreen(first, 'Decyzja o wniosku');
  await first.getByRole('button', { name: 'Akceptuj' }).waitFor(); // loaded while the request still waits

  // The link to the decision survives the sign-in of a second browser, which decides first.
  const second = await kit.openPage(run.browser, kit.PHONE);
  await second.goto(run.server.url + '#/decyzja/' + leave.id);
  await kit.signIn(second, 'kierownik');
  await kit.expectScreen(second, 'Decyzja o wniosku');
  await second.getByRole('button', { name: 'Akceptuj' }).click();
  await second.locator('#notice', { hasText: `Zaakceptowano wniosek ${leave.numer} (Kowalski Jan).` }).waitFor();
  second.checkClean();
  await second.closeAll();

  await first.getByLabel('Uzasadnienie').fill('Zgoda');
  await first.getByRole('button', { name: 'Akceptuj' }).click();
  await kit.expectScreen(first, 'Do akceptacji');
  const alert = first.locator('#alert');
  await alert.filter({ hasText: 'Lista wniosków została odświeżona.' }).waitFor();
  assert.match(await alert.textContent(), new RegExp(`^Wniosek ${leave.numer} .+\\. Lista wniosków została odświeżona\\.$`));
  assert.equal(await first.locator('.summary').textContent(), 'Brak wniosków czekających na Twoją decyzję.');
  first.checkClean(1); // the decision's 409
  await first.closeAll();

  // A link to a request that no longer waits ends on the list.
  const third = await kit.openPage(run.browser, kit.PHONE);
  await third.goto(run.server.url + '#/decyzja/' + leave.id);
  await kit.signIn(third, 'kierownik');
  await kit.expectScreen(third, 'Do akceptacji');
  await third.locator('#notice', { hasText: 'Ten wniosek nie czeka już na Twoją decyzję.' }).waitFor();
  assert.equal(new URL(third.url()).hash, '#/akceptacja');
  third.checkClean();
  await third.closeAll();
});
