// The employee's leave screens: the balance, filing a request with its live check, withdrawing it,
// asking to cancel an accepted leave, the details with their history, and an account without a person.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const kit = require('./kit');

const run = kit.serverAndBrowser({ staff: true });

const WORK_DAYS = '(dzień roboczy|dni robocze|dni roboczych)';
const NUMBER = /WU\/\d+\/\d{4}/;

// The card of a request, by its number.
const card = (page, number) => page.locator('article.card', { hasText: number });

for (const [index, viewport] of [kit.PHONE, kit.DESKTOP].entries()) {
  test(`the employee files a leave and withdraws it at ${viewport.width} px`, async () => {
    const page = await kit.openPage(run.browser, viewport);
    await page.goto(run.server.url);
    await kit.signIn(page, 'pracownik');
    await kit.expectScreen(page, 'Moje wnioski');
    assert.equal(await page.locator('#nav-akceptacja').isVisible(), false);
    const balance = page.locator('.balance-main');
    assert.match(await balance.textContent(), /^\d+ dni do wykorzystania$/);
    const year = new Date().getFullYear();
    assert.deepEqual(await page.getByLabel('Rok').locator('option').allTextContents(),
      [String(year - 1), String(year), String(year + 1)]);
    const nextYear = page.waitForResponse((r) => r.url().endsWith('/api/v1/saldo?rok=' + (year + 1)));
    await page.getByLabel('Rok').selectOption(String(year + 1));
    await nextYear;
    await balance.waitFor();
    await page.locator('dt', { hasText: 'Na żądanie' }).waitFor();

    await page.getByRole('button', { name: 'Nowy wniosek' }).click();
    await kit.expectScreen(page, 'Nowy wniosek');
    const area = page.locator('.check-area');
    await area.getByText('Wybierz rodzaj nieobecności.').waitFor();
    await page.getByLabel('Rodzaj nieobecności').selectOption({ label: 'Urlop wypoczynkowy' });
    const week = kit.workWeek(index);
    await page.getByLabel('Od', { exact: true }).fill(week.od);
    assert.equal(await page.getByLabel('Do', { exact: true }).inputValue(), week.od);
    await page.getByLabel('Do', { exact: true }).fill(week.do);
    await page.getByLabel('Uwagi (opcjonalnie)').fill('Wyjazd rodzinny');
    await area.getByText('Wniosek można złożyć.').waitFor();
    assert.match(await area.textContent(),
      new RegExp(`^\\d+ ${WORK_DAYS}Saldo po wniosku: pozostanie \\d+ dni\\.Pozostało .*Wniosek można złożyć\\.$`));
    await kit.checkLayout(page);

    await page.getByRole('button', { name: 'Złóż wniosek' }).click();
    await kit.expectScreen(page, 'Moje wnioski');
    const notice = page.locator('#notice');
    await notice.filter({ hasText: 'Złożono wniosek' }).waitFor();
    const filed = (await notice.textContent()).match(NUMBER)[0];
    assert.equal(await notice.textContent(), `Złożono wniosek ${filed}.`);
    const mine = card(page, filed);
    assert.equal(await mine.locator('.badge.state-1').textContent(), 'Złożony');
    assert.match(await mine.textContent(), /Uwagi: Wyjazd rodzinny/);
    await mine.getByRole('button', { name: 'Szczegóły wniosku ' + filed }).waitFor();
    await mine.getByRole('button', { name: 'Wycofaj wniosek ' + filed }).click();

    await kit.expectScreen(page, 'Wycofanie wniosku');
    await page.getByText('Wycofać można wniosek, o którym jeszcze nie zdecydowano. Wycofany wniosek nie zużywa urlopu.').waitFor();
    await page.getByLabel('Uwaga (opcjonalnie)').fill('Zmiana planów');
    await page.getByRole('button', { name: 'Wycofaj wniosek' }).click();
    await kit.expectScreen(page, 'Moje wnioski');
    await notice.filter({ hasText: `Wycofano wniosek ${filed}.` }).waitFor();
    assert.equal(await card(page, filed).getByRole('button', { name: /Wycofaj/ }).count(), 0);
    assert.equal(new URL(page.url()).hash, '#/moje');
    page.checkClean();
    await page.closeAll();
  });
}

