// Velmora: the portal's single-page client. No outside library and no build step; it runs under the API's
// content security policy, so it never uses inline script or style, never evaluates text, and puts text
// from the server into the page through textContent only.
'use strict';

(function () {
  // ---- constants --------------------------------------------------------------------------------------

  const API = 'api/v1'; // relative to the page, so the portal works under any URL prefix
  const REQUEST_TIMEOUT = 20000;
  const LOGOUT_TIMEOUT = 5000;
  const CHECK_DELAY = 350;
  // A sign-in the server is too busy for (429 or 503 with Retry-After) is sent again by itself this many
  // times, after the seconds the server asks for; a longer wait (a login's lock-out) is shown at once.
  const SIGN_IN_RETRIES = 5;
  const SIGN_IN_RETRY_LIMIT = 10;
  const TEXT_LIMIT = 500;
  const APP_TITLE = 'Velmora';
  const TOKEN_KEY = 'portal.token';
  const STATE_SUBMITTED = 1;
  const CODE_DIGITS = 6;
  const RECOVERY_DIGITS = 8;
  const TRUST_DAYS = 30;
  const CODE_ISSUER = 'ZEQ Software';
  const CODE_LABEL = 'Kod z aplikacji Google Authenticator';
  const QR_QUIET = 4;
  const ACCOUNT_SCREENS = ['konto', 'haslo', 'firma', 'wlacz-dwuetapowe', 'kody-zapasowe',
    'wylacz-dwuetapowe', 'zapomnij-zaufane'];
  const OWN_SCREENS = ['moje', 'nowy', 'wniosek', 'wycofaj', 'anuluj'];
  const DECIDE_SCREENS = ['akceptacja', 'decyzja'];
  const ID_SCREENS = ['wniosek', 'wycofaj', 'anuluj', 'decyzja'];

  const MSG_TIMEOUT = 'Serwer portalu nie odpowiada. Spróbuj ponownie za chwilę.';
  const MSG_OFFLINE = 'Brak połączenia z serwerem portalu. Sprawdź połączenie z siecią firmy i spróbuj ponownie.';
  const MSG_SESSION = 'Sesja wygasła - zaloguj się ponownie.';
  const MSG_BAD_ANSWER = 'Nieprawidłowa odpowiedź serwera.';
  const STATUS_MESSAGES = {
    400: 'Nieprawidłowe dane.',
    401: MSG_SESSION,
    403: 'Brak uprawnień do tej operacji.',
    404: 'Nie znaleziono.',
    409: 'Dane zmienił w międzyczasie ktoś inny.',
    429: 'Zbyt wiele nieudanych prób - logowanie jest chwilowo zablokowane.'
  };

  // ---- state ------------------------------------------------------------------------------------------

  const state = {
    token: readToken(),
    ja: null,
    firmy: null,
    rodzaje: null,
    mustChangePassword: false,
    balanceYear: new Date().getFullYear(),
    balance: null,
    requests: new Map(),
    approvals: new Map(),
    ticket: 0,
    flash: null
  };

  class ApiError extends Error {
    constructor(message, status, code, network, retryAfter) {
      super(message);
      this.status = status;
      this.code = code || '';
      this.handled = false;
      this.network = !!network;
      this.retryAfter = retryAfter; // seconds of the answer's Retry-After; undefined: none
    }
  }

  const $ = (id) => document.getElementById(id);

  // ---- elements ---------------------------------------------------------------------------------------

  // An element with attributes (true: present, false or null: absent; "on" holds event handlers) and
  // children (text becomes a text node, arrays are flattened, null is skipped).
  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attrs || {})) {
      if (name === 'on') {
        for (const [event, handler] of Object.entries(value)) node.addEventListener(event, handler);
      } else if (value === true) {
        node.setAttribute(name, '');
      } else if (value !== false && value !== null && value !== undefined) {
        node.setAttribute(name, String(value));
      }
    }
    append(node, children);
    return node;
  }
  function append(node, children) {
    for (const child of children) {
      if (child === null || child === undefined || child === false) continue;
      if (Array.isArray(child)) append(node, child);
      else node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }
  const para = (text, cls) => el('p', { class: cls }, text);
  const box = (...text) => el('div', { class: 'box' }, ...text);
  const problem = (...text) => el('div', { class: 'problem' }, ...text);
  function button(text, onClick, cls) {
    return el('button', { type: 'button', class: cls, on: { click: onClick } }, text);
  }
  function facts(pairs) {
    const list = el('dl', { class: 'facts stack' });
    for (const [label, value] of pairs) {
      if (value === null || value === undefined) continue;
      list.append(el('dt', null, label), el('dd', null, value));
    }
    return list;
  }

  let fieldCount = 0;
  // A labelled input (or another control: tag) with its hint and its error line; the error is read out
  // with the field.
  function field(label, attrs, hint, tag) {
    const id = 'pole-' + (++fieldCount);
    const input = el(tag || 'input', Object.assign({ id: id }, attrs));
    const error = el('div', { class: 'field-error', id: id + '-blad' });
    const hintNode = hint ? el('p', { class: 'hint', id: id + '-opis' }, hint) : null;
    input.setAttribute('aria-describedby', (hintNode ? hintNode.id + ' ' : '') + error.id);
    input.addEventListener('input', () => clearInvalid(result));
    const result = { wrap: el('div', { class: 'field' }, el('label', { for: id }, label), input, hintNode, error),
      input: input, error: error };
    return result;
  }
  function markInvalid(f, message) {
    f.input.setAttribute('aria-invalid', 'true');
    f.error.textContent = message;
    f.input.focus();
  }
  function clearInvalid(f) {
    f.input.removeAttribute('aria-invalid');
    f.error.textContent = '';
  }
  function passwordField(label, autocomplete, hint) {
    return field(label, { type: 'password', autocomplete: autocomplete }, hint);
  }

  // Disables the button and shows the waiting text; the result puts both back.
  function busy(btn, text) {
    const before = btn.textContent;
    btn.disabled = true;
    if (text) btn.textContent = text;
    return () => {
      btn.disabled = false;
      btn.textContent = before;
    };
  }

  // ---- texts and numbers ------------------------------------------------------------------------------

  function plural(value, one, few, many, fraction) {
    const n = Math.round(Number(value) * 100) / 100;
    if (!Number.isFinite(n)) return many;
    if (!Number.isInteger(n)) return fraction;
    const abs = Math.abs(n);
    if (abs === 1) return one;
    const last = abs % 10;
    const lastTwo = abs % 100;
    if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) return few;
    return many;
  }
  const dayWord = (n) => plural(n, 'dzień', 'dni', 'dni', 'dnia');
  const workDayWord = (n) => plural(n, 'dzień roboczy', 'dni robocze', 'dni roboczych', 'dnia roboczego');
  const requestWord = (n) => plural(n, 'wniosek', 'wnioski', 'wniosków', 'wniosku');

  function formatNumber(value) {
    if (value === null || value === undefined || value === '') return '–';
    const n = Number(value);
    if (typeof value === 'boolean' || !Number.isFinite(n)) return '–';
    return n.toLocaleString(undefined, { maximumFractionDigits: 2 });
  }

  // A real calendar day from its parts, or null.
  function makeDate(y, m, d, hh, mm, ss) {
    const date = new Date(y, m - 1, d, hh || 0, mm || 0, ss || 0);
    if (date.getFullYear() !== y || date.getMonth() !== m - 1 || date.getDate() !== d) return null;
    return date;
  }
  function parseDate(text) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text || ''));
    return m ? makeDate(+m[1], +m[2], +m[3]) : null;
  }
  function formatDate(text) {
    if (text === null || text === undefined || text === '') return '';
    const date = parseDate(text);
    return date ? date.toLocaleDateString() : String(text);
  }
  function formatDateTime(text) {
    if (text === null || text === undefined || text === '') return '';
    const m = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?$/.exec(String(text));
    const date = m && makeDate(+m[1], +m[2], +m[3], +m[4], +m[5], m[6] ? +m[6] : 0);
    if (!date || +m[4] > 23 || +m[5] > 59) return String(text);
    return date.toLocaleDateString() + ' ' + date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  }
  function formatPeriod(from, to) {
    if (!to || to === from) return formatDate(from);
    return formatDate(from) + ' – ' + formatDate(to);
  }
  // The server's number of days when it is a positive whole number, else the default.
  function trustDays(value) {
    return Number.isInteger(value) && value > 0 ? value : TRUST_DAYS;
  }

  // ---- messages ---------------------------------------------------------------------------------------

  let showTimer = 0;
  let hideTimer = 0;
  function clearMessages() {
    clearTimeout(showTimer);
    clearTimeout(hideTimer);
    $('notice').textContent = '';
    $('notice').className = 'message';
    $('alert').textContent = '';
  }
  function notify(text, kind) {
    clearMessages();
    // The pause lets screen readers notice a text that repeats the last one.
    showTimer = setTimeout(() => {
      if (kind === 'error') {
        $('alert').textContent = text;
        return;
      }
      $('notice').className = kind === 'info' ? 'message info' : 'message';
      $('notice').textContent = text;
      hideTimer = setTimeout(() => { $('notice').textContent = ''; }, 8000);
    }, 40);
  }
  function showError(error) {
    if (error && error.handled) return;
    notify((error && error.message) || 'Wystąpił błąd.', 'error');
  }
  function hold(text, kind) {
    state.flash = { text: text, kind: kind || 'ok' };
  }
  // No answer, or one the server could not give: worth another try with the same data.
  function retryable(error) {
    return error.network || error.status === 0 || error.status >= 500 || error.code === 'odpowiedz';
  }

  // ---- screens ----------------------------------------------------------------------------------------

  // Draws a new screen and answers its number; an answer that arrives for an older number is dropped.
  function render(title, content, options) {
    options = options || {};
    const number = ++state.ticket;
    clearMessages();
    const screen = $('screen');
    screen.textContent = '';
    const heading = el('h1', { tabindex: '-1' }, title);
    screen.append(heading);
    append(screen, [content]);
    if (options.busy) screen.setAttribute('aria-busy', 'true');
    else screen.removeAttribute('aria-busy');
    document.title = title + ' - ' + APP_TITLE;
    updateChrome();
    window.scrollTo(0, 0);
    (options.focus || heading).focus();
    if (!options.loading && state.flash) {
      const flash = state.flash;
      state.flash = null;
      notify(flash.text, flash.kind);
    }
    return number;
  }
  const current = (number) => number === state.ticket;
  function loading(title) {
    return render(title, para('Wczytywanie…', 'loading'), { loading: true, busy: true });
  }
  // A load that failed: its message as an alert, another try and, where there is one, the way back.
  function failedLoad(title, error, retry, back) {
    render(title, el('div', { class: 'actions' },
      button('Spróbuj ponownie', retry, 'primary'),
      back ? button('Wróć', back) : null));
    showError(error);
  }
  // A loading screen, then one GET: answers the data with the screen's number, or nothing when the user
  // moved on, the client handled the error or the failed load is shown (another try, and the way back).
  async function loadScreen(title, path, retry, back) {
    const number = loading(title);
    try {
      const data = await call('GET', path);
      return current(number) ? { data: data, number: number } : null;
    } catch (error) {
      if (current(number) && !error.handled) failedLoad(title, error, retry, back);
      return null;
    }
  }
  function failedPart(container, error, retry) {
    container.textContent = '';
    container.append(el('div', { class: 'card' },
      para(error.message || 'Wystąpił błąd.'),
      el('div', { class: 'actions' }, button('Spróbuj ponownie', retry))));
  }

  // ---- API client -------------------------------------------------------------------------------------

  // One API request. Options: login (no bearer, no session handling), password (a 401 without a session
  // code is a wrong password), quiet (no session handling), timeout.
  async function call(method, path, body, options) {
    options = options || {};
    const headers = { Accept: 'application/json' };
    if (state.token && !options.login) headers.Authorization = 'Bearer ' + state.token;
    const init = { method: method, headers: headers, cache: 'no-store', credentials: 'same-origin' };
    if (body !== undefined && body !== null) {
      headers['Content-Type'] = 'application/json; charset=utf-8';
      init.body = JSON.stringify(body);
    }
    const controller = new AbortController();
    init.signal = controller.signal;
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, options.timeout || REQUEST_TIMEOUT);
    let response;
    let payload;
    try {
      response = await fetch(API + path, init);
      const text = await response.text();
      try {
        payload = JSON.parse(text);
      } catch (ignored) {
        payload = undefined;
      }
    } catch (ignored) {
      throw new ApiError(timedOut ? MSG_TIMEOUT : MSG_OFFLINE, 0, 'siec', true);
    } finally {
      clearTimeout(timer);
    }
    const status = response.status;
    const retryHeader = (response.headers.get('Retry-After') || '').trim();
    const retryAfter = /^\d+$/.test(retryHeader) ? Number(retryHeader) : undefined;
    if (!payload || typeof payload !== 'object' || Array.isArray(payload) || typeof payload.ok !== 'boolean') {
      throw new ApiError('Nieprawidłowa odpowiedź serwera (kod ' + status + ').', status, 'odpowiedz', false,
        retryAfter);
    }
    if (payload.ok && status >= 200 && status < 300) return payload.dane === undefined ? null : payload.dane;
    const failure = payload.blad && typeof payload.blad === 'object' ? payload.blad : {};
    const message = typeof failure.komunikat === 'string' && failure.komunikat ? failure.komunikat
      : (STATUS_MESSAGES[status] || 'Błąd serwera (kod ' + status + '). Spróbuj ponownie za chwilę.');
    const error = new ApiError(message, status, typeof failure.kod === 'string' ? failure.kod : '', false,
      retryAfter);
    if (!options.login && !options.quiet) {
      if (status === 401 && (!options.password || /sesj|token|autoryz/i.test(error.code))) {
        if (state.token) {
          error.handled = true;
          loseSession(message);
        }
      } else if (status === 403 && error.code === 'zmiana_hasla') {
        error.handled = true;
        if (!state.mustChangePassword) {
          state.mustChangePassword = true;
          route();
        }
      }
    }
    throw error;
  }

  // ---- rights, header and menu ------------------------------------------------------------------------

  const rights = () => (state.ja && state.ja.prawa) || {};
  const ownRequests = () => !!(rights().wlasne || rights().skladanie);
  const deciding = () => !!(rights().akceptacja || rights().wszystkie);
  function homeAddress() {
    if (ownRequests()) return '#/moje';
    if (deciding()) return '#/akceptacja';
    return '#/konto';
  }

  function updateChrome() {
    const ja = state.ja;
    const withMenu = !!(state.token && ja && !state.mustChangePassword);
    $('nav').hidden = !withMenu;
    $('logout').hidden = !state.token;
    const names = [];
    if (state.token && ja) {
      if (ja.uzytkownik && ja.uzytkownik.nazwa) names.push(ja.uzytkownik.nazwa);
      if (ja.firma && ja.firma.nazwa) names.push(ja.firma.nazwa);
    }
    $('where').textContent = names.join(' · ');
    if (!withMenu) return;
    $('nav-moje').hidden = !ownRequests();
    $('nav-akceptacja').hidden = !deciding();
    const count = Number(ja.doAkceptacji) || 0;
    const urgent = Number(ja.pilne) || 0;
    const counter = $('nav-count');
    counter.hidden = count <= 0;
    counter.textContent = count > 0 ? String(count) : '';
    counter.classList.toggle('urgent', urgent > 0);
    let label = 'Do akceptacji';
    if (count > 0) label += ': ' + count + (urgent > 0 ? ', w tym pilne: ' + urgent : '');
    $('nav-akceptacja').setAttribute('aria-label', label);
    const name = currentRoute().name;
    const section = OWN_SCREENS.includes(name) ? 'moje' : DECIDE_SCREENS.includes(name) ? 'akceptacja'
      : ACCOUNT_SCREENS.includes(name) ? 'konto' : '';
    for (const item of ['moje', 'akceptacja', 'konto']) {
      if (item === section) $('nav-' + item).setAttribute('aria-current', 'page');
      else $('nav-' + item).removeAttribute('aria-current');
    }
  }

  // GET /ja again after the lists changed; keeps the counters as they are on any error.
  async function refreshMe() {
    const token = state.token;
    try {
      const ja = await call('GET', '/ja', null, { quiet: true });
      if (state.token === token && ja) {
        state.ja = ja;
        updateChrome();
      }
    } catch (ignored) {
      // the counters stay as they were
    }
  }

  // ---- navigation -------------------------------------------------------------------------------------

  function currentRoute() {
    const hash = location.hash;
    if (!hash.startsWith('#/')) return { name: '', id: 0 };
    const parts = hash.slice(2).split('/');
    const id = /^\d+$/.test(parts[1] || '') ? parseInt(parts[1], 10) : 0;
    return { name: parts[0] || '', id: id };
  }
  function go(hash, replace) {
    if (replace) history.replaceState(history.state, '', hash);
    else if (location.hash !== hash) history.pushState({ portal: true, from: location.hash }, '', hash);
    route();
  }
  function goBack(fallback) {
    if (history.state && history.state.portal) history.back();
    else go(fallback, true);
  }
  // Back to a list: a step back when the list is the entry before this one, else the list in its place,
  // so that a finished form never stays in the history ahead of the list.
  function returnTo(hash) {
    if (history.state && history.state.portal && history.state.from === hash) history.back();
    else go(hash, true);
  }

  // The leave screens, by route name; their section below adds them here.
  const leaveScreens = {};
  function drawLeaveScreen(name, id) {
    return leaveScreens[name](id);
  }

  function route() {
    if (!state.token) return loginScreen();
    if (state.mustChangePassword) return passwordScreen(true);
    if (!state.ja) return resume();
    const { name, id } = currentRoute();
    if (ID_SCREENS.includes(name) && id <= 0) return go(homeAddress(), true);
    if (OWN_SCREENS.includes(name)) return drawLeaveScreen(name, id);
    if (DECIDE_SCREENS.includes(name) && deciding()) return drawLeaveScreen(name, id);
    switch (name) {
      case 'konto': return accountScreen();
      case 'haslo': return passwordScreen(false);
      case 'wlacz-dwuetapowe': return enableScreen();
      case 'kody-zapasowe': return newCodesScreen();
      case 'wylacz-dwuetapowe': return disableScreen();
      case 'zapomnij-zaufane': return forgetScreen();
      case 'firma': return companyScreen(false);
      default: return go(homeAddress(), true);
    }
  }

  // ---- session ----------------------------------------------------------------------------------------

  function readToken() {
    try {
      return sessionStorage.getItem(TOKEN_KEY) || '';
    } catch (ignored) {
      return '';
    }
  }
  function startSession(token) {
    state.token = token || '';
    try {
      if (state.token) sessionStorage.setItem(TOKEN_KEY, state.token);
      else sessionStorage.removeItem(TOKEN_KEY);
    } catch (ignored) {
      // without session storage the token lives until the page is reloaded
    }
    state.ja = null;
    state.firmy = null;
    state.rodzaje = null;
    state.balance = null;
    state.mustChangePassword = false;
    state.requests = new Map();
    state.approvals = new Map();
  }
  function loseSession(message) {
    startSession('');
    hold(message || MSG_SESSION, 'error');
    loginScreen();
  }
  // After a reload or a forced password change: the profile first, then the screen of the address.
  async function resume() {
    const number = loading(APP_TITLE);
    try {
      const ja = await call('GET', '/ja');
      if (!current(number)) return;
      state.ja = ja;
      route();
    } catch (error) {
      if (!current(number) || error.handled) return;
      if (retryable(error)) failedLoad(APP_TITLE, error, resume);
      else companyScreen(true);
    }
  }
  // What a sign-in answer with a token leads to: a forced password change, or the portal.
  function enterPortal(data) {
    if (data.zmianaHasla === true) state.mustChangePassword = true;
    else if (data.ja && typeof data.ja === 'object') state.ja = data.ja;
    route();
  }

  // ---- sign-in ----------------------------------------------------------------------------------------

  function loginScreen() {
    const login = field('Login', { type: 'text', autocomplete: 'username', autocapitalize: 'none',
      autocorrect: 'off', spellcheck: 'false' });
    const password = passwordField('Hasło', 'current-password');
    const submit = el('button', { type: 'submit', class: 'primary' }, 'Zaloguj');
    const form = el('form', { novalidate: true }, para('Zaloguj się loginem i hasłem użytkownika programu.'),
      login.wrap, password.wrap, el('div', { class: 'actions' }, submit));
    const number = render('Logowanie', form);
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      clearInvalid(login);
      clearInvalid(password);
      const name = login.input.value.trim();
      if (!name) return markInvalid(login, 'Podaj login.');
      if (!password.input.value) return markInvalid(password, 'Podaj hasło.');
      const restore = busy(submit, 'Logowanie…');
      try {
        const data = await signInCall({ login: name, haslo: password.input.value }, number);
        if (!current(number)) return;
        if (!data || (!data.token && !data.bilet)) throw new ApiError(MSG_BAD_ANSWER, 200, 'odpowiedz');
        if (data.bilet) return secondStep(data);
        startSession(data.token);
        enterPortal(data);
      } catch (error) {
        if (!current(number)) return;
        restore();
        password.input.value = '';
        password.input.focus();
        showError(error);
      }
    });
  }

  // POST /logowanie, sent again while the server answers that it is busy and asks for a short wait.
  async function signInCall(body, number) {
    for (let retries = 0; ; retries++) {
      try {
        return await call('POST', '/logowanie', body, { login: true });
      } catch (error) {
        const wait = error.retryAfter;
        const busyServer = (error.status === 429 || error.status === 503) && wait <= SIGN_IN_RETRY_LIMIT;
        if (!busyServer || retries >= SIGN_IN_RETRIES || !current(number)) throw error;
        const seconds = Math.max(wait, 1);
        notify('Serwer jest zajęty - ponawiam logowanie za ' + seconds + ' s…', 'info');
        await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
        if (!current(number)) throw error;
        clearMessages();
      }
    }
  }

  function secondStep(data) {
    if (data.drugiKrok === 'wlaczenie' && data.wlaczenie) setupScreen(data, false);
    else codeScreen(data);
  }

  // The code field; `check` answers the digits, or marks the field and answers null.
  function codeField(hint, setup) {
    const f = field(CODE_LABEL, { type: 'text', inputmode: 'numeric', autocomplete: 'one-time-code',
      autocapitalize: 'none', autocorrect: 'off', spellcheck: 'false', maxlength: '11', class: 'code-input' }, hint);
    f.check = () => {
      clearInvalid(f);
      const code = f.input.value.replace(/[\s-]/g, '');
      let message = '';
      if (!code) message = 'Wpisz kod z aplikacji Google Authenticator.';
      else if (!/^\d+$/.test(code)) message = 'Kod składa się tylko z cyfr.';
      else if (setup && code.length !== CODE_DIGITS) message = 'Wpisz 6 cyfr kodu, który pokazuje aplikacja po dodaniu konta.';
      else if (!setup && code.length !== CODE_DIGITS && code.length !== RECOVERY_DIGITS) {
        message = 'Wpisz 6 cyfr kodu z aplikacji (kod zapasowy ma 8 cyfr).';
      }
      if (message) {
        markInvalid(f, message);
        return null;
      }
      return code;
    };
    f.reject = (message) => {
      f.input.value = '';
      markInvalid(f, message);
    };
    return f;
  }
  function trustBox(days) {
    const id = 'pole-' + (++fieldCount);
    const input = el('input', { type: 'checkbox', id: id, checked: true, 'aria-describedby': id + '-opis' });
    const wrap = el('div', { class: 'field' },
      el('label', { class: 'check', for: id }, input,
        el('span', null, 'W tej przeglądarce kod nie będzie potrzebny przez ' + days + ' ' + dayWord(days))),
      el('p', { class: 'hint', id: id + '-opis' },
        'Odznacz na komputerze, z którego korzystają też inne osoby - wtedy kod z aplikacji będzie potrzebny przy każdym logowaniu.'));
    return { wrap: wrap, input: input };
  }
  function timeNote(minutes, fromAccount) {
    if (!(Number(minutes) > 0)) return null;
    return para('Na wpisanie kodu jest ' + minutes + ' min - potem trzeba ' +
      (fromAccount ? 'zacząć włączanie od nowa.' : 'zalogować się ponownie.'), 'note');
  }
  const issuerOf = (data) => (data && typeof data.wystawca === 'string' && data.wystawca) || CODE_ISSUER;

  // Sends a code of the sign-in's second step and deals with the answer.
  async function sendLoginCode(path, data, code, trust, submit, number) {
    const restore = busy(submit, 'Sprawdzanie…');
    try {
      const answer = await call('POST', path, { bilet: data.bilet, kod: code.value, zaufaj: trust }, { login: true });
      if (!current(number)) return;
      if (!answer || !answer.token) throw new ApiError(MSG_BAD_ANSWER, 200, 'odpowiedz');
      if (Array.isArray(answer.kodyZapasowe) && answer.kodyZapasowe.length > 0) {
        startSession(answer.token);
        return backupCodesScreen(answer.kodyZapasowe, 'Logowanie dwuetapowe jest włączone.', answer.zaufanieDo,
          () => enterPortal(answer));
      }
      hold('Zalogowano.' + (answer.zaufanieDo ? ' ' + trustNote(answer.zaufanieDo) : ''), 'ok');
      startSession(answer.token);
      enterPortal(answer);
    } catch (error) {
      if (!current(number)) return;
      restore();
      if (error.code === 'kod' || error.code === 'dane') return code.field.reject(error.message);
      if (retryable(error)) return showError(error);
      hold(error.message || 'Zaloguj się ponownie.', 'error');
      loginScreen();
    }
  }
  const trustNote = (until) => 'W tej przeglądarce kod nie będzie potrzebny do ' + formatDateTime(until) + '.';

  function codeScreen(data) {
    const issuer = issuerOf(data);
    const code = codeField('Bez telefonu jest możliwość wpisania jednego z kodów zapasowych (8 cyfr) - każdy działa tylko raz.', false);
    const trust = trustBox(trustDays(data.zaufanieDni));
    const submit = el('button', { type: 'submit', class: 'primary' }, 'Dalej');
    const form = el('form', { novalidate: true },
      para('Otwórz aplikację Google Authenticator w telefonie i wpisz kod widoczny przy koncie „' + issuer +
        '”. Kod zmienia się co 30 sekund.'),
      code.wrap, trust.wrap, timeNote(data.minuty, false),
      el('div', { class: 'actions' }, submit, button('Anuluj', () => loginScreen())));
    const number = render('Logowanie dwuetapowe', form, { focus: code.input });
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const digits = code.check();
      if (digits === null) return;
      sendLoginCode('/logowanie/kod', data, { value: digits, field: code }, trust.input.checked, submit, number);
    });
  }

  // The SVG path of a QR matrix: one closed rectangle per run of dark modules; empty for a matrix that
  // is not square, has fewer than 21 rows or holds anything but "0" and "1".
  function qrPath(rows, quiet) {
    if (!Array.isArray(rows) || rows.length < 21) return '';
    const size = rows.length;
    if (!rows.every((row) => typeof row === 'string' && row.length === size && /^[01]*$/.test(row))) return '';
    let path = '';
    rows.forEach((row, y) => {
      let x = 0;
      while (x < size) {
        if (row[x] !== '1') {
          x++;
          continue;
        }
        let e = x;
        while (e < size && row[e] === '1') e++;
        const run = e - x;
        path += 'M' + (x + quiet) + ' ' + (y + quiet) + 'h' + run + 'v1h-' + run + 'z';
        x = e;
      }
    });
    return path;
  }
  function qrDrawing(rows, issuer) {
    const path = qrPath(rows, QR_QUIET);
    if (!path) return null;
    const total = rows.length + 2 * QR_QUIET;
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 ' + total + ' ' + total);
    svg.setAttribute('class', 'qr');
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', 'Kod QR do dodania konta „' + issuer + '” w aplikacji Google Authenticator');
    svg.setAttribute('shape-rendering', 'crispEdges');
    const square = document.createElementNS(ns, 'rect');
    square.setAttribute('width', String(total));
    square.setAttribute('height', String(total));
    square.setAttribute('fill', '#ffffff');
    const modules = document.createElementNS(ns, 'path');
    modules.setAttribute('d', path);
    modules.setAttribute('fill', '#000000');
    svg.append(square, modules);
    return svg;
  }

  // Enabling two-factor sign-in: for a sign-in the administrator requires to enable it, or from the account.
  function setupScreen(data, fromAccount) {
    const setup = data.wlaczenie || {};
    const issuer = (typeof setup.wystawca === 'string' && setup.wystawca) || issuerOf(data);
    const days = trustDays(data.zaufanieDni);
    const code = codeField('6 cyfr - kod zmienia się co 30 sekund.', true);
    const trust = trustBox(days);
    const submit = el('button', { type: 'submit', class: 'primary' }, fromAccount ? 'Włącz' : 'Włącz i zaloguj');
    const cancel = button('Anuluj', () => (fromAccount ? goBack('#/konto') : loginScreen()));
    const drawing = qrDrawing(setup.qr && setup.qr.wiersze, issuer);
    const address = typeof setup.adres === 'string' ? setup.adres : '';
    const form = el('form', { novalidate: true },
      box((fromAccount
        ? 'Po włączeniu przy logowaniu - w portalu i w programie - po haśle potrzebny będzie kod z aplikacji Google Authenticator w telefonie.'
        : 'Administrator programu wymaga logowania dwuetapowego dla tego konta: po haśle potrzebny będzie kod z aplikacji Google Authenticator w telefonie.') +
        ' Zaufana przeglądarka pyta o kod raz na ' + days + ' dni.'),
      el('ol', { class: 'steps' },
        el('li', null, 'Zainstaluj w telefonie aplikację Google Authenticator (Google Play albo App Store).'),
        el('li', null, 'W aplikacji dotknij „+”, wybierz „Zeskanuj kod QR” i skieruj aparat na kod poniżej.'),
        el('li', null, 'Wpisz 6 cyfr kodu, który aplikacja pokaże przy koncie „' + issuer + '”.')),
      el('div', { class: 'qr-wrap' },
        drawing || para('Nie udało się pokazać kodu QR - dodaj konto, wpisując klucz.', 'problem')),
      /^otpauth:\/\//i.test(address)
        ? el('div', { class: 'actions' }, el('a', { class: 'button', href: address }, 'Dodaj konto w aplikacji na tym telefonie'))
        : null,
      el('div', { class: 'card' },
        el('h2', null, 'Bez skanowania kodu'),
        para('Jest możliwość wpisania klucza ręcznie: w aplikacji wybierz „Wpisz klucz konfiguracji”, rodzaj klucza „Na podstawie czasu”.'),
        facts([['Konto', setup.konto || ''], ['Klucz', el('span', { class: 'secret' }, setup.klucz || '')]])),
      code.wrap, trust.wrap, timeNote(data.minuty, fromAccount),
      el('div', { class: 'actions' }, submit, cancel));
    const number = render('Włączenie logowania dwuetapowego', form);
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const digits = code.check();
      if (digits === null) return;
      if (!fromAccount) {
        return sendLoginCode('/logowanie/wlaczenie', data, { value: digits, field: code }, trust.input.checked,
          submit, number);
      }
      const restore = busy(submit, 'Sprawdzanie…');
      try {
        const answer = await call('POST', '/logowanie/dwuetapowe-potwierdz',
          { bilet: data.bilet, kod: digits, zaufaj: trust.input.checked });
        if (!current(number)) return;
        backupCodesScreen((answer && answer.kodyZapasowe) || [], 'Logowanie dwuetapowe jest włączone.',
          answer && answer.zaufanieDo, () => go('#/konto', true));
      } catch (error) {
        if (!current(number)) return;
        restore();
        accountError(error, { code: code });
      }
    });
  }

  function backupCodesScreen(codes, lead, trustUntil, onNext) {
    const list = el('ol', { class: 'codes' }, codes.map((c) => el('li', null, String(c))));
    const copy = () => {
      const text = codes.join('\n');
      const select = () => {
        window.getSelection().selectAllChildren(list);
        notify('Kody są zaznaczone - skopiuj je (Ctrl+C albo menu telefonu).', 'info');
      };
      if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).then(() => notify('Skopiowano kody zapasowe.', 'ok'), select);
      } else {
        select();
      }
    };
    render('Kody zapasowe', [
      box(lead + ' Zapisz kody zapasowe i schowaj je w bezpiecznym miejscu - są pokazywane tylko teraz.'),
      para('Każdy kod działa jeden raz. Jest możliwość wpisania go zamiast kodu z aplikacji, gdy nie ma przy sobie telefonu (zgubiony, wymieniony). Konto w aplikacji Google Authenticator jest wspólne dla portalu i programu.'),
      list,
      trustUntil ? para(trustNote(trustUntil), 'note') : null,
      el('div', { class: 'actions' },
        button('Kopiuj kody', copy), button('Drukuj', () => window.print()), button('Dalej', onNext, 'primary'))
    ]);
  }

  // ---- password change --------------------------------------------------------------------------------

  function passwordScreen(forced) {
    const old = passwordField('Obecne hasło', 'current-password');
    const fresh = passwordField('Nowe hasło', 'new-password',
      'Wymagania dotyczące hasła są takie same jak w programie - sprawdza je serwer.');
    const again = passwordField('Powtórz nowe hasło', 'new-password');
    const submit = el('button', { type: 'submit', class: 'primary' }, 'Zmień hasło');
    const form = el('form', { novalidate: true },
      forced ? box('Przed dalszą pracą zmień hasło - wymaga tego administrator programu.') : null,
      old.wrap, fresh.wrap, again.wrap,
      el('div', { class: 'actions' }, submit,
        forced ? button('Wyloguj', logout) : button('Wróć', () => goBack('#/konto'))));
    const number = render('Zmiana hasła', form);
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      [old, fresh, again].forEach(clearInvalid);
      if (!old.input.value) return markInvalid(old, 'Podaj obecne hasło.');
      if (!fresh.input.value) return markInvalid(fresh, 'Podaj nowe hasło.');
      if (fresh.input.value !== again.input.value) return markInvalid(again, 'Nowe hasło i jego powtórzenie różnią się.');
      if (fresh.input.value === old.input.value) return markInvalid(fresh, 'Nowe hasło musi się różnić od obecnego.');
      const restore = busy(submit);
      try {
        await call('POST', '/haslo', { stare: old.input.value, nowe: fresh.input.value }, { password: true });
        if (!current(number)) return;
        state.mustChangePassword = false;
        hold('Hasło zostało zmienione.', 'ok');
        if (forced) {
          state.ja = null;
          route();
        } else {
          goBack('#/konto');
        }
      } catch (error) {
        if (!current(number) || error.handled) return;
        restore();
        [old, fresh, again].forEach((f) => { f.input.value = ''; });
        showError(error);
        old.input.focus();
      }
    });
  }

  // ---- company choice ---------------------------------------------------------------------------------

  async function companyScreen(auto) {
    if (!state.firmy || auto) {
      const loaded = await loadScreen('Wybór firmy', '/firmy', () => companyScreen(auto),
        state.ja ? () => goBack('#/konto') : null);
      if (!loaded) return;
      state.firmy = Array.isArray(loaded.data) ? loaded.data : [];
      if (auto && state.firmy.length === 1) return chooseCompany(state.firmy[0], null, loaded.number);
    }
    drawCompanies();
  }
  function drawCompanies() {
    const list = state.firmy || [];
    let number = 0;
    const buttons = list.map((company) => {
      const b = el('button', { type: 'button', class: 'choice' },
        el('span', null, company.nazwa || ''),
        company.nip ? el('span', { class: 'nip' }, 'NIP ' + company.nip) : null);
      b.addEventListener('click', () => chooseCompany(company, b, number));
      return b;
    });
    number = render('Wybór firmy', [
      list.length
        ? para('Wybierz firmę, w której chcesz pracować.')
        : problem('Konto nie ma dostępu do żadnej firmy w portalu. Skontaktuj się z administratorem programu, aby nadał dostęp.'),
      el('div', { class: 'column' }, buttons),
      el('div', { class: 'actions' },
        state.ja ? button('Wróć', () => goBack('#/konto')) : button('Wyloguj', logout))
    ]);
  }
  async function chooseCompany(company, btn, number) {
    const restore = btn ? busy(btn) : null;
    try {
      const ja = await call('POST', '/firma', { id: company.id });
      if (!current(number)) return;
      const first = !state.ja;
      state.rodzaje = null;
      state.balance = null;
      state.requests = new Map();
      state.approvals = new Map();
      state.ja = ja;
      // The first choice after sign-in keeps the address the user came with (a link to a decision).
      if (first) route();
      else go(homeAddress(), true);
    } catch (error) {
      if (!current(number) || error.handled) return;
      if (restore) restore();
      else drawCompanies();
      showError(error);
    }
  }

  // ---- logout -----------------------------------------------------------------------------------------

  async function logout() {
    const header = $('logout');
    header.disabled = true;
    try {
      await call('POST', '/wylogowanie', null, { quiet: true, timeout: LOGOUT_TIMEOUT });
    } catch (ignored) {
      // the session ends here whatever the server says
    }
    header.disabled = false;
    startSession('');
    history.replaceState(null, '', location.pathname + location.search);
    hold('Wylogowano.', 'ok');
    loginScreen();
  }

  // ---- account ----------------------------------------------------------------------------------------

  function accountScreen() {
    const ja = state.ja || {};
    const changeCompany = button('Zmień firmę', () => go('#/firma'));
    changeCompany.hidden = true;
    const twoFactor = el('section', { 'aria-labelledby': 'dwuetapowe' });
    const number = render('Konto', [
      el('div', { class: 'card' }, facts([
        ['Użytkownik', (ja.uzytkownik && ja.uzytkownik.nazwa) || ''],
        ['Login', ja.uzytkownik && ja.uzytkownik.login ? ja.uzytkownik.login : null],
        ['Firma', (ja.firma && ja.firma.nazwa) || ''],
        ['Pracownik', ja.osoba && ja.osoba.nazwa ? ja.osoba.nazwa : 'konto bez powiązania z pracownikiem']
      ])),
      !ownRequests() && !deciding()
        ? problem('Nie masz uprawnień do wniosków urlopowych w tej firmie. Skontaktuj się z mervish.')
        : null,
      el('div', { class: 'column' }, button('Zmień hasło', () => go('#/haslo')), changeCompany, button('Wyloguj', logout)),
      twoFactor
    ]);
    if (state.firmy) changeCompany.hidden = state.firmy.length <= 1;
    else {
      call('GET', '/firmy', null, { quiet: true }).then((list) => {
        if (!Array.isArray(list)) return;
        state.firmy = list;
        if (current(number)) changeCompany.hidden = list.length <= 1;
      }, () => {});
    }
    loadTwoFactor(twoFactor, number);
  }

  async function loadTwoFactor(section, number) {
    section.textContent = '';
    section.append(el('h2', { id: 'dwuetapowe' }, 'Logowanie dwuetapowe'), para('Wczytywanie…', 'loading'));
    let s;
    try {
      s = (await call('GET', '/logowanie/dwuetapowe')) || {};
    } catch (error) {
      if (!current(number) || error.handled) return;
      const part = el('div');
      section.lastChild.replaceWith(part);
      return failedPart(part, error, () => loadTwoFactor(section, number));
    }
    if (!current(number)) return;
    const days = trustDays(s.zaufanieDni);
    const on = s.wlaczone === true;
    const rows = [['Stan', on ? 'włączone' + (s.wlaczoneOd ? ' od ' + formatDate(String(s.wlaczoneOd).slice(0, 10)) : '')
      : 'wyłączone']];
    if (on) {
      rows.push(['Kody zapasowe', 'pozostało ' + formatNumber(s.kodyZapasowePozostalo)]);
      rows.push(['Zaufane przeglądarki i urządzenia', formatNumber(s.zaufane)]);
      rows.push(['Ta przeglądarka', s.taPrzegladarka ? 'zaufana - kod nie jest potrzebny przy logowaniu'
        : 'przy logowaniu potrzebny kod z aplikacji']);
    }
    const actions = el('div', { class: 'column' });
    if (!on) actions.append(button('Włącz logowanie dwuetapowe', () => go('#/wlacz-dwuetapowe')));
    else {
      actions.append(button('Nowe kody zapasowe', () => go('#/kody-zapasowe')));
      if (s.mozeWylaczyc) actions.append(button('Wyłącz logowanie dwuetapowe', () => go('#/wylacz-dwuetapowe')));
      if (Number(s.zaufane) > 0 || s.taPrzegladarka) {
        actions.append(button('Zapomnij zaufane przeglądarki i urządzenia', () => go('#/zapomnij-zaufane')));
      }
    }
    section.lastChild.replaceWith(el('div', null,
      el('div', { class: 'card' }, facts(rows)),
      s.wymagane ? box('Logowanie dwuetapowe jest wymagane przez administratora programu.') : null,
      s.blokadaDo ? problem('Po błędnych kodach logowanie dwuetapowe jest zablokowane do ' + formatDateTime(s.blokadaDo) + '.') : null,
      on ? null : para('Po włączeniu przy logowaniu - w portalu i w programie - po haśle potrzebny będzie kod z aplikacji Google Authenticator w telefonie. Zaufana przeglądarka pyta o kod raz na ' + days + ' dni.', 'note'),
      actions,
      on && !s.mozeWylaczyc ? para('Administrator programu wymaga logowania dwuetapowego - nie ma możliwości wyłączenia go w portalu.', 'hint') : null));
  }

  // Errors of the account's two-factor operations.
  function accountError(error, fields) {
    if (error.handled) return;
    if (error.code === 'haslo' && fields.password) return fields.password.reject(error.message);
    if ((error.code === 'kod' || error.code === 'dane') && fields.code) return fields.code.reject(error.message);
    if (retryable(error) || ['kod', 'dane', 'haslo'].includes(error.code)) return showError(error);
    hold(error.message || 'Spróbuj ponownie.', 'error');
    goBack('#/konto');
  }
  function withReject(f) {
    f.reject = (message) => {
      f.input.value = '';
      markInvalid(f, message);
    };
    return f;
  }
  // One account screen: its texts and fields, the operation's button and "Wróć".
  function accountForm(title, content, submitText, run) {
    const submit = el('button', { type: 'submit', class: 'primary' }, submitText);
    const form = el('form', { novalidate: true }, content,
      el('div', { class: 'actions' }, submit, button('Wróć', () => goBack('#/konto'))));
    const number = render(title, form);
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const restore = busy(submit);
      try {
        const stop = await run(number);
        if (stop === false) restore();
      } catch (error) {
        if (!current(number)) return;
        restore();
        run.onError(error);
      }
    });
    return number;
  }

  function enableScreen() {
    const password = withReject(passwordField('Hasło', 'current-password',
      'Potwierdź, że to Twoje konto - podaj hasło logowania.'));
    const run = async (number) => {
      clearInvalid(password);
      if (!password.input.value) {
        markInvalid(password, 'Podaj hasło.');
        return false;
      }
      const data = await call('POST', '/logowanie/dwuetapowe-wlacz', { haslo: password.input.value });
      if (!current(number)) return;
      if (!data || !data.bilet || !data.wlaczenie) throw new ApiError(MSG_BAD_ANSWER, 200, 'odpowiedz');
      setupScreen(data, true);
    };
    run.onError = (error) => accountError(error, { password: password });
    accountForm('Włączenie logowania dwuetapowego', [
      para('Logowanie dwuetapowe chroni konto, gdy ktoś pozna hasło: po haśle potrzebny jest też kod z aplikacji Google Authenticator w telefonie. Zaufana przeglądarka pyta o kod raz na ' + TRUST_DAYS + ' dni, a hasło zapisane w przeglądarce działa dalej.'),
      password.wrap], 'Dalej', run);
  }

  function newCodesScreen() {
    const code = codeField('Aktualny kod z aplikacji (6 cyfr) albo jeden z kodów zapasowych (8 cyfr).', false);
    const run = async (number) => {
      const digits = code.check();
      if (digits === null) return false;
      const data = await call('POST', '/logowanie/dwuetapowe-kody', { kod: digits });
      if (!current(number)) return;
      backupCodesScreen((data && data.kodyZapasowe) || [],
        'Nowe kody zapasowe są gotowe - poprzednie przestały działać.', null, () => go('#/konto', true));
    };
    run.onError = (error) => accountError(error, { code: code });
    accountForm('Nowe kody zapasowe', [
      para('Nowe kody zastąpią wszystkie dotychczasowe kody zapasowe (także niewykorzystane).'), code.wrap],
    'Utwórz nowe kody', run);
  }

  async function disableScreen() {
    const title = 'Wyłączenie logowania dwuetapowego';
    const loaded = await loadScreen(title, '/logowanie/dwuetapowe', disableScreen, () => goBack('#/konto'));
    if (!loaded) return;
    const s = loaded.data || {};
    if (s.wlaczone !== true) return go('#/konto', true);
    if (!s.mozeWylaczyc) {
      return render(title, [
        box('Administrator programu wymaga logowania dwuetapowego dla tego konta - nie ma możliwości wyłączenia go w portalu.'),
        el('div', { class: 'actions' }, button('Wróć', () => goBack('#/konto')))]);
    }
    const password = withReject(passwordField('Hasło', 'current-password'));
    const code = codeField('Bez telefonu jest możliwość wpisania jednego z kodów zapasowych (8 cyfr).', false);
    const run = async (n) => {
      clearInvalid(password);
      if (!password.input.value) {
        markInvalid(password, 'Podaj hasło.');
        return false;
      }
      const digits = code.check();
      if (digits === null) return false;
      await call('POST', '/logowanie/dwuetapowe-wylacz', { haslo: password.input.value, kod: digits });
      if (!current(n)) return;
      hold('Logowanie dwuetapowe jest wyłączone - przy logowaniu wystarczy hasło.', 'ok');
      goBack('#/konto');
    };
    run.onError = (error) => accountError(error, { password: password, code: code });
    accountForm(title, [
      para('Po wyłączeniu przy logowaniu - w portalu i w programie - wystarczy hasło. Kody zapasowe i zaufane przeglądarki przestaną działać. Konto „' +
        issuerOf(s) + '” w aplikacji Google Authenticator nie będzie już potrzebne.'),
      password.wrap, code.wrap], 'Wyłącz', run);
  }

  function forgetScreen() {
    const run = async (number) => {
      await call('POST', '/logowanie/zaufane-zapomnij');
      if (!current(number)) return;
      hold('Zaufane przeglądarki i urządzenia zostały zapomniane - przy następnym logowaniu potrzebny będzie kod z aplikacji.', 'ok');
      goBack('#/konto');
    };
    run.onError = (error) => accountError(error, {});
    accountForm('Zapomnij zaufane przeglądarki i urządzenia', [
      para('Wszystkie przeglądarki i komputery, które teraz logują się bez kodu (także ta przeglądarka i komputery z programem), przy następnym logowaniu poproszą o kod z aplikacji Google Authenticator.'),
      para('Przydaje się po zgubieniu telefonu albo laptopa lub po logowaniu na cudzym komputerze.', 'note')],
    'Zapomnij', run);
  }

  // ---- leave screens: shared parts --------------------------------------------------------------------

  const personName = (person) => (person && typeof person === 'object' ? person.nazwa || '' : person ? String(person) : '');
  const kindName = (r) => (r.rodzaj && r.rodzaj.nazwa) || '';
  const isCancellation = (r) => r.rodzajWniosku === 'anulowanie';
  const requestTitle = (r) => (isCancellation(r) ? 'Anulowanie urlopu: ' : '') + kindName(r);
  const days = (n) => formatNumber(n) + ' ' + dayWord(n);
  const workDays = (n) => formatNumber(n) + ' ' + workDayWord(n);
  const isPending = (r) => !r.stan || Number(r.stan.kod) === STATE_SUBMITTED;
  const forgetRequests = () => { state.requests = new Map(); };

  function stateBadge(r) {
    const s = r.stan || {};
    return el('span', { class: 'badge state-' + (Number(s.kod) || 0) }, s.nazwa || '');
  }
  const urgentBadge = () => el('span', { class: 'badge urgent' }, 'Pilny');
  function todayText() {
    const d = new Date();
    return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
  }

  function decisionText(d) {
    return (d.akceptacja ? 'Zaakceptowano' : 'Odrzucono') + ' · ' + (d.kto || '') +
      (d.wZastepstwieZa ? ' (w zastępstwie za ' + d.wZastepstwieZa + ')' : '') + ' · ' + formatDateTime(d.kiedy);
  }

  // A request card. Options: approver (the person as title), urgent, level (of the title), extra (lines),
  // actions (buttons).
  function requestCard(r, options) {
    options = options || {};
    const urgent = !!(options.urgent || r.pilny);
    const level = 'h' + (options.level || 3);
    const d = r.decyzja && typeof r.decyzja === 'object' ? r.decyzja : null;
    return el('article', { class: 'card item' + (urgent ? ' urgent' : '') },
      options.approver
        ? [el(level, { class: 'item-title' }, personName(r.osoba)), para(requestTitle(r), 'item-sub')]
        : el(level, { class: 'item-title' }, requestTitle(r)),
      el('p', { class: 'badges' }, stateBadge(r), urgent ? [' ', urgentBadge()] : null),
      para(formatPeriod(r.od, r.do) + ' · ' + workDays(r.dniRobocze)),
      para((r.numer || '') + ' · złożono ' + formatDateTime(r.zlozono), 'note'),
      isCancellation(r) && r.anulowany ? para('Dotyczy wniosku ' + (r.anulowany.numer || '')) : null,
      r.uwagi ? para('Uwagi: ' + r.uwagi) : null,
      options.extra || null,
      d ? para(decisionText(d)) : null,
      d && d.uzasadnienie ? para('Uzasadnienie: ' + d.uzasadnienie) : null,
      options.actions && options.actions.length ? el('div', { class: 'actions' }, options.actions) : null);
  }

  function historyCard(entries) {
    const list = Array.isArray(entries) ? entries : [];
    return el('section', { class: 'card' }, el('h2', null, 'Historia'),
      list.length
        ? el('ol', { class: 'timeline' }, list.map((h) => el('li', null,
          el('p', null, el('strong', null, h.zdarzenie || ''), ' · ' + formatDateTime(h.kiedy)),
          el('p', { class: 'note' }, (h.kto || '') + (h.wZastepstwieZa ? ' (w zastępstwie za ' + h.wZastepstwieZa + ')' : '')),
          h.opis ? para(h.opis) : null)))
        : para('Brak wpisów.'));
  }

  function balanceView(b) {
    const onDemand = b.naZadanie && typeof b.naZadanie === 'object' ? b.naZadanie : null;
    return el('div', { class: 'balance' },
      el('p', { class: 'balance-main' }, el('span', { class: 'figure' }, formatNumber(b.pozostaloDni)),
        ' ' + dayWord(b.pozostaloDni) + ' do wykorzystania'),
      b.tekst ? para(b.tekst, 'note') : null,
      facts([
        ['Wymiar', days(b.wymiarDni)],
        ['Zaległy', days(b.zaleglyDni)],
        ['Wykorzystane', days(b.wykorzystaneDni)],
        ['Oczekujące', days(b.oczekujaceDni)],
        ['Pozostało', days(b.pozostaloDni)],
        ['Na żądanie', onDemand ? 'pozostało ' + days(onDemand.pozostalo) + ' (wykorzystane ' +
          formatNumber(onDemand.wykorzystane) + ', oczekujące ' + formatNumber(onDemand.oczekujace) + ')' : null]
      ]));
  }
  function shortBalance(b) {
    const onDemand = b.naZadanie && typeof b.naZadanie === 'object' ? b.naZadanie : null;
    return 'pozostało ' + days(b.pozostaloDni) + ', oczekujące ' + days(b.oczekujaceDni) +
      (onDemand ? ', na żądanie pozostało ' + days(onDemand.pozostalo) : '');
  }

  // Settles every call; answers whether the client already acted on one of the failures.
  async function settleAll(calls) {
    const results = await Promise.allSettled(calls);
    return { results: results, handled: results.some((r) => r.status === 'rejected' && r.reason && r.reason.handled) };
  }

  // ---- own requests -----------------------------------------------------------------------------------

  async function ownScreen() {
    const title = 'Moje wnioski';
    if (!ownRequests()) return go(homeAddress(), true);
    const ja = state.ja;
    if (!ja.osoba) {
      return render(title, problem('Twoje konto nie jest powiązane z pracownikiem w firmie ' +
        ((ja.firma && ja.firma.nazwa) || '') + '. Poproś mervish o powiązanie konta z Twoją kartoteką.'));
    }
    const number = loading(title);
    const year = state.balanceYear;
    const { results, handled } = await settleAll([call('GET', '/saldo?rok=' + year), call('GET', '/wnioski/moje')]);
    if (!current(number) || handled) return;
    const [balance, list] = results;
    if (balance.status === 'fulfilled' && balance.value && year === new Date().getFullYear()) state.balance = balance.value;
    const requests = list.status === 'fulfilled' && Array.isArray(list.value) ? list.value : [];
    if (list.status === 'fulfilled') state.requests = new Map(requests.map((r) => [r.id, r]));

    const balanceBody = el('div');
    const cards = el('div');
    const drawn = render(title, [
      balanceSection(balanceBody, () => drawn),
      rights().skladanie
        ? el('div', { class: 'column' }, button('Nowy wniosek', () => go('#/nowy'), 'primary'))
        : para('Nie możesz składać nowych wniosków w tej firmie.', 'note'),
      el('h2', null, 'Wnioski'),
      cards,
      el('div', { class: 'actions' }, button('Odśwież', () => route()))
    ]);
    showBalance(balanceBody, balance, () => loadBalance(balanceBody, drawn, year));
    if (list.status === 'rejected') failedPart(cards, list.reason, () => route());
    else if (!requests.length) cards.append(para('Nie masz jeszcze wniosków.'));
    else cards.append(...requests.map(ownCard));
    if (deciding()) refreshMe();
  }

  function ownCard(r) {
    const actions = [el('button', { type: 'button', 'aria-label': 'Szczegóły wniosku ' + r.numer,
      on: { click: () => go('#/wniosek/' + r.id) } }, 'Szczegóły')];
    if (r.mozeWycofac) {
      actions.push(el('button', { type: 'button', 'aria-label': 'Wycofaj wniosek ' + r.numer,
        on: { click: () => go('#/wycofaj/' + r.id) } }, 'Wycofaj'));
    }
    if (r.mozeAnulowac) {
      actions.push(el('button', { type: 'button', 'aria-label': 'Anuluj urlop z wniosku ' + r.numer,
        on: { click: () => go('#/anuluj/' + r.id) } }, 'Anuluj urlop'));
    }
    return requestCard(r, { actions: actions });
  }

  // "Saldo urlopu" with its year list; `screen` answers the number of the screen it belongs to.
  function balanceSection(body, screen) {
    const thisYear = new Date().getFullYear();
    const years = [thisYear - 1, thisYear, thisYear + 1];
    if (!years.includes(state.balanceYear)) years.push(state.balanceYear);
    years.sort((a, b) => a - b);
    const year = field('Rok', null, null, 'select');
    year.input.append(...years.map((y) => el('option', { value: y, selected: y === state.balanceYear }, String(y))));
    year.input.addEventListener('change', () => {
      state.balanceYear = parseInt(year.input.value, 10);
      loadBalance(body, screen(), state.balanceYear);
    });
    return el('section', { class: 'card', 'aria-labelledby': 'saldo' }, el('h2', { id: 'saldo' }, 'Saldo urlopu'),
      year.wrap, body);
  }
  function showBalance(body, result, retry) {
    body.textContent = '';
    if (result.status === 'rejected') return failedPart(body, result.reason, retry);
    body.append(result.value ? balanceView(result.value) : para('–'));
  }
  async function loadBalance(body, number, year) {
    body.textContent = '';
    body.append(para('Wczytywanie…', 'loading'));
    let result;
    try {
      result = { status: 'fulfilled', value: await call('GET', '/saldo?rok=' + year) };
    } catch (error) {
      if (error.handled) return;
      result = { status: 'rejected', reason: error };
    }
    if (!current(number) || state.balanceYear !== year) return;
    if (result.status === 'fulfilled' && result.value && year === new Date().getFullYear()) state.balance = result.value;
    showBalance(body, result, () => loadBalance(body, number, year));
  }

  // ---- new request ------------------------------------------------------------------------------------

  async function newScreen() {
    const title = 'Nowy wniosek';
    if (!rights().skladanie || !state.ja.osoba) {
      hold('Nie możesz składać wniosków w tej firmie.', 'error');
      return go(homeAddress(), true);
    }
    if (!state.rodzaje) {
      const loaded = await loadScreen(title, '/rodzaje', newScreen, () => goBack('#/moje'));
      if (!loaded) return;
      state.rodzaje = Array.isArray(loaded.data) ? loaded.data : [];
    }
    if (!state.rodzaje.length) {
      return render(title, [
        problem('W tej firmie nie ma rodzajów nieobecności dostępnych we wniosku. Skontaktuj się z mervish.'),
        el('div', { class: 'actions' }, button('Wróć', () => goBack('#/moje')))]);
    }
    drawNewRequest(title);
  }

  function drawNewRequest(title) {
    const kinds = state.rodzaje;
    const kind = field('Rodzaj nieobecności', null, null, 'select');
    append(kind.input, [el('option', { value: '' }, ''),
      kinds.map((k, i) => el('option', { value: String(i) }, k.nazwa || ''))]);
    const info = el('div');
    const from = field('Od', { type: 'date', required: true });
    const to = field('Do', { type: 'date', required: true });
    const notes = field('Uwagi (opcjonalnie)', { rows: '3', maxlength: String(TEXT_LIMIT) },
      'Do ' + TEXT_LIMIT + ' znaków. Uwagi zobaczy akceptujący.', 'textarea');
    const checkArea = el('div', { class: 'check-area', 'aria-live': 'polite' });
    const submit = el('button', { type: 'submit', class: 'primary', 'aria-disabled': 'true' }, 'Złóż wniosek');
    const form = el('form', { novalidate: true }, kind.wrap, info, from.wrap, to.wrap, notes.wrap, checkArea,
      el('div', { class: 'actions' }, submit, button('Wróć', () => goBack('#/moje'))));

    const chosen = () => (kind.input.value === '' ? null : kinds[Number(kind.input.value)] || null);
    let timer = 0;
    let sequence = 0;
    let allowed = false;
    let lastProblem = '';
    const allow = (yes) => {
      allowed = yes;
      submit.setAttribute('aria-disabled', yes ? 'false' : 'true');
    };
    const showCheck = (...content) => {
      checkArea.textContent = '';
      append(checkArea, content);
    };
    const body = () => {
      const k = chosen();
      return { rodzaj: k ? Number(k.kod) || 0 : 0, od: from.input.value, do: to.input.value,
        uwagi: notes.input.value.trim().slice(0, TEXT_LIMIT) };
    };

    function showKind() {
      const k = chosen();
      info.textContent = '';
      if (k && !k.wstecz) from.input.min = todayText();
      else from.input.removeAttribute('min');
      if (k && k.pilny) {
        const onDemand = state.balance && state.balance.naZadanie;
        info.append(box(el('p', null, el('strong', null, 'Wniosek pilny. '), 'Akceptujący zobaczy go od razu po złożeniu.'),
          el('p', null, 'Urlop na żądanie zgłaszasz najpóźniej w dniu jego rozpoczęcia (art. 167² Kodeksu pracy), bez dat wstecz. Limit: 4 dni w roku' +
            (onDemand ? ', pozostało ' + days(onDemand.pozostalo) : '') + '.')));
      } else if (k && !k.wstecz) {
        info.append(box('Ten rodzaj nieobecności nie pozwala na daty wstecz - data od najwcześniej dziś.'));
      }
    }

    function schedule() {
      clearTimeout(timer);
      const mine = ++sequence;
      allow(false);
      const data = body();
      let local = '';
      if (!data.rodzaj) local = 'Wybierz rodzaj nieobecności.';
      else if (!data.od || !data.do) {
        lastProblem = 'Wybierz daty od i do - portal policzy dni robocze i saldo po wniosku.';
        return showCheck(para(lastProblem, 'hint'));
      } else if (!parseDate(data.od) || !parseDate(data.do)) local = 'Podaj poprawne daty (rrrr-mm-dd).';
      else if (data.do < data.od) local = 'Data do nie może być wcześniejsza niż data od.';
      lastProblem = local;
      if (local) return showCheck(problem(local));
      showCheck(para('Sprawdzanie wniosku…', 'loading'));
      timer = setTimeout(() => check(mine), CHECK_DELAY);
    }

    async function check(mine) {
      const urgent = !!(chosen() || {}).pilny;
      let result;
      try {
        result = (await call('POST', '/wnioski/sprawdz', body())) || {};
      } catch (error) {
        if (mine !== sequence || !current(number) || error.handled) return;
        lastProblem = error.message;
        return showCheck(problem(error.message),
          retryable(error) ? el('div', { class: 'actions' }, button('Sprawdź ponownie', schedule)) : null);
      }
      if (mine !== sequence || !current(number)) return;
      const after = result.saldoPo && typeof result.saldoPo === 'object' ? result.saldoPo : null;
      const message = typeof result.komunikat === 'string' ? result.komunikat : '';
      showCheck(
        el('p', null, el('strong', null, workDays(result.dniRobocze))),
        after ? para('Saldo po wniosku: pozostanie ' + days(after.pozostaloDni) + '.') : null,
        after && urgent && after.naZadanie
          ? para('Urlop na żądanie po wniosku: pozostanie ' + days(after.naZadanie.pozostalo) + '.') : null,
        after && after.tekst ? para(after.tekst, 'note') : null,
        message ? problem(el('strong', null, 'Nie można złożyć wniosku: '), message) : el('div', { class: 'box-ok' }, 'Wniosek można złożyć.'));
      lastProblem = message;
      allow(!message);
    }

    kind.input.addEventListener('change', () => {
      showKind();
      schedule();
    });
    from.input.addEventListener('input', () => {
      if (from.input.value) {
        if (!to.input.value || to.input.value < from.input.value) to.input.value = from.input.value;
        to.input.min = from.input.value;
      } else {
        to.input.removeAttribute('min');
      }
      schedule();
    });
    to.input.addEventListener('input', schedule);

    const number = render(title, form);
    schedule();

    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      if (!allowed) return notify(lastProblem || 'Poczekaj na sprawdzenie wniosku.', 'error');
      const data = body();
      const restore = busy(submit, 'Składanie wniosku…');
      try {
        const r = (await call('POST', '/wnioski', data)) || {};
        if (!current(number)) return;
        forgetRequests();
        hold('Złożono wniosek ' + (r.numer || '') +
          (r.pilny ? ' - wniosek pilny, akceptujący zobaczy go od razu.' : '.'), 'ok');
        returnTo('#/moje');
      } catch (error) {
        if (!current(number) || error.handled) return;
        restore();
        if (!retryable(error)) {
          sequence++;
          allow(false);
          lastProblem = error.message;
          showCheck(problem(el('strong', null, 'Nie można złożyć wniosku: '), error.message));
        }
        showError(error);
      }
    });
  }

  // ---- request details --------------------------------------------------------------------------------

  async function detailsScreen(id) {
    const loaded = await loadScreen('Wniosek', '/wnioski/' + id, () => detailsScreen(id), () => goBack('#/moje'));
    if (!loaded) return;
    const details = loaded.data || {};
    const r = details.wniosek || {};
    const d = r.decyzja && typeof r.decyzja === 'object' ? r.decyzja : null;
    const person = personName(r.osoba);
    const actions = [];
    if (r.mozeWycofac) actions.push(button('Wycofaj wniosek', () => go('#/wycofaj/' + r.id), 'danger'));
    if (r.mozeAnulowac) actions.push(button('Anuluj urlop', () => go('#/anuluj/' + r.id)));
    actions.push(button('Wróć', () => goBack('#/moje')));
    render('Wniosek ' + (r.numer || ''), [
      el('section', { class: 'card item' + (r.pilny ? ' urgent' : '') }, facts([
        ['Rodzaj', kindName(r)],
        ['Wniosek', isCancellation(r) ? 'o anulowanie urlopu' : 'o urlop'],
        ['Pracownik', person || null],
        ['Okres', formatPeriod(r.od, r.do)],
        ['Dni robocze', formatNumber(r.dniRobocze)],
        ['Stan', [stateBadge(r), r.pilny ? [' ', urgentBadge()] : null]],
        ['Złożono', formatDateTime(r.zlozono) + (r.zlozyl ? ' · ' + r.zlozyl : '')],
        ['Dotyczy wniosku', r.anulowany && r.anulowany.id
          ? el('a', { href: '#/wniosek/' + r.anulowany.id }, r.anulowany.numer || String(r.anulowany.id)) : null],
        ['Uwagi', r.uwagi || null],
        ['Decyzja', d ? decisionText(d) : null],
        ['Uzasadnienie', d && d.uzasadnienie ? d.uzasadnienie : null]
      ])),
      historyCard(details.historia),
      el('div', { class: 'actions' }, actions)
    ]);
  }

  // ---- withdrawal and cancellation --------------------------------------------------------------------

  const REQUEST_ACTIONS = {
    wycofaj: {
      title: 'Wycofanie wniosku',
      allowed: (r) => r.mozeWycofac,
      refusal: 'Tego wniosku nie można już wycofać.',
      explanation: 'Wycofać można wniosek, o którym jeszcze nie zdecydowano. Wycofany wniosek nie zużywa urlopu.',
      label: 'Uwaga (opcjonalnie)',
      member: 'uwaga',
      button: 'Wycofaj wniosek',
      buttonClass: 'danger',
      path: '/wycofaj',
      done: 'Wycofano wniosek '
    },
    anuluj: {
      title: 'Anulowanie urlopu',
      allowed: (r) => r.mozeAnulowac,
      refusal: 'Tego urlopu nie można już anulować.',
      explanation: 'Wniosek o anulowanie rozpatruje akceptujący. Do czasu decyzji urlop pozostaje zatwierdzony. Zmiana terminu to anulowanie urlopu i nowy wniosek.',
      label: 'Uwagi (opcjonalnie)',
      member: 'uwagi',
      button: 'Złóż wniosek o anulowanie',
      buttonClass: 'primary',
      path: '/anuluj',
      done: 'Złożono wniosek o anulowanie '
    }
  };

  async function requestActionScreen(name, id) {
    const action = REQUEST_ACTIONS[name];
    let r = state.requests.get(id);
    if (!r) {
      const number = loading(action.title);
      try {
        const details = await call('GET', '/wnioski/' + id);
        if (!current(number)) return;
        r = details && details.wniosek;
      } catch (error) {
        if (!current(number) || error.handled) return;
        if (retryable(error)) {
          return failedLoad(action.title, error, () => requestActionScreen(name, id), () => goBack('#/wniosek/' + id));
        }
        r = null;
      }
    }
    if (!r || !action.allowed(r)) {
      hold(action.refusal, 'error');
      return go('#/wniosek/' + id, true);
    }
    const text = field(action.label, { rows: '3', maxlength: String(TEXT_LIMIT) }, 'Do ' + TEXT_LIMIT + ' znaków.', 'textarea');
    const submit = el('button', { type: 'submit', class: action.buttonClass }, action.button);
    const form = el('form', { novalidate: true }, requestCard(r, { level: 2 }), para(action.explanation), text.wrap,
      el('div', { class: 'actions' }, submit, button('Wróć', () => returnTo('#/wniosek/' + id))));
    const number = render(action.title, form);
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const restore = busy(submit);
      try {
        const answer = (await call('POST', '/wnioski/' + id + action.path,
          { [action.member]: text.input.value.trim().slice(0, TEXT_LIMIT) })) || {};
        if (!current(number)) return;
        forgetRequests();
        hold(action.done + (answer.numer || r.numer || '') + '.', 'ok');
        returnTo('#/moje');
      } catch (error) {
        if (!current(number) || error.handled) return;
        if (error.status === 409 || error.status === 404) {
          forgetRequests();
          hold(error.message + ' Dane wniosków zostały odświeżone.', 'error');
          return returnTo('#/moje');
        }
        restore();
        showError(error);
      }
    });
  }

  // ---- requests to decide -----------------------------------------------------------------------------

  function rememberApprovals(list) {
    const items = (Array.isArray(list) ? list : []).filter((item) => item && item.wniosek && typeof item.wniosek === 'object');
    state.approvals = new Map(items.map((item) => [item.wniosek.id, item]));
    return items;
  }
  const itemUrgent = (item) => !!(item.pilny || item.wniosek.pilny);

  async function approvalsScreen() {
    const title = 'Do akceptacji';
    const loaded = await loadScreen(title, '/wnioski/do-akceptacji', approvalsScreen);
    if (!loaded) return;
    const items = rememberApprovals(loaded.data);
    const urgent = items.filter(itemUrgent).length;
    render(title, [
      para(items.length
        ? 'Czeka na decyzję: ' + items.length + ' ' + requestWord(items.length) +
          (urgent ? ', w tym pilne: ' + urgent : '') + '.'
        : 'Brak wniosków czekających na Twoją decyzję.', 'summary'),
      items.map((item) => {
        const r = item.wniosek;
        const person = personName(r.osoba);
        return requestCard(r, {
          approver: true,
          urgent: itemUrgent(item),
          level: 2,
          extra: [
            item.wZastepstwieZa ? para('W zastępstwie za: ' + item.wZastepstwieZa) : null,
            item.saldo && typeof item.saldo === 'object' ? para('Saldo pracownika: ' + shortBalance(item.saldo)) : null
          ],
          actions: [el('button', { type: 'button', class: 'primary', 'aria-label': 'Rozpatrz wniosek ' + r.numer + ' - ' + person,
            on: { click: () => go('#/decyzja/' + r.id) } }, 'Rozpatrz')]
        });
      }),
      el('div', { class: 'actions' }, button('Odśwież', () => route()))
    ]);
    refreshMe();
  }

  // ---- decision ---------------------------------------------------------------------------------------

  async function decisionScreen(id) {
    const title = 'Decyzja o wniosku';
    const number = loading(title);
    const remembered = state.approvals.get(id);
    const { results, handled } = await settleAll([
      call('GET', '/wnioski/' + id),
      call('GET', '/wnioski/' + id + '/kolizje'),
      remembered ? Promise.resolve(null) : call('GET', '/wnioski/do-akceptacji')
    ]);
    if (!current(number) || handled) return;
    const [details, collisions, list] = results;
    if (!remembered) {
      if (list.status === 'rejected') {
        return failedLoad(title, list.reason, () => decisionScreen(id), () => goBack('#/akceptacja'));
      }
      rememberApprovals(list.value);
    }
    const item = state.approvals.get(id);
    if (!item || (details.status === 'rejected' && details.reason.status === 404)) {
      hold('Ten wniosek nie czeka już na Twoją decyzję.', 'info');
      return go('#/akceptacja', true);
    }
    const fresh = details.status === 'fulfilled' && details.value && details.value.wniosek;
    const r = fresh || item.wniosek;
    const person = personName(r.osoba);
    const pending = isPending(r);
    const mayDecide = rights().decyzja !== false;

    let drawn = 0; // the number of the decision screen, once drawn
    let decision = null;
    if (pending && mayDecide) {
      const reason = field('Uzasadnienie', { rows: '3', maxlength: String(TEXT_LIMIT) },
        'Wymagane przy odrzuceniu, do ' + TEXT_LIMIT + ' znaków. Pracownik zobaczy je przy wniosku.', 'textarea');
      const accept = el('button', { type: 'button', class: 'success' }, 'Akceptuj');
      const reject = el('button', { type: 'button', class: 'danger' }, 'Odrzuć');
      const decide = async (yes) => {
        clearInvalid(reason);
        const note = reason.input.value.trim().slice(0, TEXT_LIMIT);
        if (!yes && !note) return markInvalid(reason, 'Podaj uzasadnienie odrzucenia - pracownik zobaczy je przy wniosku.');
        accept.disabled = true;
        reject.disabled = true;
        try {
          await call('POST', '/wnioski/' + id + '/decyzja', { akceptuj: yes, uzasadnienie: note, wersja: r.wersja });
          if (!current(drawn)) return;
          state.approvals.delete(id);
          hold((yes ? 'Zaakceptowano' : 'Odrzucono') + ' wniosek ' + (r.numer || '') + ' (' + person + ').', 'ok');
          returnTo('#/akceptacja');
        } catch (error) {
          if (!current(drawn) || error.handled) return;
          if (error.status === 409 || error.status === 404) {
            state.approvals = new Map();
            hold(error.message + ' Lista wniosków została odświeżona.', 'error');
            return returnTo('#/akceptacja');
          }
          accept.disabled = false;
          reject.disabled = false;
          showError(error);
        }
      };
      accept.addEventListener('click', () => decide(true));
      reject.addEventListener('click', () => decide(false));
      decision = el('section', { class: 'card' }, el('h2', null, 'Decyzja'), reason.wrap,
        el('div', { class: 'actions' }, accept, reject));
    } else if (pending) {
      decision = box('Nie możesz teraz decydować o wnioskach: decyzja wymaga uprawnienia do akceptacji wniosków.');
    } else {
      decision = box('Wniosek ma już stan: ' + ((r.stan && r.stan.nazwa) || '') + '.');
    }

    drawn = render(title, [
      requestCard(r, { approver: true, urgent: itemUrgent(item), level: 2 }),
      item.wZastepstwieZa ? para('Decydujesz w zastępstwie za: ' + item.wZastepstwieZa + '.') : null,
      isCancellation(r)
        ? box('To wniosek o anulowanie zaakceptowanego urlopu' +
          (r.anulowany && r.anulowany.numer ? ' ' + r.anulowany.numer : '') + '. Akceptacja usuwa nieobecność z Mervish.')
        : null,
      item.saldo && typeof item.saldo === 'object'
        ? el('section', { class: 'card' }, el('h2', null, 'Saldo pracownika'), balanceView(item.saldo)) : null,
      collisionsCard(collisions),
      details.status === 'fulfilled'
        ? historyCard(details.value && details.value.historia)
        : el('section', { class: 'card' }, para('Nie udało się pobrać historii wniosku: ' + details.reason.message)),
      decision,
      el('div', { class: 'actions' }, button('Wróć', () => returnTo('#/akceptacja')))
    ]);
  }

  function collisionsCard(result) {
    if (result.status === 'rejected') {
      return el('section', { class: 'card' }, el('h2', null, 'Kolizje w zespole'),
        para('Nie udało się pobrać kolizji: ' + result.reason.message));
    }
    const list = Array.isArray(result.value) ? result.value : [];
    return el('section', { class: 'card' + (list.length ? ' collisions' : '') },
      el('h2', null, 'Kolizje w zespole' + (list.length ? ' (' + list.length + ')' : '')),
      list.length
        ? el('ul', { class: 'plain' }, list.map((c) => el('li', null, el('strong', null, personName(c.osoba)),
          ' · ' + formatPeriod(c.od, c.do) + ' · ' + (c.zrodlo === 'wniosek' ? 'wniosek' : 'nieobecność') +
          (c.opis ? ' - ' + c.opis : ''))))
        : para('Brak kolizji w zespole w tym okresie.'));
  }

  leaveScreens.moje = ownScreen;
  leaveScreens.nowy = newScreen;
  leaveScreens.wniosek = detailsScreen;
  leaveScreens.wycofaj = (id) => requestActionScreen('wycofaj', id);
  leaveScreens.anuluj = (id) => requestActionScreen('anuluj', id);
  leaveScreens.akceptacja = approvalsScreen;
  leaveScreens.decyzja = decisionScreen;

  // ---- start ------------------------------------------------------------------------------------------

  function start() {
    $('logout').addEventListener('click', logout);
    for (const id of ['notice', 'alert']) $(id).addEventListener('click', clearMessages);
    $('skip').addEventListener('click', (event) => {
      event.preventDefault();
      $('screen').focus();
    });
    for (const id of ['nav-moje', 'nav-akceptacja', 'nav-konto']) {
      $(id).addEventListener('click', (event) => {
        // The address is already shown: no change event comes, so the screen is drawn anew here.
        if ($(id).getAttribute('href') === location.hash) {
          event.preventDefault();
          route();
        }
      });
    }
    window.addEventListener('hashchange', route);
    route();
  }

  start();
})();
