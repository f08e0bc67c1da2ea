// The page itself and the main sign-in flow: a wrong password, the home address, a reload, a new
// browser context, the logout; a request that the server never answers, and a server too busy to check.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const kit = require('./kit');

const run = kit.serverAndBrowser();

test('the page carries its language, title, colour, skip link and no-script text', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  const answer = await page.request.get(run.server.url);
  assert.equal(answer.status(), 200);
  const html = await answer.text();
  assert.match(html, /<html lang="pl">/);
  assert.match(html, /<title>Velmora<\/title>/);
  assert.match(html, /<meta name="theme-color" content="#1f4e79">/);
  assert.match(html, /<a id="skip" class="skip" href="#screen">Przejdź do treści<\/a>/);
  assert.match(html, /Velmora wymaga włączonej obsługi JavaScript w przeglądarce\./);
  assert.doesNotMatch(html, /style=|<style|<script>/);

  await page.goto(run.server.url);
  await kit.expectScreen(page, 'Logowanie');
  assert.equal(await page.getAttribute('html', 'lang'), 'pl');
  assert.equal(await page.title(), 'Logowanie - Velmora');
  assert.equal(await page.locator('#nav').isVisible(), false);
  assert.equal(await page.locator('#logout').isVisible(), false);
  await page.focus('#skip');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  page.checkClean();
  await page.closeAll();

  const still = await kit.openPage(run.browser, kit.PHONE, { javaScriptEnabled: false });
  await still.goto(run.server.url);
  assert.equal((await still.locator('#screen').textContent()).trim(),
    'Velmora wymaga włączonej obsługi JavaScript w przeglądarce.');
  await still.closeAll();
});

for (const viewport of [kit.PHONE, kit.DESKTOP]) {
  test(`sign-in, reload, new context and logout at ${viewport.width} px`, async () => {
    const page = await kit.openPage(run.browser, viewport);
    await page.goto(run.server.url);

    await kit.expectScreen(page, 'Logowanie');
    await page.getByRole('button', { name: 'Zaloguj' }).click();
    assert.equal(await page.locator('.field-error').first().textContent(), 'Podaj login.');
    await page.getByLabel('Login').fill('demo');
    await page.getByLabel('Hasło', { exact: true }).fill('zle-haslo');
    await page.getByRole('button', { name: 'Zaloguj' }).click();
    await page.locator('#alert', { hasText: 'Nieprawidłowy login lub hasło.' }).waitFor();
    assert.equal(await page.getByLabel('Hasło', { exact: true }).inputValue(), '');
    assert.equal(await page.evaluate(() => document.activeElement.type), 'password');
    assert.equal(await page.getByRole('button', { name: 'Zaloguj' }).isEnabled(), true);

    await page.getByLabel('Hasło', { exact: true }).fill(kit.PASSWORD);
    await page.getByRole('button', { name: 'Zaloguj' }).click();
    await kit.expectScreen(page, 'Moje wnioski');
    assert.equal(new URL(page.url()).hash, '#/moje');
    assert.equal(await page.locator('#where').textContent(), 'Użytkownik demonstracyjny · Demo');
    assert.equal(await page.locator('#nav').isVisible(), true);
    assert.equal(await page.locator('#nav-moje').getAttribute('aria-current'), 'page');
    assert.equal(await page.locator('#nav-akceptacja').getAttribute('aria-label'), 'Do akceptacji');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('portal.token')).then((t) => /^[0-9a-f]{64}$/.test(t)), true);

    await page.reload();
    await kit.expectScreen(page, 'Moje wnioski');
    assert.equal(await page.locator('#logout').isVisible(), true);

    const other = await kit.openPage(run.browser, viewport);
    await other.goto(run.server.url + '#/konto');
    await kit.expectScreen(other, 'Logowanie');
    other.checkClean();
    await other.closeAll();

    await page.locator('#nav-konto').click();
    await kit.expectScreen(page, 'Konto');
    assert.equal(await page.locator('#nav-konto').getAttribute('aria-current'), 'page');
    const logout = page.waitForRequest((request) => request.url().endsWith('/api/v1/wylogowanie') && request.method() === 'POST');
    await page.locator('#logout').click();
    await logout;
    await kit.expectScreen(page, 'Logowanie');
    await page.locator('#notice', { hasText: 'Wylogowano.' }).waitFor();
    assert.equal(new URL(page.url()).hash, '');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('portal.token')), null);
    assert.equal(await page.locator('#logout').isVisible(), false);
    page.checkClean(1); // the wrong password's 401
    await page.closeAll();
  });
}

