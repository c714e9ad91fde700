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
  link: null,         // whose link opened the page: {name, best} (never the player's name)
  leftAt: 0,          // the pause (counted in the flight) the page made when the player left
  endedGame: null,    // resolves when the running game has ended and its tables are kept
};

const $ = (id) => document.getElementById(id);

function playerName() {
  return $("name").value.trim() || "player";
}

// A number as the level tool reads one (strtof): the whole text a decimal number, held as a
// float; null for any other text ("700abc", "NaN", "1e309").
function floatOf(text) {
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return null;
  const value = Math.fround(Number(text));
  return Number.isFinite(value) ? value : null;
}

function speedText() {
  return $("speed").value.trim() || "2";
}

// The speed field's fault in the level tool's words, or null.
function speedFault() {
  return floatOf(speedText()) === null ? "--speed needs a number, not '" + speedText() + "'"
    : null;
}

// Practice: the distance a level's flight starts at, 0 for the start (an empty field); the field's
// fault in the level tool's words, or null.
function fromDistance() {
  const text = $("from").value.trim();
  if (!text) return { from: 0, fault: null };
  const from = floatOf(text);
  if (from === null || !(from > 0)) {
    return { from: 0, fault: "--from needs a positive distance, not '" + text + "'" };
  }
  return { from, fault: null };
}

// A practice copy's name for distance `from`, as the level tool names it: the shortest decimal
// that reads back as the same float, written out in full (no exponent), with "_" for its point,
// so that every distance has a table of its own (the game names the table after the copy's name
// up to its first dot): 100.5 -> "easy-from-100_5", 1.5e6 -> "easy-from-1500000".
function practiceStem(stem, from) {
  const value = Math.fround(from);
  let text = String(value);
  for (let precision = 1; precision <= 9; precision++) {
    const shorter = value.toPrecision(precision);
    if (Math.fround(parseFloat(shorter)) === value) {
      text = shorter;
      break;
    }
  }
  const sign = text.startsWith("-") ? "-" : "";
  if (sign) text = text.slice(1);
  let exponent = 0;
  const e = text.indexOf("e");
  if (e >= 0) {
    exponent = Number(text.slice(e + 1));
    text = text.slice(0, e);
  }
  const dot = text.indexOf(".");
  let digits = dot >= 0 ? text.slice(0, dot) + text.slice(dot + 1) : text;
  let point = (dot >= 0 ? dot : text.length) + exponent;
  if (point <= 0) {
    digits = "0".repeat(1 - point) + digits;
    point = 1;
  }
  digits = point >= digits.length ? digits + "0".repeat(point - digits.length)
    : digits.slice(0, point) + "_" + digits.slice(point);
  return stem + "-from-" + sign + digits;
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
  for (const folder of tableStore.FOLDERS) makeFolder(M, folder);
  for (const [path, bytes] of Object.entries(tables)) {
    makeFolder(M, path.slice(0, path.lastIndexOf("/")));
    M.FS.writeFile(path, bytes);
  }
  return tables;
}

function makeFolder(M, folder) {
  try { M.FS.mkdir(folder); } catch (e) { /* there already */ }
}

// The folders a module's tables may be in: the shipped levels', own levels' folders by hash.
function tableFolders(M) {
  const folders = tableStore.FOLDERS.slice();
  let own = [];
  try { own = M.FS.readdir(OWN); } catch (e) { /* none */ }
  for (const name of own) {
    if (tableStore.OWN_FOLDER.test(name)) folders.push(OWN + "/" + name);
  }
  return folders;
}

