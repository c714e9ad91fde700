// Replays in the page: each game's replay, built by the game's own recorder from the events the
// game told the page, kept in the browser's storage (the last one, and the best of each level
// while it stands as the player's best); a "Watch" button beside a level's best flies it again,
// and a link carrying a replay (?replay=...) flies that one. A replay flies with the speed, name
// and level it was flown with; the game refuses one whose level's bytes are not these.
"use strict";

const REPLAY_FILE = "/veltrask3d.replay";  // where the game takes a replay from
const REPLAY_KEY = "veltrask3d.replay.";   // storage keys: "last", "best.LEVEL"

function bytesToBase64Url(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function base64UrlToBytes(text) {
  const plain = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

function replayLink(bytes) {
  return "index.html?replay=" + bytesToBase64Url(bytes);
}

// The kept replay under `key`: {bytes, score} or null. What the page did not write (a score
// that is no whole number a table holds, bytes that are no text) is not believed.
const MAX_SCORE = 2147483647;
function keptReplay(key) {
  try {
    const kept = JSON.parse(localStorage.getItem(REPLAY_KEY + key));
    if (!kept || typeof kept.bytes !== "string" || !Number.isSafeInteger(kept.score) ||
        kept.score < 0 || kept.score > MAX_SCORE) {
      return null;
    }
    return { bytes: base64UrlToBytes(kept.bytes), score: kept.score };
  } catch (e) {
    return null;
  }
}

function keepReplay(key, bytes, score) {
  try {
    localStorage.setItem(REPLAY_KEY + key, JSON.stringify({ bytes: bytesToBase64Url(bytes), score }));
  } catch (e) {
    storageMessage("This browser's storage is full: the flight's replay is not kept (" +
      e.name + ").");
  }
}

// After a game: its replay from the lines it told, kept as the last one and, when it entered
// the table above the kept best, as the level's best. Returns its bytes, or null.
function recordReplay(level, eventText) {
  const M = page.reader;
  if (!M || !eventText) return null;
  const events = "/replay-events";
  const replay = "/replay-made";
  for (const path of [events, replay]) {
    try { M.FS.unlink(path); } catch (e) { /* none yet */ }
  }
  M.FS.writeFile(events, eventText);
  const json = M.ccall("veltrask_replay_of_events", "string", ["string", "string", "number"],
    [events, replay, Math.floor(Date.now() / 1000)]);
  const outcome = JSON.parse(json);
  if (!outcome) return null;
  const bytes = M.FS.readFile(replay);
  keepReplay("last", bytes, outcome.score);
  const best = keptReplay("best." + level.id);
  if (outcome.place > 0 && (!best || outcome.score > best.score)) {
    keepReplay("best." + level.id, bytes, outcome.score);
  }
  return bytes;
}

// Flies a replay's bytes in a game of its own; its level is a shipped one (or the tunnel), or
// `own`, the player's own level whose Watch button it came from. A link's replay of a level this
// page does not host (an own level's name among them) is refused.
async function startReplay(bytes, own) {
  const M = page.reader;
  try { M.FS.unlink(REPLAY_FILE); } catch (e) { /* none yet */ }
  M.FS.writeFile(REPLAY_FILE, bytes);
  const start = JSON.parse(M.ccall("veltrask_replay_start", "string", ["string"], [REPLAY_FILE]));
  if (start.refused) {
    showEnded("The replay is refused: " + start.refused + ".", "");
    return;
  }
  const level = start.level === "" ? page.levels.find((l) => l.id === TUNNEL)
    : own && own.file === start.level ? own
      : page.levels.find((l) => l.file === start.level && !l.own && l.id !== TUNNEL);
  if (!level) {
    showEnded("The replay was flown on " + start.level + ", which is not one of these levels.", "");
    return;
  }
  await startLevel(level, { replay: bytes, args: [start.speed, start.name] });
}

// A "Watch" button for the level's kept best, or null when it has none.
function watchButton(level) {
  const best = keptReplay("best." + level.id);
  if (!best) return null;
  const watch = document.createElement("button");
  watch.type = "button";
  watch.className = "watch";
  watch.textContent = "Watch";
  watch.title = "Watch your best flight (" + best.score + ")";
  watch.onclick = () => startReplay(best.bytes, level.own ? level : null);
  return watch;
}
