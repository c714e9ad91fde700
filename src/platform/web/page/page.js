// The page around the game: the list of levels with their tables, the player's fields, and one
// run of the game (a fresh module instance, as a fresh process natively) per game.
//
// The game's files live in the module's file system: the folder /veltrask holds the ten-best
// tables, which the game itself writes beside the level it plays: the shipped levels are played
// in /veltrask, a player's own level files in /veltrask/own. The tables are read from the
// browser's storage (storage.js) into each module's folder, and the tables a game changed are
// put back; the level and texture files copied in for a game are never kept.
"use strict";

const HOME = "/veltrask";
const OWN = HOME + "/own";
const TUNNEL = "tunnel";

const page = {
  levels: [],         // {id, title, file, picture, length, textures}; the tunnel first
  reader: null,       // a module instance that never plays: it reads levels and tables
  last: null,         // the last game started: {level, files, cwd, speed (a practice's),
                      // replay and args (a replay's)}
  running: false,
  game: null,         // the running game: {module, settings, ready, early keys, flight, retry}
  flight: null,       // the last game's flight (flight.js)
  linkName: false,    // the name field holds a link's name, not one the player gave
  leftAt: 0,          // the pause (counted in the flight) the page made when the player left
  endedGame: null,    // resolves when the running game has ended and its tables are kept
};

const $ = (id) => document.getElementById(id);

function playerName() {
  return $("name").value.trim() || "player";
}

function speedText() {
  return $("speed").value.trim() || "2";
}

// Practice: the distance a level's flight starts at, 0 for the start.
function fromDistance() {
  const from = Number($("from").value.trim() || "0");
  return Number.isFinite(from) && from > 0 ? from : 0;
}

// --- the tables ------------------------------------------------------------------------------

// A message about the browser's storage, shown above the list until the page is left.
function storageMessage(line) {
  console.warn(line);
  const shown = $("storage-note");
  shown.textContent = shown.textContent ? shown.textContent + "\n" + line : line;
  shown.hidden = false;
}

// The kept tables, read into a module's folders; {} when the storage cannot be read (the page
// goes on without them).
async function loadTables(M) {
  let tables = {};
  try {
    tables = await tableStore.load(storageMessage);
  } catch (e) {
    storageMessage("This browser's storage cannot be read (" + e + "): scores are not kept.");
  }
  for (const folder of tableStore.FOLDERS) {
    try { M.FS.mkdir(folder); } catch (e) { /* there already */ }
  }
  for (const [path, bytes] of Object.entries(tables)) M.FS.writeFile(path, bytes);
  return tables;
}

// The tables in a module's folders that differ from `taken` ({path: bytes}).
function changedTables(M, taken) {
  const changed = {};
  for (const folder of tableStore.FOLDERS) {
    let names = [];
    try { names = M.FS.readdir(folder); } catch (e) { continue; }
    for (const name of names) {
      const path = folder + "/" + name;
      if (!tableStore.TABLE_PATH.test(path)) continue;
      let bytes;
      try { bytes = M.FS.readFile(path); } catch (e) { continue; }
      const before = taken[path];
      if (!before || before.length !== bytes.length || before.some((b, i) => b !== bytes[i])) {
        changed[path] = bytes;
      }
    }
  }
  return changed;
}

// --- the reader instance -------------------------------------------------------------------

async function startReader() {
  const M = await createVeltrask({
    noInitialRun: true,
    canvas: document.createElement("canvas"),
    print: () => {},
    printErr: (line) => console.warn(line),
  });
  await loadTables(M);
  try { M.FS.mkdir("/shipped"); } catch (e) { /* there already */ }
  M.FS.chdir(HOME);
  page.reader = M;
}

async function refreshTables() {
  if (!page.reader) return;
  await loadTables(page.reader);
  showLevels();
}

