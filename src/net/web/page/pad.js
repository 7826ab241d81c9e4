// The Tambrix pad page: pads that send the UDP protocol's datagrams over a
// WebSocket, the preset picker, the server's log and the connection state.
'use strict';
(function () {
  const PRESS = 1, RELEASE = 2, HELLO = 3, BYE = 4, PRESET = 5, PRESS_VELOCITY = 6, RECORD = 7;
  const LOG_LINES = 300;
  // The computer keyboard plays the first four rows of pads, ten keys a row.
  const KEY_ROWS = ['1234567890', 'qwertyuiop', 'asdfghjkl;', 'zxcvbnm,./'];
  // A pad is never smaller than a fingertip: a grid that would need smaller
  // pads scrolls in its box instead.
  const MIN_PAD = 44;
  // Pads may grow this much longer one way than the other to fill the space.
  const MAX_STRETCH = 1.5;
  const GAP = 6, SMALL_GAP = 3, SMALL_PAD = 60;
  // Velocity from where a pad is hit: the top edge loudest, the bottom softest.
  const LOUDEST = 127, SOFTEST = 20;
  // The server's range of tempi, beats a minute.
  const MIN_TEMPO = 20, MAX_TEMPO = 999;
  const STORE_VELOCITY = 'tambrix.velocity', STORE_LOG = 'tambrix.log';

  const body = document.body;
  const stage = document.getElementById('stage');
  const padsBox = document.getElementById('pads');
  const gridBox = document.getElementById('grid');
  const picker = document.getElementById('preset');
  const logBox = document.getElementById('log');
  const logToggle = document.getElementById('log-toggle');
  const stateBox = document.getElementById('state');
  const offlineBanner = document.getElementById('offline');
  const noSoundBanner = document.getElementById('no-sound');
  const velocityToggle = document.getElementById('velocity');
  const learnButton = document.getElementById('learn');
  const learnStatus = document.getElementById('learn-status');
  const recordButton = document.getElementById('record');
  const RECORD_TITLE = recordButton.title;
  const tempoButton = document.getElementById('tempo');
  const tempoValue = document.getElementById('tempo-value');
  const tempoShort = document.getElementById('tempo-short');
  const tempoPeers = document.getElementById('tempo-peers');
  const tempoBar = document.getElementById('tempo-bar');
  const tempoInput = document.getElementById('tempo-input');
  const tempoDown = document.getElementById('tempo-down');
  const tempoUp = document.getElementById('tempo-up');
  const tempoSet = document.getElementById('tempo-set');
  const tempoStatus = document.getElementById('tempo-status');

  let socket = null;
  let connected = false;
  let retryDelay = 250;
  let grid = { across: 0, down: 0, rows: [] };
  const heldByPointer = new Map(); // pointerId -> button
  const heldByKey = new Map();     // key -> button
  const heldElsewhere = new Set(); // buttons the server says some controller holds
  let keyMap = new Map();          // key -> button of the current grid
  let learn = 'off';               // 'off', 'pick' (touch a pad), 'wait' (hit the MIDI pad)
  let learnTimer = 0;
  let recording = false;           // as the server last said
  let followLog = true;            // the log shows its newest lines until the player scrolls up
  let tempo = null;                // as the server last said: { tempo, peers, link }, null before it has
  const waiting = new Map();       // button -> { until (performance.now()), timer } of a press that waits

  function stored(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }
  function store(key, value) { try { localStorage.setItem(key, value); } catch (e) { /* private mode */ } }

  function setState(state, text) {
    stateBox.dataset.state = state;
    stateBox.textContent = text;
  }

  function send(bytes) {
    if (connected) socket.send(new Uint8Array(bytes));
  }
  function sendButton(command, button) { send([command, button & 0xff, (button >> 8) & 0xff]); }

  function padOf(button) {
    return Number.isInteger(button) ? gridBox.querySelector('.pad[data-button="' + button + '"]') : null;
  }
  function heldHere(button) {
    for (const held of heldByPointer.values()) if (held === button) return true;
    for (const held of heldByKey.values()) if (held === button) return true;
    return false;
  }
  function showPressed(button) {
    const pad = padOf(button);
    if (pad) pad.setAttribute('aria-pressed', heldHere(button) || heldElsewhere.has(button) ? 'true' : 'false');
  }
  function showPlaying(button, playing) {
    const pad = padOf(button);
    if (!pad || pad.classList.contains('empty')) return;
    if (!playing) {
      delete pad.dataset.playing;
      return;
    }
    pad.dataset.playing = 'true';
    // Every hit flashes, also one that restarts a sound still ringing.
    pad.classList.remove('flash');
    void pad.offsetWidth;
    pad.classList.add('flash');
  }

  // A press that waits for its beat or bar: marked until about when it is
  // heard, then flashed as it starts. A second press that waits longer
  // keeps the mark until the later start.
  function showWaiting(button, ms) {
    const pad = padOf(button);
    if (!pad || pad.classList.contains('empty') || !Number.isFinite(ms) || ms <= 0) return;
    const until = performance.now() + ms;
    const known = waiting.get(button);
    if (known && known.until >= until) return;
    if (known) clearTimeout(known.timer);
    pad.dataset.waiting = 'true';
    waiting.set(button, { until: until, timer: setTimeout(function () {
      waiting.delete(button);
      const now = padOf(button);
      if (!now) return;
      delete now.dataset.waiting;
      if (now.dataset.playing === 'true') {
        now.classList.remove('flash');
        void now.offsetWidth;
        now.classList.add('flash');
      }
    }, ms) });
  }
  function forgetWaiting() {
    for (const [button, known] of waiting) {
      clearTimeout(known.timer);
      const pad = padOf(button);
      if (pad) delete pad.dataset.waiting;
    }
    waiting.clear();
  }

  // The tempo in the top bar, and what stands behind it in the tempo bar.
  function tempoText(value) { return String(Math.round(value * 100) / 100); }
  function sayTempo(text, error) {
    tempoStatus.textContent = text;
    tempoStatus.dataset.error = String(!!error);
  }
  function showTempo(message) {
    if (!Number.isFinite(message.tempo)) return;
    const peers = Number.isInteger(message.peers) && message.peers > 0 ? message.peers : 0;
    tempo = { tempo: message.tempo, peers: peers, link: message.link === true };
    tempoValue.textContent = tempoText(tempo.tempo);
    tempoShort.textContent = String(Math.round(tempo.tempo));
    tempoPeers.textContent = tempo.link ? '\u00b7' + peers : '';
    const where = tempo.link
      ? 'Link: ' + (peers === 0 ? 'no other peer yet' : peers === 1 ? '1 peer follows' : peers + ' peers follow')
      : 'Link is off: the server\'s own tempo, until it ends';
    tempoButton.title = 'Tempo ' + tempoText(tempo.tempo) + ' (' + where + '): press to change it';
    if (document.activeElement !== tempoInput) tempoInput.value = tempoText(tempo.tempo);
    if (typeof message.error === 'string' && message.error) sayTempo('Not changed: ' + message.error, true);
    else sayTempo(where, false);
  }
  function sendTempo(value) {
    if (!connected) return;
    if (!Number.isFinite(value) || value < MIN_TEMPO || value > MAX_TEMPO) {
      sayTempo('A tempo is ' + MIN_TEMPO + ' to ' + MAX_TEMPO + ' beats a minute', true);
      return;
    }
    socket.send(JSON.stringify({ type: 'tempo', tempo: Math.round(value * 100) / 100 }));
  }
  function stepTempo(by) {
    if (!tempo) return;
    sendTempo(Math.min(Math.max(Math.round(tempo.tempo) + by, MIN_TEMPO), MAX_TEMPO));
  }
  function showTempoBar(shown) {
    tempoBar.hidden = !shown;
    tempoButton.setAttribute('aria-expanded', String(shown));
  }

  // Pressed here: shown at once, before the server's word that it was.
  function press(button, velocity) {
    showPressed(button);
    if (velocity === undefined) sendButton(PRESS, button);
    else send([PRESS_VELOCITY, button & 0xff, (button >> 8) & 0xff, velocity]);
  }
  function release(button) { showPressed(button); sendButton(RELEASE, button); }

  function velocityAt(pad, clientY) {
    const box = pad.getBoundingClientRect();
    const depth = Math.min(Math.max((clientY - box.top) / Math.max(box.height, 1), 0), 1);
    return Math.round(LOUDEST - depth * (LOUDEST - SOFTEST));
  }

  // What a pad shows small below its label: its pitch when that is not the
  // sample's own, and the MIDI note that plays it.
  function metaText(cell) {
    const parts = [];
    if (cell.pitch !== undefined && cell.pitch !== null && cell.pitch !== '') parts.push(String(cell.pitch));
    if (cell.note !== undefined && cell.note !== null && cell.note !== '') parts.push('♪' + cell.note);
    return parts.join(' ');
  }

  function drawGrid(message) {
    grid = { across: Math.max(message.across | 0, 0), down: Math.max(message.down | 0, 0),
             rows: Array.isArray(message.rows) ? message.rows : [] };
    forgetWaiting();
    gridBox.textContent = '';
    heldElsewhere.clear();
    keyMap = new Map();
    grid.rows.forEach(function (row, y) {
      if (!Array.isArray(row)) return;
      row.forEach(function (cell, x) {
        if (!cell || !Number.isInteger(cell.button)) return;
        const pad = document.createElement('div');
        const label = document.createElement('span');
        const text = cell.label ? String(cell.label) : '';
        pad.className = 'pad' + (cell.empty ? ' empty' : '');
        pad.setAttribute('role', 'button');
        pad.dataset.button = String(cell.button);
        label.className = 'label';
        label.textContent = text;
        label.dataset.full = text;
        pad.appendChild(label);
        const meta = metaText(cell);
        if (meta) pad.dataset.meta = meta;
        pad.title = (text ? text + ' (' + cell.button + ')' : String(cell.button)) + (meta ? ' ' + meta : '');
        const key = y < KEY_ROWS.length ? KEY_ROWS[y][x] : undefined;
        if (key) {
          keyMap.set(key, cell.button);
          pad.dataset.key = key;
        }
        if (cell.pressed) heldElsewhere.add(cell.button);
        gridBox.appendChild(pad);
        if (cell.playing && !cell.empty) pad.dataset.playing = 'true';
      });
    });
    // Pads held here stay held across a new grid: their release is still sent.
    for (const pad of gridBox.children) showPressed(Number(pad.dataset.button));
    showConnected();
    layout();
  }

  // The sizes: the pads get what they need to be square up to the space the
  // header leaves, the log the rest; one above the other on a tall screen,
  // side by side on a wide one. Pads never go below MIN_PAD: then the grid
  // scrolls in its box.
  function fit(width, height) {
    const across = Math.max(grid.across, 1), down = Math.max(grid.down, 1);
    let gap = GAP, cellWidth = 0, cellHeight = 0;
    for (gap of [GAP, SMALL_GAP]) {
      cellWidth = (width - gap * (across - 1)) / across;
      cellHeight = (height - gap * (down - 1)) / down;
      if (Math.min(cellWidth, cellHeight) >= SMALL_PAD) break;
    }
    const side = Math.max(MIN_PAD, Math.floor(Math.min(cellWidth, cellHeight)));
    return {
      gap: gap, side: side,
      width: Math.max(side, Math.floor(Math.min(cellWidth, side * MAX_STRETCH))),
      height: Math.max(side, Math.floor(Math.min(cellHeight, side * MAX_STRETCH))),
      across: across, down: down,
    };
  }
  function extent(size, count, gap) { return count * size + (count - 1) * gap; }

  function layout() {
    const logShown = !logBox.hidden;
    // Measured without the scroll bars of the grid drawn before, which may
    // not be there once the pads have their new size.
    padsBox.style.overflow = 'hidden';
    const wide = stage.clientWidth > stage.clientHeight;
    stage.dataset.side = String(logShown && wide);
    const style = getComputedStyle(padsBox);
    const padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    const padY = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    padsBox.style.flex = '';
    if (logShown) {
      // The log keeps at least a few lines; the grid takes what square pads need.
      const stageWidth = stage.clientWidth, stageHeight = stage.clientHeight;
      if (wide) {
        const square = fit(Infinity, stageHeight - padY);
        const need = extent(square.side, square.across, square.gap) + padX;
        const room = stageWidth - Math.max(220, Math.min(0.3 * stageWidth, 420));
        padsBox.style.flex = '0 0 ' + Math.max(Math.min(need, room), 0) + 'px';
      } else {
        const square = fit(stageWidth - padX, Infinity);
        const need = extent(square.side, square.down, square.gap) + padY;
        const room = stageHeight - Math.max(96, 0.2 * stageHeight);
        padsBox.style.flex = '0 0 ' + Math.max(Math.min(need, room), 0) + 'px';
      }
    }
    const size = fit(padsBox.clientWidth - padX, padsBox.clientHeight - padY);
    gridBox.style.gridTemplateColumns = 'repeat(' + size.across + ', ' + size.width + 'px)';
    gridBox.style.gridAutoRows = size.height + 'px';
    gridBox.style.gap = size.gap + 'px';
    padsBox.style.overflow = '';
    const small = Math.min(size.width, size.height);
    gridBox.style.setProperty('--pad-font', Math.round(Math.min(Math.max(small * 0.16, 11), 26)) + 'px');
    gridBox.style.setProperty('--meta-font', Math.round(Math.min(Math.max(small * 0.11, 9), 15)) + 'px');
    fitLabels();
    if (followLog) logBox.scrollTop = logBox.scrollHeight;
  }

  // A label wraps between words; what still does not fit ends with an
  // ellipsis, so no text spills out of its pad. All labels are written, then
  // all measured, and those too long are cut by a binary search that runs for
  // all of them at once: a handful of layouts however many pads there are.
  function fitLabels() {
    const labels = [...gridBox.querySelectorAll('.label')];
    for (const label of labels) label.textContent = label.dataset.full;
    const cuts = labels.filter(overflows).map(function (label) {
      return { label: label, text: label.dataset.full, fits: 0, tooMany: label.dataset.full.length };
    });
    const shorten = function (cut, length) { cut.label.textContent = cut.text.slice(0, length).trimEnd() + '…'; };
    for (let open = cuts; open.length;) {
      for (const cut of open) shorten(cut, (cut.fits + cut.tooMany) >> 1);
      for (const cut of open) {
        const middle = (cut.fits + cut.tooMany) >> 1;
        if (overflows(cut.label)) cut.tooMany = middle; else cut.fits = middle;
      }
      open = open.filter(function (cut) { return cut.tooMany - cut.fits > 1; });
    }
    for (const cut of cuts) shorten(cut, cut.fits);
  }
  function overflows(label) {
    return label.scrollWidth > label.clientWidth + 0.5 || label.scrollHeight > label.clientHeight + 0.5;
  }

  function showConnected() {
    body.dataset.connected = String(connected);
    offlineBanner.hidden = connected;
    learnButton.disabled = !connected;
    recordButton.disabled = !connected;
    tempoButton.disabled = !connected || !tempo;
    for (const control of [tempoInput, tempoDown, tempoUp, tempoSet]) control.disabled = !connected || !tempo;
    for (const pad of gridBox.children) {
      if (connected) pad.removeAttribute('aria-disabled');
      else pad.setAttribute('aria-disabled', 'true');
    }
  }

  function showLog(shown) {
    logBox.hidden = !shown;
    logToggle.setAttribute('aria-expanded', String(shown));
    store(STORE_LOG, shown ? 'shown' : 'hidden');
    layout();
  }

  function showVelocity(on) {
    velocityToggle.setAttribute('aria-pressed', String(on));
    body.dataset.velocity = String(on);
    store(STORE_VELOCITY, on ? 'on' : 'off');
  }
  function velocityOn() { return velocityToggle.getAttribute('aria-pressed') === 'true'; }

  // The button shows what the server says, whoever started or ended the
  // take (this page, another, OSC, tambrix-send, a full disk).
  function showRecording(on, file) {
    recording = on;
    body.dataset.recording = String(on);
    recordButton.setAttribute('aria-pressed', String(on));
    const name = typeof file === 'string' ? file : '';
    recordButton.title = on ? 'Recording to ' + name + ' (press to end the take)'
                            : RECORD_TITLE + (name ? ' (last take: ' + name + ')' : '');
  }

  function sayLearn(text, hideAfter) {
    clearTimeout(learnTimer);
    learnStatus.textContent = text;
    learnStatus.hidden = !text;
    if (hideAfter) learnTimer = setTimeout(function () { learnStatus.hidden = true; }, hideAfter);
  }
  function setLearn(state) {
    learn = state;
    body.dataset.learn = state;
    learnButton.setAttribute('aria-pressed', String(state !== 'off'));
  }
  function learnPad(button) {
    socket.send(JSON.stringify({ type: 'learn', button: button }));
    setLearn('wait');
    sayLearn('Pad ' + button + ': hit a pad on your MIDI controller (Learn again cancels)');
  }
  function learned(message) {
    if (learn === 'off') return;
    setLearn('off');
    if (message.error) {
      sayLearn('Pad ' + message.button + ' not learnt: ' + message.error, 8000);
      return;
    }
    const cell = grid.rows.flat().find(function (c) { return c && c.button === message.button; });
    if (cell) {
      cell.note = message.note;
      const pad = padOf(message.button);
      if (pad) pad.dataset.meta = metaText(cell);
      fitLabels();
    }
    sayLearn('Pad ' + message.button + ' plays on MIDI note ' + message.note, 6000);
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
    if (!Array.isArray(lines)) return;
    for (const line of lines) {
      logBox.appendChild(document.createTextNode(line + '\n'));
    }
    while (logBox.childNodes.length > LOG_LINES) logBox.removeChild(logBox.firstChild);
    if (followLog) logBox.scrollTop = logBox.scrollHeight;
  }

  function onMessage(event) {
    if (typeof event.data !== 'string') return;
    let message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    if (!message || typeof message !== 'object') return;
    switch (message.type) {
      case 'grid': drawGrid(message); break;
      case 'presets': fillPicker(message.presets, message.current); break;
      case 'pad':
        if (message.pressed) heldElsewhere.add(message.button); else heldElsewhere.delete(message.button);
        showPressed(message.button);
        break;
      case 'playing': showPlaying(message.button, message.playing === true); break;
      case 'sound': noSoundBanner.hidden = message.output !== false; break;
      case 'recording': showRecording(message.on === true, message.file); break;
      case 'learned': learned(message); break;
      case 'tempo': showTempo(message); showConnected(); break;
      case 'waiting': showWaiting(message.button, message.ms); break;
      case 'log': addLog(message.lines); break;
    }
  }

  // The server lets in only the page it served: it proves that with the token.
  let token = (function () {
    const meta = document.querySelector('meta[name="tambrix-token"]');
    return meta ? meta.content : '';
  })();

  function wsAddress() {
    const port = Number(location.port || (location.protocol === 'https:' ? 443 : 80)) + 1;
    return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.hostname + ':' + port + '/' +
      (token ? '?token=' + encodeURIComponent(token) : '');
  }

  // A server started again draws a new token, and the old one is refused: so
  // before each new try the page asks its own address for the token it
  // carries now (only the page itself can read it: other sites cannot read
  // this page). A server that is not back yet leaves the token as it was.
  function reconnect() {
    fetch('/', { cache: 'no-store' })
      .then(function (answer) { return answer.ok ? answer.text() : ''; })
      .then(function (text) {
        const found = /<meta name="tambrix-token" content="([^"]*)"/.exec(text);
        if (found) token = found[1];
      })
      .catch(function () {})
      .then(connect);
  }

  function connect() {
    setState('connecting', 'connecting…');
    socket = new WebSocket(wsAddress());
    socket.binaryType = 'arraybuffer';
    socket.onopen = function () {
      retryDelay = 250;
      connected = true;
      // What the server sends now (grid, presets, states) is the truth: what
      // played before the connection went is forgotten.
      heldElsewhere.clear();
      for (const pad of gridBox.children) {
        delete pad.dataset.playing;
        showPressed(Number(pad.dataset.button));
      }
      showConnected();
      setState('connected', 'connected');
      send([HELLO]);
    };
    socket.onmessage = onMessage;
    socket.onclose = function () {
      socket = null;
      connected = false;
      picker.disabled = true;
      heldByPointer.clear();
      heldByKey.clear();
      heldElsewhere.clear();
      for (const pad of gridBox.children) {
        pad.setAttribute('aria-pressed', 'false');
        delete pad.dataset.playing;
      }
      // Whether there is sound, or a take, is the server's to say again
      // when it is back.
      noSoundBanner.hidden = true;
      showRecording(false, '');
      // The tempo, too, is the server's to say again.
      forgetWaiting();
      tempo = null;
      tempoValue.textContent = tempoShort.textContent = '\u2013';
      tempoPeers.textContent = '';
      showTempoBar(false);
      if (learn !== 'off') {
        setLearn('off');
        sayLearn('');
      }
      showConnected();
      setState('disconnected', 'disconnected, reconnecting…');
      setTimeout(reconnect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 3000);
    };
  }

  // Pointers: each finger (or the mouse) holds the pad it went down on until
  // it goes up or is cancelled, so several fingers play several pads. Without
  // a connection nothing is held: a tap must not look played when it is not.
  gridBox.addEventListener('pointerdown', function (event) {
    const pad = event.target.closest('.pad');
    if (!pad) return;
    event.preventDefault();
    if (!connected || heldByPointer.has(event.pointerId)) return;
    const button = Number(pad.dataset.button);
    if (learn === 'pick') {
      learnPad(button);
      return;
    }
    heldByPointer.set(event.pointerId, button);
    press(button, velocityOn() ? velocityAt(pad, event.clientY) : undefined);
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
    if (event.target === picker || event.target === tempoInput || event.ctrlKey || event.metaKey || event.altKey) return;
    const key = event.key.toLowerCase();
    if (!keyMap.has(key)) return;
    event.preventDefault();
    if (body.dataset.keys !== 'true') {
      // The key hints take a line of every pad of the first rows.
      body.dataset.keys = 'true';
      fitLabels();
    }
    if (!connected || event.repeat || heldByKey.has(key)) return;
    const button = keyMap.get(key);
    if (learn === 'pick') {
      learnPad(button);
      return;
    }
    heldByKey.set(key, button);
    // A key has no height to read a velocity from: a plain press is 127.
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
    const keys = [...heldByKey.values()];
    heldByKey.clear();
    for (const button of keys) release(button);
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

  logBox.addEventListener('scroll', function () {
    if (!logBox.hidden) followLog = logBox.scrollTop + logBox.clientHeight >= logBox.scrollHeight - 4;
  });
  logToggle.addEventListener('click', function () { showLog(logBox.hidden); });
  // Asks the server; the button changes when the server says the take runs.
  recordButton.addEventListener('click', function () { send([RECORD, recording ? 0 : 1]); });
  tempoButton.addEventListener('click', function () {
    showTempoBar(tempoBar.hidden);
    if (!tempoBar.hidden && tempo) tempoInput.value = tempoText(tempo.tempo);
  });
  tempoDown.addEventListener('click', function () { stepTempo(-1); });
  tempoUp.addEventListener('click', function () { stepTempo(1); });
  tempoSet.addEventListener('click', function () { sendTempo(tempoInput.valueAsNumber); });
  tempoInput.addEventListener('keydown', function (event) {
    if (event.key === 'Enter') {
      event.preventDefault();
      sendTempo(tempoInput.valueAsNumber);
    } else if (event.key === 'Escape') {
      showTempoBar(false);
      tempoInput.blur();
    }
  });
  velocityToggle.addEventListener('click', function () { showVelocity(!velocityOn()); });
  learnButton.addEventListener('click', function () {
    if (learn === 'off') {
      setLearn('pick');
      sayLearn('Learn: touch the pad that your MIDI controller should play');
      return;
    }
    if (learn === 'wait' && connected) socket.send(JSON.stringify({ type: 'learn', button: 0 }));
    setLearn('off');
    sayLearn('');
  });
  window.addEventListener('pagehide', function () { send([BYE]); });

  new ResizeObserver(function () { layout(); }).observe(stage);
  logBox.hidden = stored(STORE_LOG) === 'hidden';
  logToggle.setAttribute('aria-expanded', String(!logBox.hidden));
  showVelocity(stored(STORE_VELOCITY) === 'on');
  setLearn('off');
  showConnected();
  connect();
})();
