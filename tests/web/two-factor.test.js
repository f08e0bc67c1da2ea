// Two-factor sign-in in the browser: the set-up an administrator requires (QR code read back by zbarimg,
// the key, a code from oathtool, the backup codes), the code screen in a new browser, a QR matrix the
// page cannot draw, and the account's two-factor screens.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const kit = require('./kit');

// Two accounts with the demo user's password that must enable two-factor sign-in at their next login.
const FIXTURE = kit.addAccountSql(2, 'wymagany', 'Wanda Wymagana') + kit.addAccountSql(3, 'kwadrat', 'Konto Kwadrat') +
  kit.addAccountSql(4, 'zaufanie', 'Zofia Zaufana') +
  'INSERT INTO uzytkownik_totp (id_uzytkownik, wymagane) VALUES (2, 1), (3, 1), (4, 1);';

const run = kit.serverAndBrowser({ fixture: FIXTURE });

const codeField = (page) => page.getByLabel('Kod z aplikacji Google Authenticator');
const codeError = (page) => page.locator('input[inputmode=numeric] ~ .field-error');
async function shownCodes(page) {
  await kit.expectScreen(page, 'Kody zapasowe');
  return (await page.locator('ol.codes li').allTextContents()).map((code) => code.trim());
}
async function fact(page, label) {
  return (await page.locator('dt', { hasText: label }).locator('xpath=following-sibling::dd[1]').first().textContent()).trim();
}