test('a session ended on the server sends the page back to sign-in with the server\'s message', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url + '#/konto');
  await kit.signIn(page, 'demo');
  await kit.expectScreen(page, 'Konto');
  run.server.sql('UPDATE mervish_portal_sesja SET zakonczona = 1;');
  await page.reload();
  await kit.expectScreen(page, 'Logowanie');
  await page.locator('#alert', { hasText: 'Sesja wygasła - zaloguj się ponownie.' }).waitFor();
  assert.equal(await page.evaluate(() => sessionStorage.getItem('portal.token')), null);
  await kit.signIn(page, 'demo');
  await kit.expectScreen(page, 'Konto'); // the address the user was at
  page.checkClean(1); // GET /ja of the ended session: 401
  await page.closeAll();
});

test('a request held back past 20 seconds ends in the time-out message', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.clock.install();
  let held;
  await page.route('**/api/v1/logowanie', (route) => { held = route; });
  await page.goto(run.server.url);
  await page.getByLabel('Login').fill('demo');
  await page.getByLabel('Hasło', { exact: true }).fill(kit.PASSWORD);
  const sent = page.waitForRequest('**/api/v1/logowanie');
  await page.getByRole('button', { name: 'Zaloguj' }).click();
  await sent;
  assert.equal(await page.getByRole('button', { name: 'Logowanie…' }).isDisabled(), true);
  await page.clock.runFor(19000);
  assert.equal(await page.locator('#alert').textContent(), '');
  await page.clock.runFor(1100);
  await page.locator('#alert', { hasText: 'Serwer portalu nie odpowiada. Spróbuj ponownie za chwilę.' }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Zaloguj' }).isEnabled(), true);
  await held?.abort().catch(() => {});
  page.checkClean();
  await page.closeAll();
});

// A sign-in the server is too busy for (its address's checks at their limit: 429; or 503) with a short
// Retry-After is sent again by itself after that wait, and the page says that it waits.
const ADDRESS_BUSY = 'Za dużo prób logowania naraz z tego adresu - spróbuj ponownie za chwilę.';
function refusal(status, retryAfter, message) {
  const answer = { status, headers: retryAfter ? { 'Retry-After': retryAfter } : {}, body: '' };
  if (message) {
    answer.contentType = 'application/json; charset=utf-8';
    answer.body = JSON.stringify({ ok: false, blad: { kod: 'blokada', komunikat: message } });
  }
  return answer;
}
async function fillSignIn(page) {
  await page.goto(run.server.url);
  await page.getByLabel('Login').fill('demo');
  await page.getByLabel('Hasło', { exact: true }).fill(kit.PASSWORD);
  await page.getByRole('button', { name: 'Zaloguj' }).click();
}

test('a busy server\'s sign-in is sent again after its Retry-After, saying that it waits', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  const busy = [refusal(429, '1', ADDRESS_BUSY), refusal(503, '2')];
  let sent = 0;
  await page.route('**/api/v1/logowanie', (route) => {
    const answer = busy[sent++];
    return answer ? route.fulfill(answer) : route.continue();
  });
  await fillSignIn(page);
  await page.locator('#notice', { hasText: 'Serwer jest zajęty - ponawiam logowanie za 1 s…' }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Logowanie…' }).isDisabled(), true);
  await page.locator('#notice', { hasText: 'Serwer jest zajęty - ponawiam logowanie za 2 s…' }).waitFor();
  await kit.expectScreen(page, 'Moje wnioski');
  assert.equal(sent, 3);
  assert.equal(await page.locator('#alert').textContent(), '');
  page.checkClean(2);
  await page.closeAll();
});

test('a refusal past the tries, with a long wait (a lock-out) or without a wait is shown', async () => {
  const locked = 'Za dużo błędnych prób logowania - logowanie jest zablokowane (jeszcze 15 min). Spróbuj ponownie później.';
  const cases = [
    { answer: refusal(429, '1', ADDRESS_BUSY), requests: 6, shown: ADDRESS_BUSY },
    { answer: refusal(429, '900', locked), requests: 1, shown: locked },
    { answer: refusal(503), requests: 1, shown: 'Nieprawidłowa odpowiedź serwera (kod 503).' }
  ];
  for (const c of cases) {
    const page = await kit.openPage(run.browser, kit.PHONE);
    let sent = 0;
    await page.route('**/api/v1/logowanie', (route) => {
      sent++;
      return route.fulfill(c.answer);
    });
    await fillSignIn(page);
    // Up to five real Retry-After seconds before the alert: the bound only ends a hang.
    await page.locator('#alert', { hasText: c.shown }).waitFor({ timeout: 60000 });
    assert.equal(sent, c.requests, c.shown);
    assert.equal(await page.getByRole('button', { name: 'Zaloguj' }).isEnabled(), true);
    assert.equal(await page.locator('#notice').textContent(), '');
    page.checkClean(c.requests);
    await page.closeAll();
  }
});