// The tables in a module's folders that differ from `taken` ({path: bytes}).
function changedTables(M, taken) {
  const changed = {};
  for (const folder of tableFolders(M)) {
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
  if (level.own) return level.cwd + "/" + level.file;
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
  // How forgiving the level tool finds each level: name, share of wins with 25 ms slips, each
  // press's slack, share of wins by sight reacting 200 ms late.
  const forgiving = {};
  const figures = await fetch("levels/forgiveness.tsv");
  if (figures.ok) {
    for (const line of (await figures.text()).split("\n")) {
      const [id, slips, , sight] = line.split("\t");
      if (slips && sight) forgiving[id] = { slips, sight };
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

// A player's own level as the list holds it, measured with the game's own reader. It is played
// in a folder named by its bytes' hash, where its table is too.
function ownLevel(name, hash, files, key) {
  const scratch = "/shipped/own.lvl";
  page.reader.FS.writeFile(scratch, files.get(name));
  const length = page.reader.ccall("veltrask_level_length", "number", ["string"], [scratch]);
  page.reader.FS.unlink(scratch);
  return { id: "own:" + name + "#" + hash, title: name, file: name, own: true, files, key,
    cwd: OWN + "/" + hash, picture: null, units: length >= 0 ? length : null,
    length: length >= 0 ? length + " units" : "?" };
}

// The player's own levels kept in this browser, behind the shipped ones.
async function listOwnLevels() {
  let kept = [];
  try {
    kept = await levelStore.list();
  } catch (e) {
    storageMessage("This browser's storage cannot give your own levels (" + e + ").");
  }
  for (const { key, name, hash, files } of kept) page.levels.push(ownLevel(name, hash, files, key));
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

// A link to a level: the level, its speed, and whose link it is with their best (the receiver
// flies under their own name).
function linkFor(level) {
  const q = new URLSearchParams({ level: level.id, speed: speedText(), name: playerName() });
  const best = page.reader ? bestOf(level) : null;
  if (best !== null) q.set("best", String(best));
  return "index.html?" + q.toString();
}

// What the list says of a level: length, how hard, the player's best, tries, how far a level not
// won yet was flown.
function levelFacts(level, best, done) {
  const facts = [];
  if (level.length && level.length !== "endless") facts.push(level.length);
  if (level.id === TUNNEL) facts.push("endless");
  if (best !== null) facts.push("best " + best);
  if (done.tries) facts.push(done.tries + (done.tries === 1 ? " try" : " tries"));
  if (!done.won && done.furthest > 0 && level.units) {
    facts.push("furthest " + Math.floor(done.furthest) + " of " + level.units);
  }
  return facts.join(" · ");
}

function mark(className, text) {
  const made = document.createElement("span");
  made.className = className;
  made.textContent = text;
  return made;
}

function button(className, text, onclick) {
  const made = document.createElement("button");
  made.type = "button";
  made.className = className;
  made.textContent = text;
  made.onclick = onclick;
  return made;
}

// One entry of the list: picture, title with its won mark and difficulty, facts, controls.
function levelEntry(level, next) {
  const item = document.createElement("li");
  item.dataset.level = level.id;
  const picture = document.createElement(level.picture ? "img" : "div");
  if (level.picture) {
    picture.src = level.picture;
    picture.alt = "";
    picture.loading = "lazy";
  } else {
    picture.className = "noimg";
  }
  const done = progress.of(level.id);
  const best = page.reader ? bestOf(level) : null;
  const info = document.createElement("div");
  info.className = "info";
  const title = document.createElement("div");
  title.className = "title";
  title.textContent = level.title;
  if (done.won) title.append(" ", mark("won", "✓ won"));
  if (level.id === next) title.append(" ", mark("next-mark", "next"));
  // The word from how often a player flying by sight wins, 200 ms late to react.
  const word = level.forgiving ? progress.difficulty(level.forgiving.sight) : null;
  if (word) {
    const hard = document.createElement("span");
    hard.className = "difficulty";
    hard.textContent = word;
    hard.title = "Wins " + level.forgiving.sight + "% of flights by sight reacting 200 ms " +
      "late, " + level.forgiving.slips + "% with 25 ms slips";
    title.append(" ", hard);
  }
  const facts = document.createElement("div");
  facts.className = "facts";
  facts.textContent = levelFacts(level, best, done);
  item.dataset.best = best === null ? "" : String(best);
  item.dataset.won = done.won ? "1" : "";
  info.append(title, facts);
  const play = button("play", "Play", () => openLevel(level));
  const table = button("table", "Table", () => showTable(level, item));
  item.append(picture, info, play, table, ...linkAndRemove(level));
  const watch = watchButton(level);
  if (watch) play.after(watch);
  if (level.id === next) item.classList.add("next");
  return item;
}

function linkAndRemove(level) {
  const link = document.createElement("a");
  link.className = "link";
  link.textContent = "Link";
  if (!level.own) {
    link.href = linkFor(level);
    link.onmouseenter = link.onfocus = () => { link.href = linkFor(level); };
    return [link];
  }
  // An own level's link carries its files, when they are small enough.
  levelLink.fragmentOf(level.files).then((made) => {
    if (made.fragment) {
      link.href = "index.html" + made.fragment;
      return;
    }
    link.href = "#";
    link.onclick = (event) => {
      event.preventDefault();
      showEnded(level.title + " packs into " + made.tooLarge + " characters, more than the " +
        levelLink.LINK_LIMIT + " a link carries: send the level file and its textures instead.",
        "");
    };
  }).catch((e) => console.warn("No link for " + level.title + ":", e));
  return [link, button("remove", "Remove", () => removeOwnLevel(level))];
}

function showLevels() {
  const list = $("levels");
  list.textContent = "";
  const shipped = page.levels.filter((level) => level.id !== TUNNEL && !level.own);
  const won = shipped.filter((level) => progress.of(level.id).won).length;
  const next = (shipped.find((level) => !progress.of(level.id).won) || {}).id;
  $("won-count").textContent = shipped.length ? "· " + won + " of " + shipped.length + " won" : "";
  for (const level of page.levels) list.appendChild(levelEntry(level, next));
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

// A level the player picked (in the list, a link, Forward): their name asked once, a history
// entry of its own (Back leads to the list), then the game.
async function openLevel(level, fromHistory) {
  if (page.running) return;
  await askedName(level);
  if (!fromHistory) history.pushState({ level: level.id }, "", "?level=" + level.id);
  await startLevel(level);
}

// The shipped level's files, as a Map name -> bytes: the level and the textures it names.
async function shippedFiles(level) {
  const files = new Map();
  if (level.id === TUNNEL) return files;
  files.set(level.file, await fetchBytes("levels/" + level.file));
  let textures = level.textures;
  if (!textures) {
    // Before the list measured it (a link's level): its textures and length, now.
    const where = "/shipped/" + level.file;
    page.reader.FS.writeFile(where, files.get(level.file));
    textures = JSON.parse(page.reader.ccall("veltrask_level_textures", "string", ["string"],
      [where])) || [];
    const length = page.reader.ccall("veltrask_level_length", "number", ["string"], [where]);
    if (length >= 0) level.units = length;
  }
  for (const name of textures) files.set(name, await fetchBytes("levels/" + name));
  return files;
}

// `replay`: {replay: bytes, args: [speed, name]} to fly a replay instead of playing; `practice`:
// a distance to start from instead of the From field's.
async function startLevel(level, replay, practice) {
  if (!replay) {
    const fault = speedFault() || (practice ? null : fromDistance().fault);
    if (fault) {
      showEnded(fault, "");
      return;
    }
  }
  const files = level.own ? new Map(level.files) : await shippedFiles(level);
  const cwd = level.own ? level.cwd : HOME;
  const from = level.id === TUNNEL || replay ? 0 : practice || fromDistance().from;
  if (from > 0) {
    startPractice(level, files, from, cwd);
    return;
  }
  startGame(Object.assign({ level, files, cwd }, replay || {}));
}

// Practice from distance `from`: a copy of the level cut there, which the game plays beside the
// level as LEVEL-from-D.lvl, with a table of its own, at the speed the level has there. Its
// distance is told as the level's own (from + the copy's).
function startPractice(level, files, from, cwd) {
  const name = practiceStem(level.file.replace(/\.lvl$/, ""), from) + ".lvl";
  page.reader.FS.writeFile("/shipped/" + level.file, files.get(level.file));
  const speed = page.reader.ccall("veltrask_practice_copy", "number",
    ["string", "number", "number", "string"],
    ["/shipped/" + level.file, from, Number(speedText()), "/shipped/" + name]);
  if (!(speed > 0)) {
    const end = level.units === null || level.units === undefined ? "its end" : level.units;
    showEnded("--from " + from + ": the course runs from 0 to " + end + "; practice starts " +
      "between them", "");
    return;
  }
  files.set(name, page.reader.FS.readFile("/shipped/" + name));
  const practice = { id: level.id + "-from-" + from, title: level.title + " from " + from,
    file: name, picture: null, length: "", textures: level.textures, units: level.units,
    from, of: level, own: level.own, cwd };
  startGame({ level: practice, files, cwd, speed: String(speed) });
}

// The player's own level: the .lvl file and the textures it names, picked with it. Only those
// are copied for the game, and none named like a table (it would take the place of a kept one)
// or not as a plain file name; a texture the level names and the player did not pick is named
// before any game starts.
async function startOwnFile(picked) {
  const level = picked.find((file) => file.name.toLowerCase().endsWith(".lvl"));
  if (!level) {
    showEnded(null, "Pick a level file (.lvl), with the textures it names.");
    return;
  }
  const files = new Map([[level.name, new Uint8Array(await level.arrayBuffer())]]);
  const scratch = "/shipped/picked.lvl";
  page.reader.FS.writeFile(scratch, files.get(level.name));
  const textures = JSON.parse(page.reader.ccall("veltrask_level_textures", "string",
    ["string"], [scratch])) || [];
  page.reader.FS.unlink(scratch);
  const fault = ownFileFault(level.name, textures, picked);
  if (fault) {
    showEnded(fault, "");
    return;
  }
  for (const name of textures) {
    const file = picked.find((f) => f.name === name);
    files.set(name, new Uint8Array(await file.arrayBuffer()));
  }
  openLevel(await keepOwnLevel(level.name, files));
}

// Kept in this browser and listed, in the place of a kept level of the same name and bytes.
async function keepOwnLevel(name, files) {
  const hash = bytesHash(files.get(name));
  let key = name + "#" + hash;
  try {
    key = await levelStore.keep(name, hash, files);
  } catch (e) {
    storageMessage("Your level could not be kept in this browser (" + e + ").");
  }
  const own = ownLevel(name, hash, files, key);
  page.levels = page.levels.filter((l) => l.id !== own.id).concat([own]);
  showLevels();
  return own;
}

// The link to a flight: its replay, and on an own level the level itself when small enough.
function flightLink(game, flown) {
  const link = $("replay-link");
  link.href = replayLink(flown);
  const level = game.level.of || game.level;
  if (!level.own || game.level.from) return;
  levelLink.fragmentOf(level.files).then((made) => {
    if (made.fragment && link.href.endsWith(replayLink(flown))) link.href += made.fragment;
  }).catch(() => {});
}

// A level that came in a link's fragment: checked as a picked one, kept, then played (or its
// replay flown, for a flight's link).
async function takeLinkedLevel(fragment, query) {
  const files = await levelLink.filesOf(fragment);
  if (typeof files === "string") {
    showEnded(files, "");
    return;
  }
  const name = Array.from(files.keys()).find((n) => n.toLowerCase().endsWith(".lvl"));
  if (!name) {
    showEnded("The link carries no level file.", "");
    return;
  }
  page.reader.FS.writeFile("/shipped/linked.lvl", files.get(name));
  const textures = JSON.parse(page.reader.ccall("veltrask_level_textures", "string",
    ["string"], ["/shipped/linked.lvl"])) || [];
  page.reader.FS.unlink("/shipped/linked.lvl");
  const fault = ownFileFault(name, textures, Array.from(files.keys(), (n) => ({ name: n })));
  if (fault) {
    showEnded(fault, "");
    return;
  }
  const kept = new Map([[name, files.get(name)]]);
  for (const texture of textures) kept.set(texture, files.get(texture));
  const own = await keepOwnLevel(name, kept);
  const here = location.search + fragment;
  history.replaceState({}, "", location.pathname);
  if (query.has("replay")) {
    history.pushState({ replay: true }, "", here);
    let bytes = null;
    try { bytes = base64UrlToBytes(query.get("replay")); } catch (e) { /* not base64 */ }
    if (bytes) startReplay(bytes, own);
    else showEnded("The link's replay is damaged.", "");
    return;
  }
  history.pushState({ level: own.id }, "", here);
  openLevel(own, true);
}

// Why a picked level cannot be played, or null.
function ownFileFault(levelName, textures, picked) {
  const badNames = [levelName].concat(textures).filter((name) => !plainFileName(name));
  if (badNames.length) {
    return levelName + ": its texture '" + badNames[badNames.length - 1] + "' is not a plain " +
      "file name in the level's folder; the level is not copied";
  }
  const missing = textures.filter((name) => !picked.some((f) => f.name === name));
  const tableNamed = [levelName].concat(textures).filter((name) => /\.hgh$/i.test(name));
  if (tableNamed.length) return tableNamed.join(", ") + " is named like a ten-best table: rename it.";
  if (missing.length) {
    return levelName + " needs " + missing.join(", ") + ": pick " +
      (missing.length > 1 ? "them" : "it") + " with the level.";
  }
  return null;
}

// Takes a kept level of the player's out of the list and the browser; its table stays.
async function removeOwnLevel(level) {
  try {
    await levelStore.remove(level.key);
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
  const outcome = flight.outcome(flight.firstHere);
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
  document.body.classList.add("playing");
  const title = game.day ? "Today's tunnel, " + game.day : game.level.title;
  $("game-title").textContent = title;
  $("game-player").textContent = game.replay ? game.args[1] + "'s flight"
    : "Flying as " + playerName() + "." + (linkWords(game.level) ? " " + linkWords(game.level) : "");

  const args = game.args ? game.args.slice() : [game.speed || speedText(), playerName()];
  if (game.level.id !== TUNNEL) args.push(game.level.file);
  const output = [];
  let events = "";  // the game's event lines, for its replay
  const flight = new Flight(game.level.from || 0);
  const running = { module: null, settings: null, ready: false, early: [], flight,
    retry: false, then: null, toList: false };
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
      // Today's tunnel on a world board: built and flown with the board's seed (board.js).
      if (game.seed !== undefined) M.FS.writeFile(SEED_FILE, String(game.seed));
      // A replay files no score: it reads no table.
      const tables = game.replay ? Promise.resolve() : loadTables(M);
      tables.then(() => {
        for (const folder of [HOME, OWN, game.cwd]) makeFolder(M, folder);
        for (const [name, bytes] of game.files) M.FS.writeFile(game.cwd + "/" + name, bytes);
        M.FS.chdir(game.cwd);
        M.removeRunDependency("tables");
      });
    }],
    onExit: (status) => ended(status),
    onAbort: (what) => ended(-1, String(what)),
    soundMuted: soundMuted(),
  };
  running.settings = settings;
  // A replay files no score, so it takes no lock and keeps no table.
  if (!game.replay) {
    settings.takeKeptTables = () => takeKeptTables(settings);
    settings.keepTables = () => keepTables(settings);
  }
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
  // A held climb first, then the start: the press that started this game climbs from its first
  // tick (each key the game takes runs a tick).
  controls.gameStarted();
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
    if (flown && !game.replay && typeof boardPost === "function") {
      boardPost(game.level, flown, Boolean(game.day));
    }
    $("replay-link").hidden = !flown;
    if (flown) flightLink(game, flown);
    if (!game.replay) noteProgress(game.level, flight);
    if ((running.retry || running.then) && status === 39) {
      await refreshTables();
      finish(status);
      // From a task of its own: the new game's runtime keeps the stack it was made on (in an
      // error it makes), and a stack through this game's functions would keep this game.
      // (Nor a closure made here: it would keep this game's scope.)
      if (running.then) setTimeout(running.then, 0);
      else setTimeout(startGame, 0, game, ["u"]);
      return;
    }
    $("game").hidden = true;
    document.body.classList.remove("playing");
    $("list").hidden = false;
    $("player").hidden = false;
    if (running.toList) {
      $("ended").hidden = true;
      await refreshTables();
      finish(status);
      return;
    }
    let errorText = null;
    const first = output.findIndex((line) => line.startsWith("[E] "));
    if (first >= 0) errorText = output.slice(first).join("\n").trimEnd();
    if (why) errorText = (errorText ? errorText + "\n" : "") + why;
    showEnded(errorText, endedText(title, flight, status));
    leaveLevelEntry();
    await refreshTables();
    finish(status);
  }

  createVeltrask(settings).catch((e) => ended(-1, String(e)));
}

// Whose link opened the page, in words, on the level it names: "Beat sam's 1130 on Runway".
function linkWords(level) {
  const link = page.link;
  if (!link || link.level !== level.id) return "";
  if (link.best !== null) return "Beat " + link.name + "'s " + link.best + " on " + level.title + ".";
  return link.name + "'s link to " + level.title + ".";
}

// A flight's end in the player's progress: a try of the level (a practice only moves how far
// the level was flown: its distance is the level's own).
function noteProgress(level, flight) {
  if (flight.ticks === 0 || level.id === TUNNEL) return;
  const of = level.of || level;
  const at = (level.from || 0) + flight.endDistance;
  progress.note(of.id, level.from ? (flight.end === "crashed" ? "crashed" : null) : flight.end,
    at, !level.from, storageMessage);
}

// The way back to the list from a game, at any moment (Levels, Escape, a pad's B, Back): the
// game ends as with Q and the list shows; the level's history entry is left.
function toList() {
  const game = page.game;
  if (game) {
    game.toList = true;
    tapKey("q");
  }
  const state = history.state || {};
  if (state.level || state.replay) history.back();
}
page.toList = toList;

// A game ended to the list (Q, an error): the list's history entry again, so that a reload shows
// the list; the game's outcome stays shown.
function leaveLevelEntry() {
  const state = history.state || {};
  if (!state.level && !state.replay) return;
  page.quietBack = true;
  history.back();
}

// The distance a practice after a crash at `at` starts from: a little before it, or null when
// the crash came in the level's first third.
const PRACTICE_LEAD = 150;
function practiceFrom(level, flight) {
  if (flight.end !== "crashed" || !level.units || level.id === TUNNEL) return null;
  const at = (level.from || 0) + flight.endDistance;
  if (at < level.units / 3) return null;
  return Math.max(1, Math.floor((at - PRACTICE_LEAD) / 50) * 50);
}

// Practice from before the crash: the level again, from there.
function practise(from) {
  const game = page.game;
  const level = page.last && (page.last.level.of || page.last.level);
  if (!game || !level || game.retry || game.then) return;
  game.then = () => startLevel(level, null, from);
  tapKey("q");
}

// The player's name, asked once before their first flight (kept in this browser; "player" when
// they skip it). A link's name is the sender's, never the player's.
function askedName(level) {
  if (localStorage.getItem(NAME_KEY) !== null) return Promise.resolve();
  $("ask-link").textContent = level ? linkWords(level) : "";
  $("ask-name").hidden = false;
  $("ask-name").scrollIntoView({ block: "nearest" });
  $("ask-name-field").focus();
  return new Promise((resolve) => {
    const done = (name) => {
      $("name").value = name;
      keepName(name);
      $("ask-name").hidden = true;
      resolve();
    };
    $("ask-name-fly").onclick = () => done($("ask-name-field").value.trim() || "player");
    $("ask-name-skip").onclick = () => done("player");
    $("ask-name-field").onkeydown = (event) => {
      if (event.key === "Enter") $("ask-name-fly").click();
    };
  });
}

const NAME_KEY = "veltrask3d.name";
function keepName(name) {
  try {
    localStorage.setItem(NAME_KEY, name);
  } catch (e) {
    storageMessage("This browser's storage is full: your name is not kept (" + e.name + ").");
  }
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
  // A practice's distance is the level's own: where the copy starts, plus the copy's.
  const distance = flight.offset + flight.distance;
  $("fly-distance").textContent = distanceText(Math.floor(distance));
  $("fly-score").textContent = scoreText(flight.score);
  $("fly-speed").textContent = flight.ticks ? String(Number(flight.speed.toPrecision(3))) : "–";
  const units = level.id === TUNNEL ? null : level.units;
  const along = units ? Math.max(0, Math.min(1, distance / units)) : null;
  $("fly-progress").textContent = along === null ? (level.id === TUNNEL ? "endless" : "–")
    : Math.floor(along * 100) + " %";
  $("fly-bar").style.width = along === null ? "0" : along * 100 + "%";
  const { best, yours } = game.beat;
  $("fly-best").textContent = best === null ? "none yet"
    : best + (yours !== null && yours !== best ? " (yours " + yours + ")" : "");
  const rise = flight.faster && !flight.ended &&
    flight.ticks - flight.faster.tick < FASTER_SHOWN_TICKS;
  $("fly-faster").hidden = !rise;
  if (rise) $("fly-faster").textContent = "Faster! Speed " + flight.faster.speed;
  $("flight").dataset.state = flight.state;
  let note = "";
  // A table that held only its zero fillers before: the player's first score there.
  const first = !game.beat.best && flight.place;
  flight.firstHere = Boolean(first);
  if (flight.ended) {
    note = flight.outcome(first) + ". " + controls.howToRetry();
  } else if (flight.state === "paused") {
    note = (page.leftAt === flight.pauses ? "Paused while you were away. " : "Paused. ") +
      controls.howToGoOn();
  } else if (flight.state === "start") {
    note = controls.howToStart();
  }
  $("fly-note").textContent = note;
  const from = game.replay ? null : practiceFrom(level, flight);
  $("practise").hidden = from === null;
  if (from !== null) {
    $("practise").textContent = "Practise from " + from;
    $("practise").onclick = () => practise(from);
  }
}

// After a crash or a win: the same level again at once, flying (the game ends as with Q).
function retry() {
  const game = page.game;
  if (!game || !game.flight.ended || game.retry || game.then) return;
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

function setUpPage() {
  setUpSound();
  $("name").value = localStorage.getItem(NAME_KEY) || "";
  $("name").addEventListener("change", () => {
    keepName($("name").value.trim());
    showLevels();
  });
  $("play-again").onclick = () => {
    if (page.last) startGame(page.last);
  };
  $("ended-table").onclick = () => {
    if (page.last) showTable(page.last.level, $("ended"));
  };
  $("table-close").onclick = () => { $("table-view").hidden = true; };
  $("to-list").onclick = toList;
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
  // A level's link opened on this page itself (only its fragment changed): taken as on a load.
  window.addEventListener("hashchange", () => {
    const ours = history.state && (history.state.level || history.state.replay);
    if (levelLink.carries(location.hash) && !ours && !page.running && page.reader) {
      takeLinkedLevel(location.hash, new URLSearchParams(location.search));
    }
  });
  // Back and Forward: the list's entry ends a game; a level's entry plays it again.
  window.addEventListener("popstate", (event) => {
    const state = event.state || {};
    if (page.quietBack) {
      page.quietBack = false;
      return;
    }
    if (!state.level) {
      if (page.game) toList();
      $("ended").hidden = true;
      $("ask-name").hidden = true;
      return;
    }
    if (state.daily && typeof boardDailyTunnel === "function") {
      boardDailyTunnel(true);
      return;
    }
    const level = page.levels.find((l) => l.id === state.level);
    if (level && !page.running) openLevel(level, true);
  });
}

// A link's level or replay: the list's history entry under it, so that Back (and Levels) leads
// to the whole list, and a reload there shows the list.
function openFromLink(query) {
  const here = location.search;
  history.replaceState({}, "", location.pathname);
  if (query.has("replay")) {
    history.pushState({ replay: true }, "", here);
    let bytes = null;
    try { bytes = base64UrlToBytes(query.get("replay")); } catch (e) { /* not base64 */ }
    if (bytes) startReplay(bytes);
    else showEnded("The link's replay is damaged.", "");
    return;
  }
  const wanted = query.get("level");
  const level = page.levels.find((l) => l.id === wanted && !l.own);
  if (!level) {
    showEnded("No level named \"" + wanted + "\" here.", "");
    return;
  }
  history.pushState({ level: level.id }, "", here);
  openLevel(level, true);
}

async function main() {
  setUpPage();
  const query = new URLSearchParams(location.search);
  // A link's name is whose link it is, with their best: never the name the player flies under.
  if (query.has("name") && query.has("level")) {
    const best = Number(query.get("best"));
    page.link = { level: query.get("level"), name: query.get("name").slice(0, 19),
      best: query.has("best") && Number.isSafeInteger(best) && best >= 0 ? best : null };
  }
  if (query.has("speed")) $("speed").value = query.get("speed");
  if (query.has("from")) $("from").value = query.get("from");

  await startReader();
  await listLevels();
  await listOwnLevels();
  if (typeof boardStart === "function") boardStart();
  if (levelLink.carries(location.hash)) await takeLinkedLevel(location.hash, query);
  else if (query.has("replay") || query.has("level")) openFromLink(query);
  await measureLevels();
  document.body.dataset.ready = "1";
}

main();