// The level's table in this browser, best first, or null when it has none yet.
function tableOf(levelPath) {
  const json = page.reader.ccall("veltrask_table_json", "string", ["string"], [levelPath]);
  return JSON.parse(json);
}

// Where the game finds a level, as the reader sees the same folders.
function levelPath(level) {
  if (level.id === TUNNEL) return HOME + "/random generated";
  if (level.own) return OWN + "/" + level.file;
  return HOME + "/" + level.file;
}

function bestOf(level) {
  const table = tableOf(levelPath(level));
  if (!table) return null;
  const name = playerName();
  let best = null;
  for (const [who, score] of table) {
    if (who === name && score !== null && (best === null || score > best)) best = score;
  }
  return best;
}

// --- the list ----------------------------------------------------------------------------

// The shipped levels in the order levels.tsv lists them (easiest first), behind the tunnel.
async function listLevels() {
  const tunnel = { id: TUNNEL, title: "Endless tunnel", file: null, picture: null,
    length: "endless", textures: [] };
  const text = await (await fetch("levels/levels.tsv")).text();
  // How forgiving the level tool finds each level: name, share of wins with 25 ms slips.
  const forgiving = {};
  const figures = await fetch("levels/forgiveness.tsv");
  if (figures.ok) {
    for (const line of (await figures.text()).split("\n")) {
      const [id, share] = line.split("\t");
      if (share) forgiving[id] = share;
    }
  }
  page.levels = [tunnel];
  for (const line of text.split("\n")) {
    if (!line.trim()) continue;
    const [id, title] = line.split("\t");
    page.levels.push({ id, title, file: id + ".lvl", picture: "pictures/" + id + ".png",
      length: "", textures: null, forgiving: forgiving[id] || null });
  }
  showLevels();
}

// A player's own level as the list holds it, measured with the game's own reader.
function ownLevel(name, files) {
  const scratch = "/shipped/own.lvl";
  page.reader.FS.writeFile(scratch, files[name]);
  const length = page.reader.ccall("veltrask_level_length", "number", ["string"], [scratch]);
  page.reader.FS.unlink(scratch);
  return { id: "own:" + name, title: name, file: name, own: true, files, picture: null,
    units: length >= 0 ? length : null, length: length >= 0 ? length + " units" : "?" };
}

// The player's own levels kept in this browser, behind the shipped ones.
async function listOwnLevels() {
  let kept = [];
  try {
    kept = await levelStore.list();
  } catch (e) {
    storageMessage("This browser's storage cannot give your own levels (" + e + ").");
  }
  for (const { name, files } of kept) page.levels.push(ownLevel(name, files));
  showLevels();
}

// Each level's length and textures, read with the game's own reader; the files are fetched
// side by side.
async function measureLevels() {
  const shipped = page.levels.filter((level) => level.id !== TUNNEL && !level.own);
  const files = await Promise.all(shipped.map((level) => fetchBytes("levels/" + level.file)));
  for (const [i, level] of shipped.entries()) {
    const bytes = files[i];
    const where = "/shipped/" + level.file;
    page.reader.FS.writeFile(where, bytes);
    const length = page.reader.ccall("veltrask_level_length", "number", ["string"], [where]);
    level.length = length >= 0 ? length + " units" : "?";
    level.units = length >= 0 ? length : null;
    level.textures = JSON.parse(
      page.reader.ccall("veltrask_level_textures", "string", ["string"], [where])) || [];
  }
  showLevels();
}

function linkFor(level) {
  const q = new URLSearchParams({ level: level.id, speed: speedText(), name: playerName() });
  return "index.html?" + q.toString();
}

