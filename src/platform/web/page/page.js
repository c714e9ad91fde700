// The page around the game: the list of levels with their tables, the player's fields, and one
// run of the game (a fresh module instance, as a fresh process natively) per game.
//
// The game's files live in the module's file system: the folder /veltrask is kept in the
// browser's IndexedDB (IDBFS) and holds the ten-best tables, which the game itself writes beside
// the level it plays: the shipped levels are played in /veltrask, a player's own level files in
// /veltrask/own. The level and texture files are copied in before a game and taken out again
// before the folder is kept, so that only the tables are stored.
"use strict";

const HOME = "/veltrask";
const OWN = HOME + "/own";
const TUNNEL = "tunnel";

const page = {
  levels: [],         // {id, title, file, picture, length, textures}; the tunnel first
  reader: null,       // a module instance that never plays: it reads levels and tables
  last: null,         // the last game started: {level, files, cwd, args}
  running: false,
  endedGame: null,    // resolves when the running game has ended and its tables are kept
};

const $ = (id) => document.getElementById(id);

function playerName() {
  return $("name").value.trim() || "player";
}

function speedText() {
  return $("speed").value.trim() || "2";
}

// --- the reader instance -------------------------------------------------------------------

function mountTables(M) {
  try { M.FS.mkdir(HOME); } catch (e) { /* there already */ }
  M.FS.mount(M.IDBFS, {}, HOME);
}

function syncFs(M, populate) {
  return new Promise((resolve) => {
    M.FS.syncfs(populate, (err) => {
      if (err) console.warn("IndexedDB:", err);
      resolve();
    });
  });
}

async function startReader() {
  const M = await createVeltrask({
    noInitialRun: true,
    canvas: document.createElement("canvas"),
    print: () => {},
    printErr: (line) => console.warn(line),
  });
  mountTables(M);
  await syncFs(M, true);
  try { M.FS.mkdir("/shipped"); } catch (e) { /* there already */ }
  M.FS.chdir(HOME);
  page.reader = M;
}

async function refreshTables() {
  if (!page.reader) return;
  await syncFs(page.reader, true);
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
  page.levels = [tunnel];
  for (const line of text.split("\n")) {
    if (!line.trim()) continue;
    const [id, title] = line.split("\t");
    page.levels.push({ id, title, file: id + ".lvl", picture: "pictures/" + id + ".png",
      length: "", textures: null });
  }
  showLevels();
}

// Each level's length and textures, read with the game's own reader; the files are fetched
// side by side.
async function measureLevels() {
  const shipped = page.levels.filter((level) => level.id !== TUNNEL);
  const files = await Promise.all(shipped.map((level) => fetchBytes("levels/" + level.file)));
  for (const [i, level] of shipped.entries()) {
    const bytes = files[i];
    const where = "/shipped/" + level.file;
    page.reader.FS.writeFile(where, bytes);
    const length = page.reader.ccall("veltrask_level_length", "number", ["string"], [where]);
    level.length = length >= 0 ? length + " units" : "?";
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
    table.onclick = () => showTable(level);
    const link = document.createElement("a");
    link.textContent = "link";
    link.href = linkFor(level);
    link.onmouseenter = () => { link.href = linkFor(level); };
    item.append(picture, info, play, table, link);
    list.appendChild(item);
  }
}

function showTable(level) {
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
  $("table-view").hidden = false;
}

// What other tabs kept since this game began: tables kept there and not here, or kept there
// after this game read its copy. The game takes them in before it writes a score, so that its
// write keeps their entries and its keeping (which makes IndexedDB what the folder holds)
// loses none of their files.
function takeKeptTables(M) {
  return new Promise((resolve) => {
    const mount = M.FS.lookupPath(HOME).node.mount;
    M.IDBFS.getRemoteSet(mount, (err, remote) => {
      if (err) {
        console.warn("IndexedDB:", err);
        resolve();
        return;
      }
      M.IDBFS.getLocalSet(mount, (err2, local) => {
        const wanted = err2 ? [] : Object.keys(remote.entries).filter((path) => {
          const here = local.entries[path];
          return !here || here.timestamp.getTime() !== remote.entries[path].timestamp.getTime();
        });
        if (!wanted.length) {
          resolve();
          return;
        }
        const store = remote.db.transaction([M.IDBFS.DB_STORE_NAME], "readonly")
          .objectStore(M.IDBFS.DB_STORE_NAME);
        let left = wanted.length;
        for (const path of wanted) {
          M.IDBFS.loadRemoteEntry(store, path, (err3, entry) => {
            if (!err3 && entry) M.IDBFS.storeLocalEntry(path, entry, () => {});
            if (--left === 0) resolve();
          });
        }
      });
    });
  });
}

// --- a game --------------------------------------------------------------------------------

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(url + ": " + response.status);
  return new Uint8Array(await response.arrayBuffer());
}

async function startLevel(level) {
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
  startGame({ level, files, cwd: HOME });
}

