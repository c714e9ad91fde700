// The ten-best tables kept in this browser: one IndexedDB entry a table, under the path the game
// writes it to (/veltrask/gates.hgh, /veltrask/own/empty.hgh), as {timestamp, mode, contents}.
//
// Every tab of the page changes the tables only while it holds one lock (the Web Locks API): it
// reads the kept tables, the game writes its score into them, and the tables it changed are put
// back, each alone. So two tabs that end a game in the same instant both keep their entries, and
// no tab ever writes a table it did not change.
//
// What the store holds is read with care: an entry that is no table (a folder, a value of another
// kind, a table too large to be one) is moved to a database of its own, never read again, and
// the page says so; fields the page does not need (the timestamp) are not read at all.
"use strict";

const tableStore = (() => {
  const DB_NAME = "/veltrask";  // as the earlier pages kept it, so their tables stay
  const DB_VERSION = 21;
  const STORE = "FILE_DATA";
  const ASIDE_DB = "veltrask3d-set-aside";
  const LOCK = "veltrask3d-tables";
  const FILE_MODE = 0o100644;
  const FILE_KIND = 0o170000;
  const REGULAR = 0o100000;
  const FOLDER = 0o040000;
  const MAX_TABLE_BYTES = 240;  // ten entries of 24 bytes: a larger one is no table of the game
  const FOLDERS = ["/veltrask", "/veltrask/own"];
  // An own level's table is in a folder named by its bytes' hash: /veltrask/own/HASH/x.hgh.
  const OWN_FOLDER = /^[0-9a-f]{16}$/;
  const TABLE_PATH = /^\/veltrask\/(own\/([0-9a-f]{16}\/)?)?[^/]+\.hgh$/;
  const isFolder = (path) => FOLDERS.includes(path) ||
    /^\/veltrask\/own\/[0-9a-f]{16}$/.test(path);

  let opened = null;  // the one connection of this page, opened once

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  function done(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  }

  function open() {
    if (!opened) {
      const r = indexedDB.open(DB_NAME, DB_VERSION);
      r.onupgradeneeded = () => {
        const store = r.result.objectStoreNames.contains(STORE)
          ? r.transaction.objectStore(STORE) : r.result.createObjectStore(STORE);
        if (!store.indexNames.contains("timestamp")) {
          store.createIndex("timestamp", "timestamp", { unique: false });
        }
      };
      opened = request(r);
      opened.catch(() => { opened = null; });
    }
    return opened;
  }

  // Why an entry is not read as a table, or null when it is one (or a folder the game uses).
  function fault(path, value) {
    if (typeof path !== "string") return "its name is no path";
    if (value === null || typeof value !== "object") return "it is no file";
    const kind = typeof value.mode === "number" ? value.mode & FILE_KIND : -1;
    if (isFolder(path)) return kind === FOLDER ? null : "it is no folder";
    if (!TABLE_PATH.test(path)) return "it is no table of the game";
    if (kind === FOLDER) return "it is a folder where a table belongs";
    if (kind !== REGULAR) return "it is no file";
    if (!(value.contents instanceof Uint8Array)) return "it holds no bytes";
    if (value.contents.length > MAX_TABLE_BYTES) return "it is too large for a table";
    return null;
  }

  // Moves the entries in `faulty` ({path, value, why}) to the database kept aside.
  async function setAside(db, faulty) {
    const aside = await new Promise((resolve, reject) => {
      const r = indexedDB.open(ASIDE_DB, 1);
      r.onupgradeneeded = () => r.result.createObjectStore("entries", { autoIncrement: true });
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    try {
      const keep = aside.transaction("entries", "readwrite");
      for (const { path, value, why } of faulty) {
        keep.objectStore("entries").add({ path, value, why, when: new Date() });
      }
      await done(keep);
    } finally {
      aside.close();
    }
    const remove = db.transaction(STORE, "readwrite");
    for (const { path } of faulty) remove.objectStore(STORE).delete(path);
    await done(remove);
  }

  // The kept tables as {path: bytes}; entries that are no table are set aside, and their
  // messages (one line each) go to `warn`.
  async function load(warn) {
    const db = await open();
    const tables = {};
    const faulty = [];
    const read = db.transaction(STORE, "readonly");
    const cursor = read.objectStore(STORE).openCursor();
    await new Promise((resolve, reject) => {
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at) {
          resolve();
          return;
        }
        const why = fault(at.key, at.value);
        if (why) faulty.push({ path: at.key, value: at.value, why });
        else if (!isFolder(at.key)) tables[at.key] = at.value.contents;
        at.continue();
      };
      cursor.onerror = () => reject(cursor.error);
    });
    if (faulty.length) {
      for (const { path, why } of faulty) {
        warn("The entry " + JSON.stringify(String(path)) + " in this browser's storage was " +
             "set aside: " + why + ".");
      }
      try {
        await setAside(db, faulty);
      } catch (e) {
        warn("The entries could not be set aside (" + e + "); they are left unread.");
      }
    }
    return tables;
  }

  // Puts the tables in `changed` ({path: bytes}) into the store, each alone.
  async function save(changed) {
    const paths = Object.keys(changed);
    if (!paths.length) return;
    const db = await open();
    const write = db.transaction(STORE, "readwrite");
    for (const path of paths) {
      write.objectStore(STORE).put(
        { timestamp: new Date(), mode: FILE_MODE, contents: changed[path] }, path);
    }
    await done(write);
  }

  // Holds the lock every tab takes to change the tables: resolves with a function that lets it
  // go, once this tab has it.
  function hold() {
    // Without the API (a page served over plain HTTP to another machine) each tab writes alone.
    if (!navigator.locks) return Promise.resolve(() => {});
    return new Promise((resolve) => {
      navigator.locks.request(LOCK, () => new Promise((letGo) => resolve(letGo)));
    });
  }

  return { load, save, hold, TABLE_PATH, FOLDERS, OWN_FOLDER };
})();

