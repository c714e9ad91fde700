// The world board, when the server that serves the page keeps one (veltrask3d-server,
// docs/board.md): each level's world best in the list, a World table with Watch for each entry,
// and each game's flight posted after it, behind a switch kept in the browser ("off": nothing
// leaves the browser). The board's tunnel is the day's: "Today's tunnel" flies it with the
// board's seed, which the game takes in place of the clock's, as it takes a replay's seeds.
// Served from a plain file server (no X-Veltrask-Board header on the page's own answer), the API
// is never asked and none of this shows. Names and titles from the board are shown as text,
// never as markup.
"use strict";

const BOARD_SWITCH = "veltrask3d.board.post";  // "off": flights are not posted
const BOARD_KEY = "veltrask3d.board.key";      // the random key that holds the player's name
const SEED_FILE = "/veltrask3d.seed";          // where the game takes the day's seed from
const board = { levels: null };                // the board's levels by name, once it answered

// Asks the serving server for its levels; on an answer the list shows the world's bests.
async function boardStart() {
  try {
    // The page's own answer tells whether a board serves it; only then is the API asked.
    const own = await fetch(location.pathname, { method: "HEAD", cache: "no-store" });
    if (own.headers.get("X-Veltrask-Board") !== "1") return;
  } catch (e) {
    return;  // no board here: the page works as it always did
  }
  if (!(await boardReadLevels())) return;
  boardAddSwitch();
  showLevels();
}

// The board's levels with their world bests, read again; false when the board did not answer.
async function boardReadLevels() {
  try {
    const response = await fetch("api/levels", {
      headers: { Accept: "application/json" }, cache: "no-store" });
    if (!response.ok) return false;
    const answer = await response.json();
    if (!answer || !Array.isArray(answer.levels)) return false;
    board.levels = new Map(answer.levels.map((level) => [level.name, level]));
    return true;
  } catch (e) {
    return false;
  }
}

function boardPosting() {
  return localStorage.getItem(BOARD_SWITCH) !== "off";
}

// The player's key, made once from the browser's random source and kept beside the name.
function boardKey() {
  let key = localStorage.getItem(BOARD_KEY);
  if (!key || !/^[0-9a-f]{32,128}$/.test(key)) {
    const bytes = crypto.getRandomValues(new Uint8Array(24));
    key = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    localStorage.setItem(BOARD_KEY, key);
  }
  return key;
}

function boardAddSwitch() {
  const label = document.createElement("label");
  label.id = "board-switch";
  const box = document.createElement("input");
  box.type = "checkbox";
  box.checked = boardPosting();
  box.onchange = () => localStorage.setItem(BOARD_SWITCH, box.checked ? "on" : "off");
  label.append(box, document.createTextNode(" Post my flights to the world board"));
  document.getElementById("player").append(label);
}

// Called by the list once drawn: the world best and a World button on each hosted level, and
// Today's tunnel with the day's World table beside the tunnel.
function boardShowLevels(list) {
  if (!board.levels) return;
  for (const item of list.children) {
    if (item.dataset.level === TUNNEL) {
      const world = document.createElement("button");
      world.type = "button";
      world.className = "world";
      world.textContent = "World";
      world.onclick = () => boardShowTable(TUNNEL, item);
      const daily = document.createElement("button");
      daily.type = "button";
      daily.className = "daily";
      daily.textContent = "Today's tunnel";
      daily.title = "The same tunnel for everyone today, on the world board";
      daily.onclick = () => boardDailyTunnel();
      const play = item.querySelector(".play");
      if (play) play.after(daily, world);
      continue;
    }
    const hosted = board.levels.get(item.dataset.level);
    if (!hosted) continue;
    const facts = item.querySelector(".facts");
    if (facts && hosted.best) {
      facts.append(document.createTextNode(" · World best: " + hosted.best.name + " " +
        Math.trunc(hosted.best.score)));
    }
    const world = document.createElement("button");
    world.type = "button";
    world.className = "world";
    world.textContent = "World";
    world.onclick = () => boardShowTable(hosted.name, item);
    const play = item.querySelector(".play");
    if (play) play.after(world);
  }
}

async function boardShowTable(name, item) {
  let rows = [];
  try {
    const response = await fetch("api/tables/" + encodeURIComponent(name));
    if (response.ok) rows = (await response.json()).entries || [];
  } catch (e) { /* the board went away: an empty table */ }
  let view = document.getElementById("board-table");
  if (!view) {
    view = document.createElement("ol");
    view.id = "board-table";
  }
  view.textContent = "";
  for (const row of rows) {
    const line = document.createElement("li");
    line.append(document.createTextNode(row.name + " " + Math.trunc(row.score) + " " +
      row.outcome + " "));
    const watch = document.createElement("button");
    watch.type = "button";
    watch.textContent = "Watch";
    watch.onclick = async () => {
      const response = await fetch("api/flights/" + Number(row.id));
      if (response.ok) startReplay(new Uint8Array(await response.arrayBuffer()));
    };
    line.append(watch);
    view.append(line);
  }
  if (!rows.length) view.textContent = "No flights on the world board yet.";
  item.after(view);
}

// Today's tunnel: the board's seed for the day, then the tunnel flown with it, in a history
// entry of its own (Back leads to the list, Forward flies it again).
async function boardDailyTunnel(fromHistory) {
  if (page.running) return;
  const fault = speedFault();
  if (fault) {
    showEnded(fault, "");
    return;
  }
  let daily = null;
  try {
    const response = await fetch("api/daily", { cache: "no-store" });
    if (response.ok) daily = await response.json();
  } catch (e) { /* the board went away */ }
  if (!daily || !Number.isSafeInteger(daily.seed) || daily.seed < 0 || daily.seed > 0xffffffff ||
      typeof daily.day !== "string") {
    showEnded("Today's tunnel: the world board did not give the day's seed.", "");
    return;
  }
  const tunnel = page.levels.find((level) => level.id === TUNNEL);
  await askedName(tunnel);
  if (page.running) return;
  if (!fromHistory) history.pushState({ level: TUNNEL, daily: true }, "", "?level=" + TUNNEL);
  startGame({ level: tunnel, files: new Map(), cwd: HOME, seed: daily.seed, day: daily.day });
}

// Called after a game with its replay's bytes: posts it when the switch is on and the board
// hosts the level, or it was Today's tunnel (`daily`: the board takes a tunnel flown with the
// day's seed only), and tells the world place below the outcome.
async function boardPost(level, bytes, daily) {
  let line = document.getElementById("board-outcome");
  if (line) line.textContent = "";  // an earlier game's answer is not this one's
  if (!board.levels || !boardPosting() || !(daily || board.levels.has(level.id))) return;
  let text;
  try {
    const response = await fetch("api/flights", {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream", "X-Player-Key": boardKey() },
      body: bytes,
    });
    const answer = await response.json().catch(() => ({}));
    if (response.status === 201) {
      text = answer.place ? "World board: place " + answer.place + "."
        : "World board: entered, not among the ten best.";
    } else {
      text = "World board: not entered: " + String(answer.error || response.status);
    }
  } catch (e) {
    text = "World board: not reached.";
  }
  line = document.getElementById("board-outcome");
  if (!line) {
    line = document.createElement("p");
    line.id = "board-outcome";
    document.getElementById("ended-text").after(line);
  }
  line.textContent = text;
  // The world's bests as they are now (this flight's among them, or another's), in the list.
  if (await boardReadLevels() && !page.running) showLevels();
}
