// The player's progress, kept in this browser: for each level, whether it was won, how many
// flights were tried and the furthest distance a crash reached. Read with care: a value that is
// not what the page wrote (tampered, or from another page) counts as nothing.
"use strict";

const progress = (() => {
  const KEY = "veltrask3d.progress";
  const MAX_COUNT = 1e9;

  const count = (n) => (Number.isSafeInteger(n) && n >= 0 && n <= MAX_COUNT ? n : 0);
  const distance = (d) => (typeof d === "number" && Number.isFinite(d) && d >= 0 && d < 1e7
    ? d : 0);

  // All levels' progress as a Map: level id -> {won, tries, furthest}.
  function read() {
    const levels = new Map();
    let kept = null;
    try {
      kept = JSON.parse(localStorage.getItem(KEY));
    } catch (e) {
      return levels;
    }
    if (!kept || typeof kept !== "object" || Array.isArray(kept)) return levels;
    for (const [id, entry] of Object.entries(kept)) {
      if (!entry || typeof entry !== "object") continue;
      levels.set(id, { won: entry.won === true, tries: count(entry.tries),
        furthest: distance(entry.furthest) });
    }
    return levels;
  }

  function of(id) {
    return read().get(id) || { won: false, tries: 0, furthest: 0 };
  }

  // A flight of level `id` ended: `end` "won" or "crashed" at `at`, or a quit (`end` null).
  // `tried` says whether it counts as a try (a practice only moves the furthest).
  function note(id, end, at, tried, warn) {
    const levels = read();
    const entry = levels.get(id) || { won: false, tries: 0, furthest: 0 };
    if (tried) entry.tries = Math.min(MAX_COUNT, entry.tries + 1);
    if (end === "won") entry.won = true;
    if (end === "crashed") entry.furthest = Math.max(entry.furthest, distance(at));
    levels.set(id, entry);
    try {
      localStorage.setItem(KEY, JSON.stringify(Object.fromEntries(levels)));
    } catch (e) {
      warn("This browser's storage is full: your progress is not kept (" + e.name + ").");
    }
  }

  // A word for how often a player wins a level, from the level tool's measured share.
  function difficulty(share) {
    const wins = Number(share);
    if (!Number.isFinite(wins)) return null;
    if (wins >= 90) return "gentle";
    if (wins >= 60) return "fair";
    if (wins >= 30) return "hard";
    if (wins >= 10) return "very hard";
    return "fierce";
  }

  return { of, note, difficulty };
})();