function showLevels() {
  const list = $("levels");
  list.textContent = "";
  for (const level of page.levels) {
    const item = document.createElement("li");
    item.dataset.level = level.id;
    let picture;
    if (level.picture) {
      picture = document.createElement("img");
      picture.src = level.picture;
      picture.alt = level.title;
    } else {
      picture = document.createElement("div");
      picture.className = "noimg";
    }
    const info = document.createElement("div");
    info.className = "info";
    const title = document.createElement("div");
    title.className = "title";
    title.textContent = level.title;
    const facts = document.createElement("div");
    facts.className = "facts";
    const best = page.reader ? bestOf(level) : null;
    facts.textContent = "Length: " + (level.length || "…") +
      (level.forgiving ? " · Wins " + level.forgiving + "% with 25 ms slips" : "") +
      " · Your best: " + (best === null ? "–" : best);
    item.dataset.best = best === null ? "" : String(best);
    info.append(title, facts);
    const play = document.createElement("button");
    play.type = "button";
    play.className = "play";
    play.textContent = "Play";
    play.onclick = () => startLevel(level);
    const table = document.createElement("button");
    table.type = "button";
    table.className = "table";
    table.textContent = "Table";
    table.onclick = () => showTable(level, item);
    let last;
    if (level.own) {
      // A link cannot carry the player's own file: it can be removed instead.
      last = document.createElement("button");
      last.type = "button";
      last.className = "remove";
      last.textContent = "Remove";
      last.onclick = () => removeOwnLevel(level);
    } else {
      last = document.createElement("a");
      last.textContent = "link";
      last.href = linkFor(level);
      last.onmouseenter = () => { last.href = linkFor(level); };
    }
    item.append(picture, info, play, table, last);
    const watch = watchButton(level);
    if (watch) play.after(watch);
    list.appendChild(item);
  }
  if (typeof boardShowLevels === "function") boardShowLevels(list);
}

// The ten best of a level, shown where the player asked for them (below its entry in the list,
// or below the game's outcome), in view.
function showTable(level, near) {
  const rows = $("table-rows");
  rows.textContent = "";
  const table = page.reader ? tableOf(levelPath(level)) : null;
  $("table-title").textContent = "Ten best: " + level.title;
  if (!table) {
    const row = document.createElement("li");
    row.textContent = "No game played on this level in this browser yet.";
    rows.appendChild(row);
  } else {
    for (const [who, score] of table) {
      const row = document.createElement("li");
      row.textContent = who + " " + (score === null ? "?" : score);
      rows.appendChild(row);
    }
  }
  const view = $("table-view");
  if (near) near.after(view);
  view.hidden = false;
  view.scrollIntoView({ block: "nearest" });
}

// --- a game --------------------------------------------------------------------------------

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(url + ": " + response.status);
  return new Uint8Array(await response.arrayBuffer());
}

// `replay`: {replay: bytes, args: [speed, name]} to fly a replay instead of playing.
async function startLevel(level, replay) {
  if (level.own) {
    startGame({ level, files: level.files, cwd: OWN });
    return;
  }
  const files = {};
  if (level.id !== TUNNEL) {
    files[level.file] = await fetchBytes("levels/" + level.file);
    let textures = level.textures;
    if (!textures) {
      page.reader.FS.writeFile("/shipped/" + level.file, files[level.file]);
      textures = JSON.parse(page.reader.ccall("veltrask_level_textures", "string", ["string"],
        ["/shipped/" + level.file])) || [];
    }
    for (const name of textures) files[name] = await fetchBytes("levels/" + name);
  }
  const from = level.id !== TUNNEL && !replay ? fromDistance() : 0;
  if (from > 0) {
    startPractice(level, files, from);
    return;
  }
  startGame(Object.assign({ level, files, cwd: HOME }, replay || {}));
}