test('a required set-up, the code screen in a new browser and the account screens', async () => {
  // Set-up: the QR code as an SVG, read back to the authenticator address; the key gives the code.
  const first = await kit.openPage(run.browser, kit.PHONE);
  await first.goto(run.server.url);
  await kit.signIn(first, 'wymagany');
  await kit.expectScreen(first, 'Włączenie logowania dwuetapowego');
  const qr = first.getByRole('img', { name: 'Kod QR do dodania konta „ZEQ Software” w aplikacji Google Authenticator' });
  assert.equal(await qr.evaluate((svg) => svg.namespaceURI + ' ' + svg.getAttribute('class')), 'http://www.w3.org/2000/svg qr');
  const [, , side] = (await qr.getAttribute('viewBox')).split(' ').map(Number);
  assert.equal(await qr.locator('rect').getAttribute('width'), String(side));
  const address = await first.getByRole('link', { name: 'Dodaj konto w aplikacji na tym telefonie' }).getAttribute('href');
  assert.match(address, /^otpauth:\/\/totp\//);
  const picture = path.join(os.tmpdir(), `quill-qr-${process.pid}.png`);
  await qr.screenshot({ path: picture });
  const read = execFileSync('/usr/bin/zbarimg', ['--quiet', '--raw', picture], { encoding: 'utf8' }).trim();
  fs.rmSync(picture, { force: true });
  assert.equal(read, address);
  assert.equal(await fact(first, 'Konto'), 'wymagany@' + (await fact(first, 'Konto')).split('@')[1]);
  const key = await fact(first, 'Klucz');
  assert.match(key, /^[A-Z2-7 ]+$/);

  await codeField(first).fill('12345678');
  await first.getByRole('button', { name: 'Włącz i zaloguj' }).click();
  assert.equal(await codeError(first).textContent(), 'Wpisz 6 cyfr kodu, który pokazuje aplikacja po dodaniu konta.');
  await codeField(first).fill(kit.totp(key));
  await first.getByRole('button', { name: 'Włącz i zaloguj' }).click();
  const codes = await shownCodes(first);
  assert.equal(codes.length, 10);
  for (const code of codes) assert.match(code, /^\d{4}-?\d{4}$/);
  assert.match(await first.locator('.box').textContent(), /^Logowanie dwuetapowe jest włączone\. Zapisz kody/);
  await first.getByRole('button', { name: 'Dalej' }).click();
  await kit.expectScreen(first, 'Moje wnioski');
  first.checkClean();
  await first.closeAll();

  // A new browser has no trust cookie: the code screen.
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url);
  await kit.signIn(page, 'wymagany');
  await kit.expectScreen(page, 'Logowanie dwuetapowe');
  assert.equal(await page.getByRole('checkbox').isChecked(), true);
  assert.equal(await page.locator('label.check').textContent(), 'W tej przeglądarce kod nie będzie potrzebny przez 30 dni');
  let codeCalls = 0;
  page.on('request', (request) => { if (request.url().endsWith('/api/v1/logowanie/kod')) codeCalls++; });
  await codeField(page).fill('1234567');
  await page.getByRole('button', { name: 'Dalej' }).click();
  assert.equal(await codeError(page).textContent(), 'Wpisz 6 cyfr kodu z aplikacji (kod zapasowy ma 8 cyfr).');
  assert.equal(codeCalls, 0);

  await codeField(page).fill(kit.wrongCode(key));
  await page.getByRole('button', { name: 'Dalej' }).click();
  await codeError(page).filter({ hasText: /\S/ }).waitFor();
  assert.equal(await kit.heading(page), 'Logowanie dwuetapowe');
  assert.equal(await codeField(page).inputValue(), '');
  assert.equal(codeCalls, 1);

  const backup = codes[0].replace('-', '');
  await codeField(page).fill(backup.slice(0, 4) + '-' + backup.slice(4));
  const sent = page.waitForRequest('**/api/v1/logowanie/kod');
  await page.getByRole('button', { name: 'Dalej' }).click();
  const body = (await sent).postDataJSON();
  assert.equal(body.kod, backup);
  assert.equal(body.zaufaj, true);
  await kit.expectScreen(page, 'Moje wnioski');
  await page.locator('#notice', { hasText: /^Zalogowano\. W tej przeglądarce kod nie będzie potrzebny do / }).waitFor();

  // The account: required two-factor, new backup codes, forgetting trusted browsers.
  await page.locator('#nav-konto').click();
  await kit.expectScreen(page, 'Konto');
  assert.equal(await fact(page, 'Login'), 'wymagany');
  assert.equal(await fact(page, 'Pracownik'), 'konto bez powiązania z pracownikiem');
  await page.locator('dt', { hasText: 'Stan' }).waitFor();
  assert.match(await fact(page, 'Stan'), /^włączone od \S+$/);
  assert.equal(await fact(page, 'Kody zapasowe'), 'pozostało 9');
  assert.equal(await fact(page, 'Zaufane przeglądarki i urządzenia'), '2');
  assert.equal(await fact(page, 'Ta przeglądarka'), 'zaufana - kod nie jest potrzebny przy logowaniu');
  await page.getByText('Logowanie dwuetapowe jest wymagane przez administratora programu.').waitFor();
  await page.getByText('Administrator programu wymaga logowania dwuetapowego - nie ma możliwości wyłączenia go w portalu.').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Wyłącz logowanie dwuetapowe' }).count(), 0);
  await kit.checkLayout(page);

  await page.getByRole('button', { name: 'Nowe kody zapasowe' }).click();
  await kit.expectScreen(page, 'Nowe kody zapasowe');
  await codeField(page).fill(codes[1]);
  await page.getByRole('button', { name: 'Utwórz nowe kody' }).click();
  const fresh = await shownCodes(page);
  assert.equal(fresh.length, 10);
  assert.match(await page.locator('.box').textContent(), /^Nowe kody zapasowe są gotowe - poprzednie przestały działać\./);
  await page.getByRole('button', { name: 'Dalej' }).click();
  await kit.expectScreen(page, 'Konto');
  await page.locator('dt', { hasText: 'Kody zapasowe' }).waitFor();
  assert.equal(await fact(page, 'Kody zapasowe'), 'pozostało 10');

  await page.getByRole('button', { name: 'Zapomnij zaufane przeglądarki i urządzenia' }).click();
  await kit.expectScreen(page, 'Zapomnij zaufane przeglądarki i urządzenia');
  await page.getByRole('button', { name: 'Zapomnij', exact: true }).click();
  await kit.expectScreen(page, 'Konto');
  await page.locator('#notice', { hasText: 'Zaufane przeglądarki i urządzenia zostały zapomniane' }).waitFor();
  await page.locator('dt', { hasText: 'Ta przeglądarka' }).waitFor();
  assert.equal(await fact(page, 'Ta przeglądarka'), 'przy logowaniu potrzebny kod z aplikacji');
  assert.equal(await page.getByRole('button', { name: 'Zapomnij zaufane przeglądarki i urządzenia' }).count(), 0);

  // Once the administrator no longer requires it: disable, then enable again from the account.
  run.server.sql('UPDATE uzytkownik_totp SET wymagane = 0 WHERE id_uzytkownik = 2;');
  await page.reload();
  await kit.expectScreen(page, 'Konto');
  await page.getByRole('button', { name: 'Wyłącz logowanie dwuetapowe' }).click();
  await kit.expectScreen(page, 'Wyłączenie logowania dwuetapowego');
  await page.getByLabel('Hasło', { exact: true }).fill('zle-haslo');
  await codeField(page).fill(fresh[0]);
  await page.getByRole('button', { name: 'Wyłącz', exact: true }).click();
  await page.getByText('Hasło jest nieprawidłowe.').waitFor();
  assert.equal(await page.getByLabel('Hasło', { exact: true }).inputValue(), '');
  await page.getByLabel('Hasło', { exact: true }).fill(kit.PASSWORD);
  await page.getByRole('button', { name: 'Wyłącz', exact: true }).click();
  await kit.expectScreen(page, 'Konto');
  await page.locator('#notice', { hasText: 'Logowanie dwuetapowe jest wyłączone - przy logowaniu wystarczy hasło.' }).waitFor();
  await page.locator('dt', { hasText: 'Stan' }).waitFor();
  assert.equal(await fact(page, 'Stan'), 'wyłączone');

  await page.getByRole('button', { name: 'Włącz logowanie dwuetapowe' }).click();
  await kit.expectScreen(page, 'Włączenie logowania dwuetapowego');
  await page.getByLabel('Hasło', { exact: true }).fill(kit.PASSWORD);
  await page.getByRole('button', { name: 'Dalej' }).click();
  await page.getByRole('button', { name: 'Włącz', exact: true }).waitFor();
  await kit.checkLayout(page);
  await page.getByText('Na wpisanie kodu jest 15 min - potem trzeba zacząć włączanie od nowa.').waitFor();
  await codeField(page).fill(kit.totp(await fact(page, 'Klucz')));
  await page.getByRole('button', { name: 'Włącz', exact: true }).click();
  assert.equal((await shownCodes(page)).length, 10);
  await page.getByRole('button', { name: 'Dalej' }).click();
  await kit.expectScreen(page, 'Konto');
  await page.locator('dt', { hasText: 'Stan' }).waitFor();
  assert.match(await fact(page, 'Stan'), /^włączone/);
  page.checkClean(2); // the wrong code's 401 and the wrong password's 400
  await page.closeAll();
});

