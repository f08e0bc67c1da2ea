// The portal served under a URL prefix: the page and every API call live below it.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const kit = require('./kit');

const run = kit.serverAndBrowser({ ini: 'Prefiks=http://+:{port}/portal/', path: 'portal/' });

test('under the prefix /portal/ the API is called at /portal/api/v1/', async () => {
  const page = await kit.openPage(run.browser, kit.PHONE);
  const calls = [];
  page.on('request', (request) => {
    const address = new URL(request.url());
    if (address.pathname.includes('/api/')) calls.push(request.method() + ' ' + address.pathname);
  });
  await page.goto(run.server.url);
  await kit.signIn(page, 'demo');
  await kit.expectScreen(page, 'Moje wnioski');
  await page.locator('#nav-konto').click();
  await kit.expectScreen(page, 'Konto');
  await page.locator('dt', { hasText: 'Stan' }).waitFor();
  assert.deepEqual(calls.slice(0, 3), ['POST /portal/api/v1/logowanie', 'GET /portal/api/v1/firmy',
    'GET /portal/api/v1/logowanie/dwuetapowe']);
  for (const call of calls) assert.match(call, /^(GET|POST) \/portal\/api\/v1\//);
  page.checkClean();
  await page.closeAll();
});