// The computed style of a date field's calendar button, which lives in the field's own shadow tree.
async function calendarButtonStyle(page, fieldId) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
  const attribute = (node, name) => {
    const list = node.attributes || [];
    for (let i = 0; i < list.length; i += 2) if (list[i] === name) return list[i + 1];
    return null;
  };
  const find = (node, wanted) => {
    if (wanted(node)) return node;
    for (const child of [...(node.children || []), ...(node.shadowRoots || [])]) {
      const found = find(child, wanted);
      if (found) return found;
    }
    return null;
  };
  const field = find(root, (node) => attribute(node, 'id') === fieldId);
  const button = find(field, (node) => attribute(node, 'pseudo') === '-webkit-calendar-picker-indicator');
  const { computedStyle } = await cdp.send('CSS.getComputedStyleForNode', { nodeId: button.nodeId });
  await cdp.detach();
  return Object.fromEntries(computedStyle.map(({ name, value }) => [name, value]));
}
const ring = (style) => [style['outline-style'], style['outline-width'], style['outline-color'], style['outline-offset']];

test('a date field\'s calendar button reached by Tab has the 3 px focus ring of every other control', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url);
  await kit.signIn(page, 'pracownik');
  await kit.expectScreen(page, 'Moje wnioski');
  await page.getByRole('button', { name: 'Nowy wniosek' }).click();
  await kit.expectScreen(page, 'Nowy wniosek');
  const from = page.getByLabel('Od', { exact: true });
  const state = () => from.evaluate((input) => ({ focus: input.matches(':focus'), within: input.matches(':focus-within') }));
  await page.getByLabel('Rodzaj nieobecności').focus();
  for (let i = 0; i < 5 && !(await state()).focus; i++) await page.keyboard.press('Tab');
  const fieldRing = ring(await from.evaluate((input) => {
    const style = getComputedStyle(input);
    return { 'outline-style': style.outlineStyle, 'outline-width': style.outlineWidth, 'outline-color': style.outlineColor,
      'outline-offset': style.outlineOffset };
  }));
  assert.deepEqual(fieldRing, ['solid', '3px', 'rgb(245, 166, 35)', '2px']);
  // Day, month and year, then the button: the field holds the focus within, no longer itself.
  for (let i = 0; i < 5 && (await state()).focus; i++) await page.keyboard.press('Tab');
  assert.deepEqual(await state(), { focus: false, within: true });
  assert.deepEqual(ring(await calendarButtonStyle(page, await from.getAttribute('id'))), fieldRing);
  page.checkClean();
  await page.closeAll();
});

