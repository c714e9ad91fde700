// A player's own level carried in a link: the level file and the textures it names, packed one
// after another (a name's length in a byte, the name, the file's length in 4 bytes little-endian,
// its bytes), compressed with the browser's gzip (CompressionStream) and written in base64url in
// the link's fragment (index.html#own=...), which never goes to the server. A link carries at
// most LINK_LIMIT characters of it; past that the page says so and the player sends the files.
// The receiver's page keeps the level as if picked, with the same checks.
"use strict";

const levelLink = (() => {
  const LINK_LIMIT = 16384;        // characters of the fragment: about 12 kB of packed files
  const UNPACKED_LIMIT = 4 << 20;  // bytes a link may unpack to
  const PREFIX = "#own=";

  function pack(files) {
    const encoder = new TextEncoder();
    const parts = [];
    for (const [name, bytes] of files) {
      const encoded = encoder.encode(name);
      const head = new Uint8Array(5 + encoded.length);
      head[0] = encoded.length;
      head.set(encoded, 1);
      new DataView(head.buffer).setUint32(1 + encoded.length, bytes.length, true);
      parts.push(head, bytes);
    }
    return new Blob(parts);
  }

  // The files of packed bytes as a Map, or null when they are not packed files.
  function unpack(bytes) {
    const files = new Map();
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const decoder = new TextDecoder("utf-8", { fatal: true });
    let at = 0;
    try {
      while (at < bytes.length) {
        const nameEnd = at + 1 + bytes[at];
        const name = decoder.decode(bytes.subarray(at + 1, nameEnd));
        const size = view.getUint32(nameEnd, true);
        if (nameEnd + 4 + size > bytes.length || !plainFileName(name) || files.has(name)) {
          return null;
        }
        files.set(name, bytes.slice(nameEnd + 4, nameEnd + 4 + size));
        at = nameEnd + 4 + size;
      }
    } catch (e) {
      return null;
    }
    return files;
  }

  // The bytes of a stream, or null past `limit` bytes.
  async function readAll(stream, limit) {
    const reader = stream.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        return null;
      }
      chunks.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  // The link's fragment for a level's files: {fragment} or {tooLarge: characters}.
  async function fragmentOf(files) {
    const packed = await readAll(pack(files).stream()
      .pipeThrough(new CompressionStream("gzip")), Infinity);
    const fragment = PREFIX + bytesToBase64Url(packed);
    return fragment.length > LINK_LIMIT ? { tooLarge: fragment.length } : { fragment };
  }

  // The files a fragment carries as a Map, or a message saying why there are none.
  async function filesOf(fragment) {
    let compressed;
    try {
      compressed = base64UrlToBytes(fragment.slice(PREFIX.length));
    } catch (e) {
      return "The link's level is damaged.";
    }
    let bytes = null;
    try {
      bytes = await readAll(new Blob([compressed]).stream()
        .pipeThrough(new DecompressionStream("gzip")), UNPACKED_LIMIT);
    } catch (e) {
      return "The link's level is damaged.";
    }
    if (!bytes) return "The link's level is larger than a link may carry.";
    return unpack(bytes) || "The link's level is damaged.";
  }

  return {
    fragmentOf,
    filesOf,
    carries: (hash) => hash.startsWith(PREFIX),
    LINK_LIMIT,
  };
})();
