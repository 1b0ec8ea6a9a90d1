// The web panel: one view per matrix, from the API and its events. It keeps nothing but the token
// (for this tab only).
'use strict';

const words = {
  refused: 'The matrix refused the change.',
  standby: 'The matrix is in standby.',
  'time-out': 'The matrix did not answer in time.',
  'the link is not open': 'The link to the matrix is not open.',
};
const views = new Map();
let socket = null;

function token() { return sessionStorage.getItem('tessarouteToken') || ''; }

function say(text, error) {
  const line = document.getElementById('message');
  line.textContent = text;
  line.classList.toggle('error', !!error);
}

function askToken() {
  const form = document.getElementById('token-form');
  form.hidden = false;
  document.getElementById('token').focus();
  return new Promise((resolve) => {
    form.onsubmit = (event) => {
      event.preventDefault();
      sessionStorage.setItem('tessarouteToken', document.getElementById('token').value.trim());
      form.hidden = true;
      resolve();
    };
  });
}

async function api(method, path, body) {
  for (;;) {
    const headers = {};
    if (token()) headers.Authorization = 'Bearer ' + token();
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch('/api/v1' + path,
      { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    if (response.status === 401) { await askToken(); continue; }
    const data = await response.json().catch(() => ({}));
    if (!response.ok) {
      const error = new Error(words[data.error] || data.error || ('HTTP ' + response.status));
      error.status = response.status;
      throw error;
    }
    return data;
  }
}

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) {
    if (key === 'text') node.textContent = value; else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function showRoute(view, route) {
  const output = view.outputs.get(route.output);
  if (!output) return;
  if (route.input === null || route.input === undefined) {
    output.node.removeAttribute('data-input');
    output.now.textContent = 'unknown';
  } else {
    output.node.setAttribute('data-input', String(route.input));
    output.now.textContent = 'input ' + route.input + (route.inputName ? ' (' + route.inputName + ')' : '') +
      (route.stale ? ', not read since the link was lost' : '');
  }
  output.buttons.forEach((button, i) => button.setAttribute('aria-pressed', String(route.input === i + 1)));
}

function showLink(view, connected) {
  view.link.textContent = connected ? 'connected' : 'not connected';
  view.link.classList.toggle('up', connected);
}

async function route(view, letter, input, button) {
  button.classList.add('pending');
  button.setAttribute('aria-busy', 'true');
  say('Routing input ' + input + ' to output ' + letter + ' of ' + view.id + '…');
  try {
    const done = await api('PUT', '/matrices/' + encodeURIComponent(view.id) + '/routes/' + letter, { input });
    showRoute(view, done);
    say('Output ' + letter + ' of ' + view.id + ' shows input ' + done.input + '.');
  } catch (error) {
    say('Output ' + letter + ' of ' + view.id + ': ' + error.message, true);
  } finally {
    button.classList.remove('pending');
    button.removeAttribute('aria-busy');
  }
}

async function applyPreset(view, preset) {
  say('Applying ' + (preset.name || 'preset ' + preset.preset) + '…');
  try {
    const routes = await api('POST', '/matrices/' + encodeURIComponent(view.id) + '/presets/' + preset.preset + '/apply', {});
    routes.forEach((r) => showRoute(view, r));
    say((preset.name || 'Preset ' + preset.preset) + ' applied.');
  } catch (error) {
    say((preset.name || 'Preset ' + preset.preset) + ': ' + error.message, true);
  }
}

function buildView(matrix, routes, presets) {
  const view = { id: matrix.id, outputs: new Map() };
  view.link = el('span', { class: 'link' });
  const section = el('section', { class: 'matrix', 'aria-label': 'Matrix ' + matrix.id },
    el('h2', {}, 'Matrix ' + matrix.id, view.link,
       el('span', { class: 'device', text: [matrix.device, matrix.version].filter(Boolean).join(' ') })));
  const grid = el('div', { class: 'outputs' });
  for (const r of routes) {
    const now = el('span', { class: 'now' });
    const title = 'Output ' + r.output + (r.outputName ? ' ' + r.outputName : '');
    const node = el('div', { class: 'output', 'data-output': r.output, role: 'group', 'aria-label': title },
      el('h3', {}, el('span', { text: title }), now));
    const row = el('div', { class: 'inputs' });
    const buttons = [];
    for (let input = 1; input <= 8; ++input) {
      const button = el('button', { type: 'button', 'aria-pressed': 'false', 'aria-label': 'Input ' + input + ' to ' + title, text: String(input) });
      button.addEventListener('click', () => route(view, r.output, input, button));
      buttons.push(button);
      row.append(button);
    }
    node.append(row);
    grid.append(node);
    view.outputs.set(r.output, { node, now, buttons });
  }
  section.append(grid);
  const usable = presets.filter((p) => p.inputs.every((i) => i !== null));
  if (usable.length) {
    const row = el('div', { class: 'presets', role: 'group', 'aria-label': 'Presets' });
    for (const p of usable) {
      const button = el('button', { type: 'button', text: p.name || 'Preset ' + p.preset });
      button.addEventListener('click', () => applyPreset(view, p));
      row.append(button);
    }
    section.append(row);
  }
  document.getElementById('matrices').append(section);
  routes.forEach((r) => showRoute(view, r));
  showLink(view, matrix.connected);
  views.set(matrix.id, view);
}

function listen() {
  socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/v1/events');
  socket.onopen = () => { if (token()) socket.send(JSON.stringify({ token: token() })); };
  socket.onmessage = (message) => {
    const event = JSON.parse(message.data);
    const view = views.get(event.matrix);
    if (!view) return;
    if (event.type === 'route') showRoute(view, event);
    else if (event.type === 'link') {
      showLink(view, event.connected);
      if (event.connected) refreshView(view);
    } else if (event.type === 'standby') say('Matrix ' + view.id + ' is in standby.', true);
  };
  socket.onclose = () => setTimeout(listen, 2000);
}

async function refreshView(view) {
  const routes = await api('GET', '/matrices/' + encodeURIComponent(view.id) + '/routes');
  routes.forEach((r) => showRoute(view, r));
}

async function start() {
  try {
    const matrices = await api('GET', '/matrices');
    for (const matrix of matrices) {
      const path = '/matrices/' + encodeURIComponent(matrix.id);
      buildView(matrix, await api('GET', path + '/routes'), await api('GET', path + '/presets'));
    }
    document.body.setAttribute('data-ready', 'true');
    listen();
  } catch (error) {
    say(error.message, true);
  }
}

start();