test('a QR matrix of 20 rows is not drawn, the key still enables the account, the trust days come from the server', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.route('**/api/v1/logowanie', async (route) => {
    const response = await route.fetch();
    const json = await response.json();
    json.dane.wlaczenie.qr.wiersze = Array(20).fill('1'.repeat(20));
    json.dane.zaufanieDni = 2;
    await route.fulfill({ response, json });
  });
  await page.goto(run.server.url);
  await kit.signIn(page, 'kwadrat');
  await kit.expectScreen(page, 'Włączenie logowania dwuetapowego');
  await page.getByText('Nie udało się pokazać kodu QR - dodaj konto, wpisując klucz.').waitFor();
  assert.equal(await page.locator('svg').count(), 0);
  assert.equal(await page.locator('label.check').textContent(), 'W tej przeglądarce kod nie będzie potrzebny przez 2 dni');
  assert.match(await page.locator('.box').textContent(), / Zaufana przeglądarka pyta o kod raz na 2 dni\.$/);
  await codeField(page).fill(kit.totp(await fact(page, 'Klucz')));
  await page.getByRole('button', { name: 'Włącz i zaloguj' }).click();
  assert.equal((await shownCodes(page)).length, 10);
  page.checkClean();
  await page.closeAll();
});

// The trust box and its text side by side with the style sheet's 10 px between them: the first line on
// the box's row and every line beside the box, none wrapped under it (the text takes two lines on a phone).
for (const viewport of [kit.PHONE, kit.DESKTOP]) {
  test(`the trust box sits beside its text at ${viewport.width} px`, async () => {
    const page = await kit.openPage(run.browser, viewport);
    await page.goto(run.server.url);
    await kit.signIn(page, 'zaufanie');
    await kit.expectScreen(page, 'Włączenie logowania dwuetapowego');
    const { box, lines } = await page.locator('label.check').evaluate((label) => {
      const text = document.createRange();
      text.selectNodeContents(label.querySelector('span'));
      const rect = (r) => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right });
      return { box: rect(label.querySelector('input').getBoundingClientRect()), lines: [...text.getClientRects()].map(rect) };
    });
    const shown = JSON.stringify({ box, lines });
    const first = lines.reduce((a, b) => (b.top < a.top ? b : a));
    assert.ok(first.top < box.bottom && first.bottom > box.top, 'the first line is not on the box row: ' + shown);
    for (const line of lines) assert.equal(Math.round(line.left - box.right), 10, shown);
    assert.equal(new Set(lines.map((line) => Math.round(line.top))).size, viewport === kit.PHONE ? 2 : 1, shown);
    page.checkClean();
    await page.closeAll();
  });
}