// A file name as the level tool takes one in a level's folder: a plain name, no folder, not "."
// or ".."; names are kept in Maps, so none is special ("__proto__" is a name like others).
function plainFileName(name) {
  return typeof name === "string" && name.length > 0 && name.length <= 255 &&
    !name.includes("/") && !name.includes("\0") && name !== "." && name !== "..";
}

// FNV-1a, 64 bits, of some bytes, as 16 hex digits: an own level's folder, so that two levels of
// the same file name are two levels with two tables.
function bytesHash(bytes) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of bytes) hash = BigInt.asUintN(64, (hash ^ BigInt(byte)) * 0x100000001b3n);
  return hash.toString(16).padStart(16, "0");
}

// The player's own levels kept in this browser, each with the textures it names: one entry a
// level, under its file's name and its bytes' hash, as {name, files: Map name -> bytes}, until
// the player removes it.
const levelStore = (() => {
  const DB_NAME = "veltrask3d-own-levels";
  const STORE = "levels";
  let opened = null;

  function open() {
    if (!opened) {
      opened = new Promise((resolve, reject) => {
        const r = indexedDB.open(DB_NAME, 1);
        r.onupgradeneeded = () => r.result.createObjectStore(STORE);
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
      opened.catch(() => { opened = null; });
    }
    return opened;
  }

  function finished(transaction, result) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve(result && result.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  }

  // A kept entry as {key, name, hash, files}, or null for one of another shape or with a name
  // the level tool would refuse.
  function entryOf(key, level) {
    if (!level || typeof level !== "object" || !plainFileName(level.name)) return null;
    const pairs = level.files instanceof Map ? Array.from(level.files)
      : level.files && typeof level.files === "object" ? Object.entries(level.files) : null;
    if (!pairs) return null;
    const files = new Map();
    for (const [name, bytes] of pairs) {
      if (!plainFileName(name) || !(bytes instanceof Uint8Array)) return null;
      files.set(name, bytes);
    }
    if (!files.has(level.name)) return null;
    return { key, name: level.name, hash: bytesHash(files.get(level.name)), files };
  }

  // The kept levels, by name; an entry of another shape is passed over.
  async function list() {
    const db = await open();
    const t = db.transaction(STORE, "readonly");
    const keys = t.objectStore(STORE).getAllKeys();
    const all = await finished(t, t.objectStore(STORE).getAll());
    return (all || []).map((level, i) => entryOf(keys.result[i], level)).filter((l) => l)
      .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  }

  // Keeps a level under its name and hash (the same bytes again take their own place).
  async function keep(name, hash, files) {
    const db = await open();
    const t = db.transaction(STORE, "readwrite");
    const key = name + "#" + hash;
    t.objectStore(STORE).put({ name, files }, key);
    await finished(t);
    return key;
  }

  async function remove(key) {
    const db = await open();
    const t = db.transaction(STORE, "readwrite");
    t.objectStore(STORE).delete(key);
    await finished(t);
  }

  return { list, keep, remove };
})();
