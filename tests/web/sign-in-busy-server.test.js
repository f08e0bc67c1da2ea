// A sign-in that the real server is too busy to check: every place of its password work is taken, and
// the page's address holds as many as any other. The page waits for the answer's Retry-After, sends the
// sign-in again, and gets in once the crowd has gone.
'use strict';

const assert = require('node:assert/strict');
const net = require('node:net');
const { test } = require('node:test');
const kit = require('./kit');

// The pool has 1,000 places; with 1,000 allowed from one address, it is full of the crowd's sign-ins before
// any address reaches its own limit. The crowd's login has the costliest stored hash the server reads (10
// million iterations, seconds a check) and one login's checks run one after the other, so its sign-ins
// hold their places, waiting, for as long as the test needs.
const CROWD_LOGIN = 'tlum';
const SLOW_HASH = 'pbkdf2-sha256$10000000$' + Buffer.alloc(16, 7).toString('base64') + '$' +
  Buffer.alloc(32).toString('base64');
const run = kit.serverAndBrowser({
  ini: 'LogowaniaZAdresu=1000',
  fixture: kit.addAccountSql(900, CROWD_LOGIN, 'Tłum') +
    `UPDATE uzytkownik SET skrot_hasla = '${SLOW_HASH}' WHERE login = '${CROWD_LOGIN}';`
});

const SERVER_BUSY = 'Serwer jest teraz zajęty logowaniem innych osób - spróbuj ponownie za chwilę.';

// Keep-alive connections from `address`, each posting a wrong password for the crowd's login and posting
// again (a moment later) whenever an answer comes.
function crowd(port, address, connections) {
  const body = JSON.stringify({ login: CROWD_LOGIN, haslo: 'zle' });
  const request = `POST /api/v1/logowanie HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n` +
    `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const sockets = [];
  for (let i = 0; i < connections; i++) {
    const socket = net.connect({ host: '127.0.0.1', port, localAddress: address });
    socket.on('connect', () => socket.write(request));
    socket.on('data', (chunk) => {
      for (const _ of chunk.toString('latin1').matchAll(/HTTP\/1\.1 \d{3}/g)) {
        setTimeout(() => socket.writable && socket.write(request), 20);
      }
    });
    socket.on('error', () => {});
    sockets.push(socket);
  }
  return sockets;
}

test('the server\'s busy answer to a sign-in is waited out and sent again, and the sign-in gets in', async () => {
  const { port } = run.server;
  // The page comes from 127.0.0.1: that address holds the most (501 of the places; 127.0.0.2 has only 499
  // connections), so no place can be taken back for it. Its connections beyond those knock every 20 ms,
  // so a place given back by an answer is soon taken again.
  const sockets = [...crowd(port, '127.0.0.1', 517), ...crowd(port, '127.0.0.2', 499)];
  try {
    // The server's busy answer as any client gets it, once the crowd holds every place. While the crowd's
    // first requests still queue for the server (a loaded machine), the transport's own 503 for a full
    // queue (no Retry-After) may come first: that one is asked past like any other answer.
    let busy;
    for (const deadline = Date.now() + 60000; Date.now() < deadline;) {
      busy = await fetch(`http://127.0.0.1:${port}/api/v1/logowanie`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ login: 'nikt', haslo: 'zle' })
      });
      if (busy.status === 503 && busy.headers.get('retry-after') !== null) break;
      await busy.arrayBuffer();
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.equal(busy.status, 503);
    assert.equal(busy.headers.get('retry-after'), '2');
    assert.match(busy.headers.get('content-type'), /^application\/json/);
    assert.deepEqual(await busy.json(), { ok: false, blad: { kod: 'zajety', komunikat: SERVER_BUSY } });

    const page = await kit.openPage(run.browser, kit.PHONE);
    let refused = 0;
    page.on('response', (response) => {
      if (response.url().endsWith('/api/v1/logowanie') && response.status() === 503) refused++;
    });
    await page.goto(run.server.url);
    await page.getByLabel('Login').fill('demo');
    await page.getByLabel('Hasło', { exact: true }).fill(kit.PASSWORD);
    await page.getByRole('button', { name: 'Zaloguj' }).click();
    await page.locator('#notice', { hasText: 'Serwer jest zajęty - ponawiam logowanie za 2 s…' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Logowanie…' }).isDisabled(), true);

    // The crowd goes: its waiting sign-ins give their places back, and the page's next try is checked.
    for (const socket of sockets) socket.destroy();
    await kit.expectScreen(page, 'Moje wnioski');
    assert.equal(await page.locator('#alert').textContent(), '');
    assert.ok(refused >= 1);
    page.checkClean(refused);
    await page.closeAll();
  } finally {
    for (const socket of sockets) socket.destroy();
  }
});
