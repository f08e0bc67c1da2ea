// What the browser tests share: the real server on a free port with a hermetic data folder and a demo
// database, Debian's Chromium driven by playwright-core, a page that records every script error and
// content-security-policy violation, layout checks at the phone width, and TOTP codes from oathtool.
'use strict';

const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { before, after } = require('node:test');
const { chromium } = require('playwright-core');

const BUILD = process.env.QUILL_BUILD_DIR;
if (!BUILD) throw new Error('QUILL_BUILD_DIR must name the build folder');

const PASSWORD = 'haslo-demo'; // every account of the fixtures shares the demo user's password
const PHONE = { width: 360, height: 740 };
const DESKTOP = { width: 1280, height: 800 };
const READY = 'Naciśnij Enter, aby zatrzymać serwer.';

// A port a server could listen on now, below the kernel's range for outgoing connections: a port of that
// range found free is soon some test client's own end of a connection, and the server could not listen.
function freePort() {
  let [low] = fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  if (!(low > 21000)) low = 32768;
  const tryPort = (port) => new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(0));
    server.listen(port, () => server.close(() => resolve(port)));
  });
  return (async () => {
    for (;;) {
      const port = await tryPort(20000 + Math.floor(Math.random() * (low - 20000)));
      if (port) return port;
    }
  })();
}

// The server over a copy of the demo database. `sql` runs statements on the SQLite file (fixtures);
// `ini` holds further lines of the section "Serwer" of Quillmere.ini, with {port} for the port; `staff`
// adds the demo's employee and supervisor, with the demo user's password; `https` serves over TLS with a
// certificate made now, in a machine store of the run's own, bound to the port by the netsh helper.
async function startServer(options = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-web-'));
  const database = path.join(root, 'portal.db');
  const demo = spawnSyncText(path.join(BUILD, 'tools/demo-db/quill-demo-db'), [database],
    (options.staff ? [PASSWORD, PASSWORD, PASSWORD] : [PASSWORD]).join('\n') + '\n');
  const connections = path.join(root, 'polaczenia.txt');
  fs.writeFileSync(connections, `[General]\r\nDefault=Demo\r\n[Connection:Demo]\r\nProvider=SQLite\r\nDatabase=${database}\r\n`);
  const port = await freePort();
  const env = Object.assign({}, process.env, { ProgramData: path.join(root, 'data'), ZEQ_MACHINE_ROOT: path.join(root, 'machine') });
  delete env.NOTIFY_SOCKET;
  if (options.ini) {
    const folder = path.join(env.ProgramData, 'ZEQ Software', 'Quillmere');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'Quillmere.ini'), '[Serwer]\r\n' + options.ini.replaceAll('{port}', port) + '\r\n');
  }
  // Waits for the server's lock on the file as a second program would, instead of failing at once.
  const sql = (statements) =>
    execFileSync('/usr/bin/sqlite3', ['-cmd', '.timeout 60000', database, statements], { encoding: 'utf8' });
  if (options.fixture) sql(options.fixture);

  if (options.https) bindCertificate(root, port, env);

  const child = spawn(path.join(BUILD, 'src/host/Quillmere'),
    ['/konsola', options.https ? '/https' : '/http', '/port=' + port, '/polaczenia=' + connections],
    { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal || code)));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start:\n' + output)), 60000);
    const onData = (chunk) => {
      output += chunk;
      if (output.includes(READY)) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.setEncoding('utf8').on('data', onData);
    child.stderr.setEncoding('utf8').on('data', onData);
    child.once('exit', () => {
      clearTimeout(timer);
      reject(new Error('the server ended:\n' + demo + output));
    });
  });
  return {
    port,
    url: `${options.https ? 'https' : 'http'}://127.0.0.1:${port}/` + (options.path || ''),
    sql,
    output: () => output,
    async stop() {
      child.stdin.end('\n');
      const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
      const exit = await ended;
      clearTimeout(timer);
      fs.rmSync(root, { recursive: true, force: true });
      // A crash, a sanitizer's report or a failed stop fails the test that stopped the server.
      if (exit !== 0) throw new Error(`the server ended with ${exit} at its stop:\n` + output);
    }
  };
}