// The player's own level: the .lvl file and the textures picked with it, under their names.
async function startOwnFile(picked) {
  const files = {};
  let levelFile = null;
  for (const file of picked) {
    files[file.name] = new Uint8Array(await file.arrayBuffer());
    if (file.name.toLowerCase().endsWith(".lvl") && !levelFile) levelFile = file.name;
  }
  if (!levelFile) {
    showEnded(null, "Pick a level file (.lvl), with the textures it names.");
    return;
  }
  const level = { id: "own:" + levelFile, title: levelFile, file: levelFile, own: true };
  startGame({ level, files, cwd: OWN });
}

function showEnded(errorText, text) {
  $("error").hidden = !errorText;
  $("error").textContent = errorText || "";
  $("ended-text").textContent = text;
  $("play-again").hidden = !page.last;
  $("ended-table").hidden = !page.last;
  $("ended").hidden = false;
}

function startGame(game) {
  if (page.running) return;
  page.running = true;
  page.last = game;
  $("ended").hidden = true;
  $("table-view").hidden = true;
  $("list").hidden = true;
  $("player").hidden = true;
  $("game").hidden = false;
  $("game-title").textContent = game.level.title;
  localStorage.setItem("veltrask3d.name", $("name").value);

  const args = [speedText(), playerName()];
  if (game.level.id !== TUNNEL) args.push(game.level.file);
  const output = [];
  let keeping = Promise.resolve();
  let finish;
  page.endedGame = new Promise((resolve) => { finish = resolve; });

  // Takes the copied level files out of the kept folder, then keeps it.
  function keepTables(M) {
    for (const name of Object.keys(game.files)) {
      try { M.FS.unlink(game.cwd + "/" + name); } catch (e) { /* gone already */ }
    }
    keeping = keeping.then(() => syncFs(M, false));
    return keeping;
  }

  const canvas = $("canvas");
  const settings = {
    takeKeptTables: () => takeKeptTables(settings),
    arguments: args,
    canvas,
    print: (line) => {
      console.log(line);
      output.push(line);
      if (output.length > 200) output.splice(0, output.length - 100);
    },
    printErr: (line) => console.warn(line),
    preRun: [(M) => {
      mountTables(M);
      M.addRunDependency("tables");
      M.FS.syncfs(true, (err) => {
        if (err) console.warn("IndexedDB:", err);
        try { M.FS.mkdir(OWN); } catch (e) { /* there already */ }
        for (const [name, bytes] of Object.entries(game.files)) {
          M.FS.writeFile(game.cwd + "/" + name, bytes);
        }
        M.FS.chdir(game.cwd);
        M.removeRunDependency("tables");
      });
    }],
    onExit: (status) => ended(status),
    onAbort: (what) => ended(-1, String(what)),
  };
  settings.keepTables = () => keepTables(settings);

  let over = false;
  async function ended(status, why) {
    if (over) return;
    over = true;
    await keeping;
    page.running = false;
    $("game").hidden = true;
    $("list").hidden = false;
    $("player").hidden = false;
    let errorText = null;
    const first = output.findIndex((line) => line.startsWith("[E] "));
    if (first >= 0) errorText = output.slice(first).join("\n").trimEnd();
    if (why) errorText = (errorText ? errorText + "\n" : "") + why;
    showEnded(errorText, game.level.title + ": the game ended (status " + status + ").");
    document.body.dataset.lastStatus = String(status);
    await refreshTables();
    finish(status);
  }

  // The canvas gets the keyboard once the game takes keys: a key pressed before that would
  // reach no game.
  settings.onGameReady = () => canvas.focus();
  createVeltrask(settings).catch((e) => ended(-1, String(e)));
}

// --- start-up ------------------------------------------------------------------------------

// A game ends through exit(), which unwinds the program's stack by throwing its status: the
// page has it through onExit already, so it is no error for the console.
window.addEventListener("error", (event) => {
  if (event.error && event.error.name === "ExitStatus") event.preventDefault();
});

async function main() {
  $("name").value = localStorage.getItem("veltrask3d.name") || "";
  $("name").addEventListener("change", () => {
    localStorage.setItem("veltrask3d.name", $("name").value);
    showLevels();
  });
  $("play-again").onclick = () => {
    if (page.last) startGame(page.last);
  };
  $("ended-table").onclick = () => {
    if (page.last) showTable(page.last.level);
  };
  $("table-close").onclick = () => { $("table-view").hidden = true; };
  $("level-file").addEventListener("change", (event) => {
    const picked = Array.from(event.target.files);
    event.target.value = "";
    if (picked.length) startOwnFile(picked);
  });
  $("canvas").addEventListener("mousedown", () => $("canvas").focus());

  const query = new URLSearchParams(location.search);
  if (query.has("name")) $("name").value = query.get("name");
  if (query.has("speed")) $("speed").value = query.get("speed");

  await startReader();
  await listLevels();
  if (query.has("level")) {
    const wanted = query.get("level");
    const level = page.levels.find((l) => l.id === wanted);
    if (level) startLevel(level);
    else showEnded("No level named \"" + wanted + "\" here.", "");
  }
  await measureLevels();
  document.body.dataset.ready = "1";
}

main();