test('the new-request form: on-demand box and refusal, local checks, one debounced check, late answers dropped', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000); // from here the page's time moves only when the test says
  const checks = [];
  const filings = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/v1/wnioski/sprawdz')) checks.push(request.postDataJSON());
    if (request.url().endsWith('/api/v1/wnioski') && request.method() === 'POST') filings.push(request);
  });
  await page.goto(run.server.url);
  await kit.signIn(page, 'pracownik');
  await kit.expectScreen(page, 'Moje wnioski');
  await page.locator('.balance-main').waitFor(); // the current year's balance is known from here on
  await page.getByRole('button', { name: 'Nowy wniosek' }).click();
  await kit.expectScreen(page, 'Nowy wniosek');
  const area = page.locator('.check-area');
  const submit = page.getByRole('button', { name: 'Złóż wniosek' });
  const from = page.getByLabel('Od', { exact: true });
  const to = page.getByLabel('Do', { exact: true });

  // Leave on demand: its box with the days left, and a start in the past that the server refuses.
  await page.getByLabel('Rodzaj nieobecności').selectOption({ label: 'Urlop na żądanie' });
  const onDemand = 'Wniosek pilny. Akceptujący zobaczy go od razu po złożeniu.Urlop na żądanie zgłaszasz najpóźniej w dniu jego rozpoczęcia (art. 167² Kodeksu pracy), bez dat wstecz. Limit: 4 dni w roku, pozostało 4 dni.';
  assert.equal(await page.locator('.box').textContent(), onDemand);
  assert.equal(await from.getAttribute('min'), kit.isoDay(0));
  await area.getByText('Wybierz daty od i do - portal policzy dni robocze i saldo po wniosku.').waitFor();
  await from.fill(kit.isoDay(-1));
  await area.getByText('Sprawdzanie wniosku…').waitFor();
  assert.equal(checks.length, 0);
  await page.clock.runFor(350);
  const refusal = area.locator('.problem');
  await refusal.waitFor();
  assert.match(await refusal.textContent(), /^Nie można złożyć wniosku: Urlop na żądanie zgłasza się najpóźniej w dniu jego rozpoczęcia/);
  const message = (await refusal.textContent()).slice('Nie można złożyć wniosku: '.length);
  assert.match(await area.textContent(), /Urlop na żądanie po wniosku: pozostanie \d+ dn/);
  assert.equal(await submit.getAttribute('aria-disabled'), 'true');
  await submit.click({ force: true }); // marked unavailable, yet it answers with the reason
  await page.clock.runFor(50);
  await page.locator('#alert', { hasText: message }).waitFor();
  assert.equal(await page.locator('#alert').textContent(), message);
  assert.equal(filings.length, 0);

  // Local checks: nothing goes to the server, however long the page waits.
  const sent = checks.length;
  await page.getByLabel('Rodzaj nieobecności').selectOption({ index: 0 });
  await area.getByText('Wybierz rodzaj nieobecności.').waitFor();
  await page.clock.runFor(1000);
  assert.equal(checks.length, sent);
  await page.getByLabel('Rodzaj nieobecności').selectOption({ label: 'Urlop wypoczynkowy' });
  assert.equal(await page.locator('.box').count(), 0);
  assert.equal(await from.getAttribute('min'), null);
  const week = kit.workWeek(2);
  const thursday = kit.workWeek(2, 4).do;
  await from.fill(week.do);
  await to.fill(week.od);
  await area.getByText('Data do nie może być wcześniejsza niż data od.').waitFor();
  await page.clock.runFor(1000);
  assert.equal(checks.length, sent);
  checks.length = 0;

  // Three changes within 350 ms: one check, for the last state; a from-date past the to-date moves it.
  await from.fill(week.od);
  await page.clock.runFor(100);
  await to.fill(thursday);
  await page.clock.runFor(100);
  await from.fill(week.do);
  assert.equal(await to.inputValue(), week.do);
  await page.clock.runFor(100);
  assert.equal(checks.length, 0);
  await page.clock.runFor(250);
  await area.locator('strong').first().waitFor();
  assert.equal(checks.length, 1);
  assert.deepEqual(checks[0], { rodzaj: 11, od: week.do, do: week.do, uwagi: '' });

  // An older answer released after a newer one changes nothing.
  let hold;
  const held = new Promise((resolve) => { hold = resolve; });
  let holding = true;
  await page.route('**/api/v1/wnioski/sprawdz', (route) => {
    if (holding) hold(route);
    else route.continue();
    holding = false;
  });
  await from.fill(week.od);
  await page.clock.runFor(350);
  const older = await held;
  const newer = page.waitForResponse('**/api/v1/wnioski/sprawdz');
  await to.fill(week.od);
  await page.clock.runFor(350);
  const newest = await (await newer).json();
  const shown = `${newest.dane.dniRobocze} ${WORK_DAYS}`;
  await area.locator('strong', { hasText: new RegExp('^' + shown + '$') }).waitFor();
  const before = await area.textContent();
  const late = page.waitForResponse('**/api/v1/wnioski/sprawdz');
  await older.continue();
  await (await late).finished();
  await page.evaluate(() => fetch('app.css').then((r) => r.text())); // one more round trip through the page
  assert.equal(await area.textContent(), before);
  assert.deepEqual(checks.slice(1).map((c) => [c.od, c.do]), [[week.od, week.do], [week.od, week.od]]);
  page.checkClean();
  await page.closeAll();
});