// A self-signed certificate for 127.0.0.1 in the machine store of `env`, bound to the port.
function bindCertificate(root, port, env) {
  const key = path.join(root, 'key.pem');
  const cert = path.join(root, 'cert.pem');
  execFileSync('/usr/bin/openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert],
  { stdio: 'ignore' });
  const thumbprint = execFileSync('/usr/bin/openssl', ['x509', '-in', cert, '-noout', '-fingerprint', '-sha1'],
    { encoding: 'utf8' }).replace(/.*=/, '').replace(/[:\s]/g, '');
  const certs = path.join(env.ZEQ_MACHINE_ROOT, 'certs');
  fs.mkdirSync(certs, { recursive: true });
  fs.writeFileSync(path.join(certs, thumbprint + '.pem'), fs.readFileSync(cert, 'utf8') + fs.readFileSync(key, 'utf8'),
    { mode: 0o600 });
  execFileSync(path.join(BUILD, 'src/host/netsh'), ['http', 'add', 'sslcert', `ipport=0.0.0.0:${port}`,
    `certhash=${thumbprint}`, 'appid={6C1B3F0E-5A2D-4C8B-9E7F-1D2A3B4C5D6E}', 'certstorename=MY'], { env, stdio: 'ignore' });
}

// SQL that adds an account with the demo user's password (and rights: an administrator of every company).
function addAccountSql(id, login, fullName, mustChangePassword = false) {
  return `INSERT INTO uzytkownik (id, login, imie_nazwisko, skrot_hasla, administrator, aktywny, wymagana_zmiana_hasla)
  SELECT ${id}, '${login}', '${fullName}', skrot_hasla, 1, 1, ${mustChangePassword ? 1 : 0} FROM uzytkownik WHERE login = 'demo';\n`;
}

function spawnSyncText(file, args, input) {
  return execFileSync(file, args, { input, encoding: 'utf8' });
}

// Chromium with a home folder of its own in the temporary folder, removed when it closes: it keeps its
// certificate database ($HOME/.pki), caches and settings there, never in the user's. Its profile is the
// temporary one playwright makes for every launch (--user-data-dir, also removed at close).
async function launchBrowser() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quill-browser-'));
  const env = Object.assign({}, process.env, {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, '.local', 'share')
  });
  try {
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      env,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--disable-quic']
    });
    browser.on('disconnected', () => fs.rmSync(home, { recursive: true, force: true }));
    return browser;
  } catch (error) {
    fs.rmSync(home, { recursive: true, force: true });
    throw error;
  }
}

// One server and one browser for the tests of a file: started before the first, stopped after the last.
function serverAndBrowser(options) {
  const shared = {};
  before(async () => {
    shared.server = await startServer(options);
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.stop();
  });
  return shared;
}

// A refusal (4xx) or a busy server (503) that a test expects; each is counted, so an unexpected one fails it.
const FAILED_LOAD = /^Failed to load resource: the server responded with a status of (4\d\d|503)/;

// A page in a fresh context (no cookies, no session storage) that records what must never happen:
// script errors, console errors and policy violations. Chromium logs one console line for each failed
// load; `expectFailedLoads` counts those a test provokes on purpose.
async function openPage(browser, viewport, contextOptions = {}) {
  const context = await browser.newContext(Object.assign({ viewport, locale: 'pl-PL', timezoneId: 'Europe/Warsaw' }, contextOptions));
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error('CSP violation: ' + event.violatedDirective + ' ' + event.blockedURI);
    });
  });
  const page = await context.newPage();
  const problems = [];
  const failedLoads = [];
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    // Chromium asks for /favicon.ico on its own; the page names no icon, and the server has none.
    if (FAILED_LOAD.test(message.text()) && message.location().url.endsWith('/favicon.ico')) return;
    if (FAILED_LOAD.test(message.text())) failedLoads.push(message.text() + ' ' + message.location().url);
    else problems.push('console: ' + message.text());
  });
  page.viewportWidth = viewport.width;
  page.checkClean = (expectedFailedLoads = 0) => {
    assert.deepEqual(problems, []);
    assert.equal(failedLoads.length, expectedFailedLoads, failedLoads.join('\n'));
  };
  page.closeAll = () => context.close();
  return page;
}