// Practice from distance `from`: a copy of the level cut there, which the game plays beside the
// level as LEVEL-from-D.lvl, with a table of its own, at the speed the level has there.
function startPractice(level, files, from) {
  const name = level.file.replace(/\.lvl$/, "") + "-from-" + from + ".lvl";
  page.reader.FS.writeFile("/shipped/" + level.file, files[level.file]);
  const speed = page.reader.ccall("veltrask_practice_copy", "number",
    ["string", "number", "number", "string"],
    ["/shipped/" + level.file, from, Number(speedText()), "/shipped/" + name]);
  if (!(speed > 0)) {
    showEnded("No practice of " + level.title + " from " + from + ": the course does not " +
      "reach there.", "");
    return;
  }
  files[name] = page.reader.FS.readFile("/shipped/" + name);
  const practice = { id: level.id + "-from-" + from, title: level.title + " from " + from,
    file: name, picture: null, length: "", textures: level.textures,
    units: level.units ? level.units - from : null };
  startGame({ level: practice, files, cwd: HOME, speed: String(speed) });
}

// The player's own level: the .lvl file and the textures it names, picked with it. Only those
// are copied for the game, and none named like a table (it would take the place of a kept one);
// a texture the level names and the player did not pick is named before any game starts.
async function startOwnFile(picked) {
  const level = picked.find((file) => file.name.toLowerCase().endsWith(".lvl"));
  if (!level) {
    showEnded(null, "Pick a level file (.lvl), with the textures it names.");
    return;
  }
  const files = {};
  files[level.name] = new Uint8Array(await level.arrayBuffer());
  const scratch = "/shipped/picked.lvl";
  page.reader.FS.writeFile(scratch, files[level.name]);
  const textures = JSON.parse(page.reader.ccall("veltrask_level_textures", "string",
    ["string"], [scratch])) || [];
  page.reader.FS.unlink(scratch);
  const missing = [];
  for (const name of textures) {
    const file = picked.find((f) => f.name === name);
    if (file) files[name] = new Uint8Array(await file.arrayBuffer());
    else missing.push(name);
  }
  const tableNamed = Object.keys(files).filter((name) => /\.hgh$/i.test(name));
  if (tableNamed.length) {
    showEnded(tableNamed.join(", ") + " is named like a ten-best table: rename it.", "");
    return;
  }
  if (missing.length) {
    showEnded(level.name + " needs " + missing.join(", ") + ": pick " +
              (missing.length > 1 ? "them" : "it") + " with the level.", "");
    return;
  }
  // Kept in this browser and listed, in the place of a kept level of the same name.
  const own = ownLevel(level.name, files);
  try {
    await levelStore.keep(level.name, files);
  } catch (e) {
    storageMessage("Your level could not be kept in this browser (" + e + ").");
  }
  page.levels = page.levels.filter((l) => l.id !== own.id).concat([own]);
  showLevels();
  startGame({ level: own, files, cwd: OWN });
}

// Takes a kept level of the player's out of the list and the browser; its table stays.
async function removeOwnLevel(level) {
  try {
    await levelStore.remove(level.file);
  } catch (e) {
    storageMessage("Your level could not be removed from this browser (" + e + ").");
    return;
  }
  page.levels = page.levels.filter((l) => l.id !== level.id);
  showLevels();
}

function showEnded(errorText, text) {
  $("error").hidden = !errorText;
  $("error").textContent = errorText || "";
  $("ended-text").textContent = text;
  $("play-again").hidden = !page.last;
  $("ended-table").hidden = !page.last;
  $("ended").hidden = false;
}

// How a game ended, in words, for the line shown after it.
function endedText(title, flight, status) {
  const outcome = flight.outcome();
  if (outcome) return title + ": " + outcome + ".";
  if (status !== 39) return title + ": the game ended on an error.";
  if (flight.ticks === 0) return title + ": quit before the flight began.";
  return title + ": quit at distance " + distanceText(flight.distance) + ", score " +
    scoreText(flight.score) + " (a game quit before its end is not recorded).";
}

