// The company choice with two companies, and the forced password change that resumes into the portal
// and there chooses the only company by itself.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const kit = require('./kit');

// A second company, and an account with the demo user's password that must change it.
const FIXTURE = "INSERT INTO firma (id, rodzaj, nazwa_skrocona, nazwa, nip) VALUES (7, 1, 'Beta', 'Beta Sp. z o.o.', '5260250274');\n" +
  kit.addAccountSql(2, 'zmiana', 'Zofia Zmiana', true);

const run = kit.serverAndBrowser({ fixture: FIXTURE });

test('with two companies the list is shown; the first choice keeps the address, a change goes home', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url + '#/konto');
  await kit.signIn(page, 'demo');
  await kit.expectScreen(page, 'Wybór firmy');
  await page.getByText('Wybierz firmę, w której chcesz pracować.').waitFor();
  const choices = page.locator('button.choice');
  assert.deepEqual(await choices.allTextContents(), ['BetaNIP 526-025-02-74', 'DemoNIP 123-456-32-18']);
  await page.getByRole('button', { name: 'Wyloguj' }).last().waitFor();
  await choices.filter({ hasText: 'Beta' }).click();
  await kit.expectScreen(page, 'Konto');
  assert.equal(new URL(page.url()).hash, '#/konto');
  assert.equal(await page.locator('#where').textContent(), 'Użytkownik demonstracyjny · Beta');

  const change = page.getByRole('button', { name: 'Zmień firmę' });
  await change.waitFor();
  await change.click();
  await kit.expectScreen(page, 'Wybór firmy');
  await page.getByRole('button', { name: 'Wróć' }).waitFor();
  await choices.filter({ hasText: 'Demo' }).click();
  await kit.expectScreen(page, 'Moje wnioski');
  assert.equal(new URL(page.url()).hash, '#/moje');
  assert.equal(await page.locator('#where').textContent(), 'Użytkownik demonstracyjny · Demo');
  page.checkClean(1); // GET /ja before a company is chosen: 409
  await page.closeAll();
});

test('a forced password change, then the portal resumes and chooses the only company', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url);
  await kit.signIn(page, 'zmiana');
  await kit.expectScreen(page, 'Zmiana hasła');
  await page.getByText('Przed dalszą pracą zmień hasło - wymaga tego administrator programu.').waitFor();
  assert.equal(await page.locator('#nav').isVisible(), false);
  assert.equal(await page.locator('#logout').isVisible(), true);

  const fields = { old: page.getByLabel('Obecne hasło'), fresh: page.getByLabel('Nowe hasło', { exact: true }),
    again: page.getByLabel('Powtórz nowe hasło') };
  const submit = page.getByRole('button', { name: 'Zmień hasło' });
  const cases = [
    ['', '', '', 'Podaj obecne hasło.'],
    [kit.PASSWORD, '', '', 'Podaj nowe hasło.'],
    [kit.PASSWORD, 'Nowe-Haslo-42', 'Nowe-Haslo-43', 'Nowe hasło i jego powtórzenie różnią się.'],
    [kit.PASSWORD, kit.PASSWORD, kit.PASSWORD, 'Nowe hasło musi się różnić od obecnego.']
  ];
  for (const [old, fresh, again, message] of cases) {
    await fields.old.fill(old);
    await fields.fresh.fill(fresh);
    await fields.again.fill(again);
    await submit.click();
    assert.equal(await page.locator('input[aria-invalid=true] ~ .field-error').textContent(), message);
  }

  await fields.old.fill('zle-haslo');
  await fields.fresh.fill('Nowe-Haslo-42');
  await fields.again.fill('Nowe-Haslo-42');
  await submit.click();
  await page.locator('#alert', { hasText: 'Obecne hasło jest nieprawidłowe.' }).waitFor();
  for (const field of Object.values(fields)) assert.equal(await field.inputValue(), '');
  assert.equal(await page.evaluate(() => document.activeElement.labels[0].textContent), 'Obecne hasło');

  // Only one company is left by the time the portal resumes.
  run.server.sql('DELETE FROM firma WHERE id = 7;');
  await fields.old.fill(kit.PASSWORD);
  await fields.fresh.fill('Nowe-Haslo-42');
  await fields.again.fill('Nowe-Haslo-42');
  const chosen = page.waitForRequest((request) => request.url().endsWith('/api/v1/firma'));
  await submit.click();
  assert.deepEqual((await chosen).postDataJSON(), { id: 1 });
  await kit.expectScreen(page, 'Moje wnioski');
  await page.locator('#notice', { hasText: 'Hasło zostało zmienione.' }).waitFor();
  assert.equal(await page.locator('#nav').isVisible(), true);
  page.checkClean(2); // the wrong current password's 400, GET /ja before a company is chosen: 409
  await page.closeAll();
});