// At the phone width: nothing scrolls sideways, and every visible button, menu link and field is at
// least 48 px high.
async function checkLayout(page) {
  if (page.viewportWidth !== PHONE.width) return;
  const found = await page.evaluate(() => {
    const wide = document.documentElement.scrollWidth > window.innerWidth;
    const small = [];
    for (const node of document.querySelectorAll('button, nav a, input:not([type=checkbox]), select, textarea, a.button')) {
      const box = node.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      if (box.height < 47.5) small.push(`${node.tagName} "${node.textContent.trim() || node.id}" ${box.height}px`);
    }
    return { wide, scrollWidth: document.documentElement.scrollWidth, small };
  });
  assert.equal(found.wide, false, 'the page scrolls sideways: ' + found.scrollWidth + ' px');
  assert.deepEqual(found.small, []);
}

async function heading(page) {
  return (await page.locator('#screen h1').textContent()).trim();
}
async function expectScreen(page, title) {
  const exact = new RegExp('^' + title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$');
  await page.locator('#screen h1', { hasText: exact }).waitFor();
  assert.equal(await heading(page), title);
  await checkLayout(page);
}

async function signIn(page, login, password = PASSWORD) {
  await expectScreen(page, 'Logowanie');
  await page.getByLabel('Login').fill(login);
  await page.getByLabel('Hasło', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Zaloguj' }).click();
}

// The JSON API as one account sees it, for the fixtures a test needs: signs in and answers a function
// (method, path, body) that gives `dane` or raises the answer's message.
async function apiAs(server, login) {
  const base = `http://127.0.0.1:${server.port}/api/v1`;
  const send = async (method, route, body, token) => {
    const headers = { Accept: 'application/json' };
    if (token) headers.Authorization = 'Bearer ' + token;
    if (body) headers['Content-Type'] = 'application/json';
    const answer = await (await fetch(base + route, { method, headers, body: body && JSON.stringify(body) })).json();
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.blad && answer.blad.komunikat}`);
    return answer.dane;
  };
  const { token } = await send('POST', '/logowanie', { login, haslo: PASSWORD });
  return (method, route, body) => send(method, route, body, token);
}

// yyyy-mm-dd of the day `offset` days from today, in local time.
function isoDay(offset = 0) {
  const day = new Date();
  day.setDate(day.getDate() + offset);
  return `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
}
// Monday and the following `length` - 1 days (5: to Friday) of the week `weeks` weeks after the first
// Monday at least a week away; four weekdays in a row always hold a working day, whatever the holidays.
function workWeek(weeks, length = 5) {
  const monday = 7 + (8 - new Date().getDay()) % 7 + 7 * weeks;
  return { od: isoDay(monday), do: isoDay(monday + length - 1) };
}

function totp(key, when) {
  const args = ['--totp', '--base32', key.replace(/\s+/g, '')];
  if (when) args.push('--now=' + when);
  return execFileSync('/usr/bin/oathtool', args, { encoding: 'utf8' }).trim();
}
// A six-digit code that none of the steps near now accepts.
function wrongCode(key) {
  const near = new Set(execFileSync('/usr/bin/oathtool',
    ['--totp', '--base32', '--now=2 minutes ago', '--window=8', key.replace(/\s+/g, '')], { encoding: 'utf8' })
    .split('\n').map((line) => line.trim()));
  return ['000000', '111111', '222222', '333333', '444444', '555555'].find((code) => !near.has(code));
}

module.exports = {
  PASSWORD, PHONE, DESKTOP, serverAndBrowser, addAccountSql, openPage, checkLayout, expectScreen, heading, signIn,
  apiAs, isoDay, workWeek, totp, wrongCode
};
