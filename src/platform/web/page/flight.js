// One game's flight as its events tell it (the lines Module["onTick"] hands the page, one event
// a line: a name, then key=value fields): whether it waits at its start, flies, is paused or has
// ended, and the figures the page shows beside the picture. Nothing here reads the game's trace.
"use strict";

// The event of one line as {kind, fields}, or null for a line of no event.
function readEvent(line) {
  const words = line.split(" ").filter((w) => w);
  if (!words.length) return null;
  const event = { kind: words[0] };
  if (event.kind === "error") {
    // Its message is the rest of the line, spaces and all.
    const at = line.indexOf("message=");
    event.message = at >= 0 ? line.slice(at + "message=".length) : "";
    return event;
  }
  for (const word of words.slice(1)) {
    const equals = word.indexOf("=");
    if (equals > 0) event[word.slice(0, equals)] = word.slice(equals + 1);
  }
  return event;
}

// "1st", "2nd", "3rd", "4th" ... "11th", "12th", "13th", "21st".
function ordinal(place) {
  let suffix = "th";
  if (place % 100 < 11 || place % 100 > 13) {
    suffix = ["th", "st", "nd", "rd"][place % 10] || "th";
  }
  return place + suffix;
}

// A distance as the game's launcher writes it: up to 7 significant digits.
function distanceText(distance) {
  return String(Number(Number(distance).toPrecision(7)));
}

// A score as the game shows it: its whole part.
function scoreText(score) {
  const n = Number(score);
  return Number.isFinite(n) ? String(Math.trunc(n)) : "0";
}

class Flight {
  // `offset`: where the flown course starts in its level (a practice copy's distance), so that
  // the distance told is the level's own.
  constructor(offset = 0) {
    this.offset = offset;
    this.state = "start";   // "start", "flying", "paused", "ended"
    this.ticks = 0;
    this.pauses = 0;        // pauses so far
    this.distance = 0;
    this.score = 0;
    this.speed = 0;
    this.held = false;
    this.faster = null;     // the latest speed rise: {speed, tick}
    this.end = null;        // "crashed" or "won"
    this.endDistance = 0;
    this.endScore = 0;
    this.place = undefined; // the table's answer: undefined before it, null when not entered
    this.error = null;
  }

  get ended() {
    return this.state === "ended";
  }

  // Takes the lines of one report (or one table answer).
  take(lines) {
    for (const line of lines.split("\n")) {
      const event = readEvent(line);
      if (event) this.takeEvent(event);
    }
  }

  takeEvent(event) {
    switch (event.kind) {
      case "tick":
        this.ticks = Number(event.n);
        this.distance = Number(event.distance);
        this.score = Number(event.score);
        this.speed = Number(event.speed);
        this.held = event.held === "1";
        if (this.state === "start") this.state = "flying";
        break;
      case "resume":
        this.state = "flying";
        break;
      case "pause":
        this.state = "paused";
        this.pauses++;
        break;
      case "faster":
        this.speed = Number(event.speed);
        this.faster = { speed: this.speed, tick: this.ticks };
        break;
      case "crash":
      case "win":
        // A crash in the tick that also passes the far end is what the screen shows.
        if (this.end !== "crashed") this.end = event.kind === "crash" ? "crashed" : "won";
        this.endDistance = this.distance;
        this.endScore = this.score;
        this.state = "ended";
        break;
      case "table":
        if (event.answer === "waiting") break;
        this.place = event.answer === "entered" && Number(event.rank) > 0
          ? Number(event.rank) : null;
        break;
      case "error":
        if (!this.error) this.error = event.message || "";
        break;
      default:
        break;
    }
  }

  // How the game ended, in words: "crashed at distance 302, score 604, 3rd in the ten best";
// "..., your first score here" where the table held nothing else.
  // null before its end.
  // `firstHere`: the table held only its zero fillers before, so a place in it says nothing.
  outcome(firstHere) {
    if (!this.end) return null;
    let words = this.end + " at distance " + distanceText(this.offset + this.endDistance) +
      ", score " + scoreText(this.endScore);
    if (this.place === undefined) return words;
    words += firstHere && this.place ? ", your first score here"
      : this.place ? ", " + ordinal(this.place) + " in the ten best"
        : ", not among the ten best";
    return words;
  }
}