// Listeners a game's module leaves on the document and the window (its runtime adds some it
// never takes away): noted while a game starts and runs, and taken away at its end, so that no
// ended game is kept alive by them. The page's own listeners are all added before any game.
const listenerLedger = (() => {
  const noted = [];
  let noting = false;
  for (const target of [window, document]) {
    const add = target.addEventListener.bind(target);
    target.addEventListener = (type, listener, options) => {
      if (noting) noted.push([target, type, listener, options]);
      add(type, listener, options);
    };
  }
  return {
    start() { noting = true; },
    end() {
      noting = false;
      for (const [target, type, listener, options] of noted.splice(0)) {
        target.removeEventListener(type, listener, options);
      }
    },
  };
})();

// A fresh canvas for each game, in the old one's place: the old one keeps the ended game's
// context and listeners, which go with it.
function freshCanvas() {
  const old = $("canvas");
  const canvas = old.cloneNode(false);
  old.replaceWith(canvas);
  return canvas;
}

// Sends a key to the running game, as if pressed (press true) or let go on the canvas. Keys sent
// before the game takes keys wait for it.
function sendKey(key, press) {
  const game = page.game;
  if (!game) return;
  if (!game.ready) {
    game.early.push([key, press]);
    return;
  }
  // The export itself, not ccall: ccall into a game that sleeps between ticks would wait for
  // the game to end, and keep it from ending.
  game.module._veltrask_page_key(key.charCodeAt(0), press ? 1 : 0);
}

function tapKey(key) {
  sendKey(key, true);
  sendKey(key, false);
}

function startGame(game, firstKeys = []) {
  if (page.running) return;
  page.running = true;
  page.last = game;
  $("ended").hidden = true;
  $("table-view").hidden = true;
  $("list").hidden = true;
  $("player").hidden = true;
  $("game").hidden = false;
  $("game-title").textContent = game.level.title;
  $("game-player").textContent = "Flying as " + playerName() +
    (page.linkName ? " (the name in the link)" : "") + ".";

  const args = game.args ? game.args.slice() : [game.speed || speedText(), playerName()];
  if (game.level.id !== TUNNEL) args.push(game.level.file);
  const output = [];
  let events = "";  // the game's event lines, for its replay
  const flight = new Flight();
  const running = { module: null, settings: null, ready: false, early: [], flight,
    retry: false };
  page.game = running;
  page.flight = flight;
  game.beat = null;
  let keeping = Promise.resolve();
  let letGo = null;  // lets the tables' lock go, while this game holds it
  let taken = {};    // the tables as read under the lock
  let finish;
  page.endedGame = new Promise((resolve) => { finish = resolve; });

  // Before the game writes its score: the lock, then the tables as every tab kept them.
  async function takeKeptTables(M) {
    letGo = await tableStore.hold();
    taken = await loadTables(M);
  }

  // Once the score is written: the tables it changed are kept, and the lock let go.
  function keepTables(M) {
    const changed = changedTables(M, taken);
    keeping = keeping.then(() => tableStore.save(changed)).catch((e) => {
      storageMessage("The score could not be kept in this browser (" + e + ").");
    }).finally(() => {
      if (letGo) letGo();
      letGo = null;
    });
  }

  listenerLedger.start();
  const canvas = freshCanvas();
  const settings = {
    arguments: args,
    canvas,
    print: (line) => {
      console.log(line);
      output.push(line);
      if (output.length > 200) output.splice(0, output.length - 100);
    },
    printErr: (line) => console.warn(line),
    onTick: (lines) => {
      events += lines;
      flight.take(lines);
      flightShown(game, flight);
    },
    preRun: [(M) => {
      M.addRunDependency("tables");
      if (game.replay) M.FS.writeFile(REPLAY_FILE, game.replay);
      loadTables(M).then(() => {
        for (const [name, bytes] of Object.entries(game.files)) {
          M.FS.writeFile(game.cwd + "/" + name, bytes);
        }
        M.FS.chdir(game.cwd);
        M.removeRunDependency("tables");
      });
    }],
    onExit: (status) => ended(status),
    onAbort: (what) => ended(-1, String(what)),
    soundMuted: soundMuted(),
  };
  running.settings = settings;
  settings.takeKeptTables = () => takeKeptTables(settings);
  settings.keepTables = () => keepTables(settings);
  // The canvas gets the keyboard once the game takes keys: a key pressed before that would
  // reach no game. Keys the page sent before then follow.
  settings.onGameReady = () => {
    canvas.focus();
    Promise.resolve().then(() => {
      running.module = settings;
      running.ready = true;
      for (const [key, press] of running.early.splice(0)) sendKey(key, press);
    });
  };
  for (const key of firstKeys) tapKey(key);
  flightShown(game, flight);

  let over = false;
  async function ended(status, why) {
    if (over) return;
    over = true;
    await keeping;
    if (letGo) letGo();
    letGo = null;
    listenerLedger.end();
    // The ended game's WebGL context is let go: the browser keeps a live context, and with it
    // the functions the game's runtime hung on it, and so the whole ended game.
    const gl = settings.ctx;
    const lose = gl && !gl.isContextLost() && gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    // The runtime leaves one of its GL functions as a global of the page.
    delete window._emscripten_glShaderSource;
    running.ready = false;
    page.game = null;
    page.running = false;
    document.body.dataset.lastStatus = String(status);
    const flown = game.replay ? game.replay : recordReplay(game.level, events);
    if (flown && !game.replay && typeof boardPost === "function") boardPost(game.level, flown);
    $("replay-link").hidden = !flown;
    if (flown) $("replay-link").href = replayLink(flown);
    if (running.retry && status === 39) {
      await refreshTables();
      finish(status);
      // From a task of its own: the new game's runtime keeps the stack it was made on (in an
      // error it makes), and a stack through this game's functions would keep this game.
      setTimeout(startGame, 0, game, ["u"]);
      return;
    }
    $("game").hidden = true;
    $("list").hidden = false;
    $("player").hidden = false;
    let errorText = null;
    const first = output.findIndex((line) => line.startsWith("[E] "));
    if (first >= 0) errorText = output.slice(first).join("\n").trimEnd();
    if (why) errorText = (errorText ? errorText + "\n" : "") + why;
    showEnded(errorText, endedText(game.level.title, flight, status));
    await refreshTables();
    finish(status);
  }

  createVeltrask(settings).catch((e) => ended(-1, String(e)));
}

