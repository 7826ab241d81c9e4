// The Tambrix pad page: pads that send the UDP protocol's datagrams over a
// WebSocket, the preset picker, the server's log and the connection state.
'use strict';
(function () {
  const PRESS = 1, RELEASE = 2, HELLO = 3, BYE = 4, PRESET = 5;
  const LOG_LINES = 300;
  // The computer keyboard plays the first four rows of pads, ten keys a row.
  const KEY_ROWS = ['1234567890', 'qwertyuiop', 'asdfghjkl;', 'zxcvbnm,./'];

  const padsBox = document.getElementById('pads');
  const picker = document.getElementById('preset');
  const logBox = document.getElementById('log');
  const stateBox = document.getElementById('state');

  let socket = null;
  let retryDelay = 250;
  const heldByPointer = new Map(); // pointerId -> button
  const heldByKey = new Map();     // key -> button
  let keyMap = new Map();          // key -> button of the current grid

  function setState(state, text) {
    stateBox.dataset.state = state;
    stateBox.textContent = text;
  }

  function send(bytes) {
    if (socket && socket.readyState === WebSocket.OPEN)
      socket.send(new Uint8Array(bytes));
  }
  function sendButton(command, button) { send([command, button & 0xff, (button >> 8) & 0xff]); }

  function padOf(button) { return padsBox.querySelector('.pad[data-button="' + button + '"]'); }
  function showPressed(button, pressed) {
    const pad = padOf(button);
    if (pad) pad.setAttribute('aria-pressed', pressed ? 'true' : 'false');
  }

  // Pressed here: shown at once, before the server's word that it was.
  function press(button) { showPressed(button, true); sendButton(PRESS, button); }
  function release(button) { showPressed(button, false); sendButton(RELEASE, button); }

  function drawGrid(grid) {
    padsBox.textContent = '';
    heldByPointer.clear();
    heldByKey.clear();
    keyMap = new Map();
    padsBox.style.gridTemplateColumns = 'repeat(' + Math.max(grid.across, 1) + ', minmax(40px, 1fr))';
    grid.rows.forEach(function (row, y) {
      row.forEach(function (cell, x) {
        const pad = document.createElement('div');
        pad.className = 'pad' + (cell.empty ? ' empty' : '');
        pad.setAttribute('role', 'button');
        pad.setAttribute('aria-pressed', 'false');
        pad.dataset.button = String(cell.button);
        pad.textContent = cell.label;
        pad.title = cell.label ? cell.label + ' (' + cell.button + ')' : String(cell.button);
        const key = y < KEY_ROWS.length ? KEY_ROWS[y][x] : undefined;
        if (key) keyMap.set(key, cell.button);
        padsBox.appendChild(pad);
      });
    });
  }

  function fillPicker(list, current) {
    picker.textContent = '';
    list.forEach(function (name) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      // The protocol carries one byte a character.
      option.disabled = /[^\u0000-\u00ff]/.test(name);
      picker.appendChild(option);
    });
    if (!list.includes(current)) {
      const option = document.createElement('option');
      option.value = current;
      option.textContent = current + ' (current)';
      option.disabled = true;
      picker.insertBefore(option, picker.firstChild);
    }
    picker.value = current;
    picker.dataset.current = current;
    picker.disabled = false;
  }

  function addLog(lines) {
    for (const line of lines) {
      logBox.appendChild(document.createTextNode(line + '\n'));
    }
    while (logBox.childNodes.length > LOG_LINES) logBox.removeChild(logBox.firstChild);
    logBox.scrollTop = logBox.scrollHeight;
  }

  function onMessage(event) {
    if (typeof event.data !== 'string') return;
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    switch (message.type) {
      case 'grid': drawGrid(message); break;
      case 'presets': fillPicker(message.presets, message.current); break;
      case 'pad': showPressed(message.button, message.pressed); break;
      case 'log': addLog(message.lines); break;
    }
  }

  function wsAddress() {
    const port = Number(location.port || (location.protocol === 'https:' ? 443 : 80)) + 1;
    // The server lets in only the page it served: it proves that with the token.
    const token = document.querySelector('meta[name="tambrix-token"]');
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.hostname + ':' + port + '/' +
      (token ? '?token=' + encodeURIComponent(token.content) : '');
  }

  function connect() {
    setState('connecting', 'connecting…');
    socket = new WebSocket(wsAddress());
    socket.binaryType = 'arraybuffer';
    socket.onopen = function () {
      retryDelay = 250;
      setState('connected', 'connected');
      send([HELLO]);
    };
    socket.onmessage = onMessage;
    socket.onclose = function () {
      socket = null;
      picker.disabled = true;
      for (const pad of padsBox.querySelectorAll('.pad[aria-pressed="true"]')) pad.setAttribute('aria-pressed', 'false');
      heldByPointer.clear();
      heldByKey.clear();
      setState('disconnected', 'disconnected, reconnecting…');
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 3000);
    };
  }

  // Pointers: each finger (or the mouse) holds the pad it went down on until
  // it goes up or is cancelled, so several fingers play several pads.
  padsBox.addEventListener('pointerdown', function (event) {
    const pad = event.target.closest('.pad');
    if (!pad || heldByPointer.has(event.pointerId)) return;
    event.preventDefault();
    const button = Number(pad.dataset.button);
    heldByPointer.set(event.pointerId, button);
    press(button);
  });
  function pointerEnd(event) {
    if (!heldByPointer.has(event.pointerId)) return;
    const button = heldByPointer.get(event.pointerId);
    heldByPointer.delete(event.pointerId);
    release(button);
  }
  window.addEventListener('pointerup', pointerEnd);
  window.addEventListener('pointercancel', pointerEnd);
  padsBox.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  window.addEventListener('keydown', function (event) {
    if (event.target === picker || event.ctrlKey || event.metaKey || event.altKey) return;
    const key = event.key.toLowerCase();
    if (!keyMap.has(key)) return;
    event.preventDefault();
    if (event.repeat || heldByKey.has(key)) return;
    const button = keyMap.get(key);
    heldByKey.set(key, button);
    press(button);
  });
  window.addEventListener('keyup', function (event) {
    const key = event.key.toLowerCase();
    if (!heldByKey.has(key)) return;
    const button = heldByKey.get(key);
    heldByKey.delete(key);
    release(button);
  });
  // A window that loses focus never hears the key go up.
  window.addEventListener('blur', function () {
    for (const [key, button] of heldByKey) release(button);
    heldByKey.clear();
  });

  picker.addEventListener('change', function () {
    const name = picker.value;
    const bytes = [PRESET, name.length & 0xff, (name.length >> 8) & 0xff];
    for (let i = 0; i < name.length; ++i) bytes.push(name.charCodeAt(i) & 0xff);
    send(bytes);
    // The server restarts with the new preset, or refuses and goes on: the
    // picker shows what plays until the server says otherwise.
    picker.value = picker.dataset.current || '';
  });

  window.addEventListener('pagehide', function () { send([BYE]); });

  connect();
})();