test('an accepted leave that starts later: cancellation, its details and history, and no second cancellation', async () => {
  const employee = await kit.apiAs(run.server, 'pracownik');
  const supervisor = await kit.apiAs(run.server, 'kierownik');
  const week = kit.workWeek(3, 3);
  const leave = await employee('POST', '/wnioski', { rodzaj: 11, od: week.od, do: week.do, uwagi: '' });
  await supervisor('POST', `/wnioski/${leave.id}/decyzja`, { akceptuj: true, wersja: leave.wersja, uzasadnienie: 'Dobrze' });

  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url);
  await kit.signIn(page, 'pracownik');
  await kit.expectScreen(page, 'Moje wnioski');
  const accepted = card(page, leave.numer).first();
  assert.equal(await accepted.locator('.badge.state-2').textContent(), 'Zaakceptowany');
  assert.match(await accepted.textContent(), /Zaakceptowano · Anna Nowak · .*Uzasadnienie: Dobrze/);
  await accepted.getByRole('button', { name: 'Anuluj urlop z wniosku ' + leave.numer }).click();

  await kit.expectScreen(page, 'Anulowanie urlopu');
  await page.getByText('Wniosek o anulowanie rozpatruje akceptujący. Do czasu decyzji urlop pozostaje zatwierdzony. Zmiana terminu to anulowanie urlopu i nowy wniosek.').waitFor();
  await page.getByLabel('Uwagi (opcjonalnie)').fill('Projekt przesunięty');
  await page.getByRole('button', { name: 'Złóż wniosek o anulowanie' }).click();
  await kit.expectScreen(page, 'Moje wnioski');
  const notice = page.locator('#notice');
  await notice.filter({ hasText: 'Złożono wniosek o anulowanie' }).waitFor();
  const cancellation = (await notice.textContent()).match(NUMBER)[0];
  assert.equal(await notice.textContent(), `Złożono wniosek o anulowanie ${cancellation}.`);
  const request = page.locator('article.card', { hasText: 'Anulowanie urlopu: Urlop wypoczynkowy' });
  assert.match(await request.textContent(), new RegExp('Dotyczy wniosku ' + leave.numer));
  assert.equal(await card(page, leave.numer).getByRole('button', { name: /Anuluj urlop/ }).count(), 0);

  await request.getByRole('button', { name: 'Szczegóły wniosku ' + cancellation }).click();
  await kit.expectScreen(page, 'Wniosek ' + cancellation);
  const facts = await page.locator('dl.facts').first().textContent();
  assert.match(facts, /Wnioseko anulowanie urlopu/);
  assert.match(facts, /PracownikKowalski Jan/);
  assert.match(facts, /StanZłożony/);
  assert.match(facts, /UwagiProjekt przesunięty/);
  await page.getByRole('heading', { name: 'Historia' }).waitFor();
  await page.locator('.timeline li', { hasText: 'Złożenie' }).waitFor();
  await page.getByRole('button', { name: 'Wycofaj wniosek' }).waitFor();
  await page.getByRole('link', { name: leave.numer }).click();
  await kit.expectScreen(page, 'Wniosek ' + leave.numer);
  assert.match(await page.locator('dl.facts').first().textContent(), /DecyzjaZaakceptowano · Anna Nowak/);
  assert.equal(await page.getByRole('button', { name: 'Anuluj urlop' }).count(), 0);

  await page.goto(run.server.url + '#/anuluj/' + leave.id);
  await kit.expectScreen(page, 'Wniosek ' + leave.numer);
  await page.locator('#alert', { hasText: 'Tego urlopu nie można już anulować.' }).waitFor();
  page.checkClean();
  await page.closeAll();
});

test('an account without a linked person sees only the linking note, and a new request is refused', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  await page.goto(run.server.url);
  await kit.signIn(page, 'demo');
  await kit.expectScreen(page, 'Moje wnioski');
  assert.equal(await page.locator('#screen').textContent(), 'Moje wnioski' +
    'Twoje konto nie jest powiązane z pracownikiem w firmie Demo. Poproś mervish o powiązanie konta z Twoją kartoteką.');
  await page.evaluate(() => { location.hash = '#/nowy'; });
  await page.locator('#alert', { hasText: 'Nie możesz składać wniosków w tej firmie.' }).waitFor();
  await kit.expectScreen(page, 'Moje wnioski');
  assert.equal(new URL(page.url()).hash, '#/moje');
  page.checkClean();
  await page.closeAll();
});