// The figures to beat on a level: the best of its table and the player's own best, or nulls.
function toBeat(level) {
  const table = page.reader ? tableOf(levelPath(level)) : null;
  let best = null;
  for (const [, score] of table || []) {
    if (score !== null && (best === null || score > best)) best = score;
  }
  return { best, yours: page.reader ? bestOf(level) : null };
}

// The flight beside the picture: distance, score, speed, how far along the level, what to beat;
// a speed rise marked for a while; how to go on when paused or ended.
const FASTER_SHOWN_TICKS = 80;  // two seconds of flight
function flightShown(game, flight) {
  const level = game.level;
  if (!game.beat) game.beat = toBeat(level);
  $("fly-distance").textContent = distanceText(Math.floor(flight.distance));
  $("fly-score").textContent = scoreText(flight.score);
  $("fly-speed").textContent = String(Number(flight.speed.toPrecision(3)));
  const units = level.id === TUNNEL ? null : level.units;
  const along = units ? Math.max(0, Math.min(1, flight.distance / units)) : null;
  $("fly-progress").textContent = along === null ? (level.id === TUNNEL ? "endless" : "–")
    : Math.floor(along * 100) + " %";
  $("fly-bar").style.width = along === null ? "0" : along * 100 + "%";
  const { best, yours } = game.beat;
  $("fly-best").textContent = best === null ? "none yet"
    : best + (yours !== null && yours !== best ? " (yours " + yours + ")" : "");
  const rise = flight.faster && flight.ticks - flight.faster.tick < FASTER_SHOWN_TICKS;
  $("fly-faster").hidden = !rise;
  if (rise) $("fly-faster").textContent = "Faster! Speed " + flight.faster.speed;
  $("flight").dataset.state = flight.state;
  let note = "";
  if (flight.ended) {
    note = flight.outcome() + ". " + controls.howToRetry();
  } else if (flight.state === "paused") {
    note = (page.leftAt === flight.pauses ? "Paused while you were away. " : "Paused. ") +
      controls.howToGoOn();
  } else if (flight.state === "start") {
    note = controls.howToStart();
  }
  $("fly-note").textContent = note;
}

// After a crash or a win: the same level again at once, flying (the game ends as with Q).
function retry() {
  const game = page.game;
  if (!game || !game.flight.ended || game.retry) return;
  game.retry = true;
  tapKey("q");
}
page.retry = retry;

// --- sound ---------------------------------------------------------------------------------

// The sound's switch, kept by the browser. The running game follows it at once: it reads
// Module["soundMuted"] once a loop.
const SOUND_KEY = "veltrask3d.sound";

function soundMuted() {
  return !$("sound").checked;
}

function setUpSound() {
  $("sound").checked = localStorage.getItem(SOUND_KEY) !== "off";
  $("sound").addEventListener("change", () => {
    localStorage.setItem(SOUND_KEY, soundMuted() ? "off" : "on");
    if (page.game) page.game.settings.soundMuted = soundMuted();
    if (page.running) $("canvas").focus();  // the keys stay the game's
  });
}

// --- start-up ------------------------------------------------------------------------------

// A game ends through exit(), which unwinds the program's stack by throwing its status: the
// page has it through onExit already, so it is no error for the console.
window.addEventListener("error", (event) => {
  if (event.error && event.error.name === "ExitStatus") event.preventDefault();
});

async function main() {
  setUpSound();
  $("name").value = localStorage.getItem("veltrask3d.name") || "";
  $("name").addEventListener("change", () => {
    localStorage.setItem("veltrask3d.name", $("name").value);
    page.linkName = false;
    showLevels();
  });
  $("play-again").onclick = () => {
    if (page.last) startGame(page.last);
  };
  $("ended-table").onclick = () => {
    if (page.last) showTable(page.last.level, $("ended"));
  };
  $("table-close").onclick = () => { $("table-view").hidden = true; };
  $("level-file").addEventListener("change", (event) => {
    const picked = Array.from(event.target.files);
    event.target.value = "";
    if (picked.length) startOwnFile(picked);
  });
  controls.install($("game"));
  $("fullscreen").hidden = !document.fullscreenEnabled;
  $("fullscreen").onclick = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $("game").requestFullscreen().catch((e) => console.warn("Full screen:", e));
    $("canvas").focus();
  };

  const query = new URLSearchParams(location.search);
  // A link's name only where this browser keeps none, and it is not kept: the player who got
  // the link keeps their own name once they give one.
  if (query.has("name") && !$("name").value) {
    $("name").value = query.get("name");
    page.linkName = true;
  }
  if (query.has("speed")) $("speed").value = query.get("speed");
  if (query.has("from")) $("from").value = query.get("from");

  await startReader();
  await listLevels();
  await listOwnLevels();
  if (typeof boardStart === "function") boardStart();
  if (query.has("replay")) {
    let bytes = null;
    try { bytes = base64UrlToBytes(query.get("replay")); } catch (e) { /* not base64 */ }
    if (bytes) startReplay(bytes);
    else showEnded("The link's replay is damaged.", "");
  } else if (query.has("level")) {
    const wanted = query.get("level");
    const level = page.levels.find((l) => l.id === wanted);
    if (level) startLevel(level);
    else showEnded("No level named \"" + wanted + "\" here.", "");
  }
  await measureLevels();
  document.body.dataset.ready = "1";
}

main();
