// The ways to fly besides the keyboard, all through the game's key queue (page.js's sendKey):
// a press on the game (touch, mouse or pen) is space held; a gamepad's A, X and Y are space and
// its Start pauses and resumes; leaving the page or unplugging the pad pauses a running flight.
// At the start or at a pause a press also sets the flight going (as U); after a crash or a win
// it retries the level. The press that starts a flight is the climb held from its first tick,
// for as long as it stays down, whatever game it started.
//
// The way back: Escape, a pad's B or Select, the page's Levels control and the browser's Back all
// lead to the list. In the list the pad's D-pad or stick moves between the levels, A plays.
"use strict";

const controls = (() => {
  const pressing = new Set();   // pointers down on the game
  const held = new Set();       // what holds the climb: "pointer", "pad", "space"
  let spaceSent = false;        // space pressed into the running game for `held`, not let go
  const pad = { face: false, start: false, back: false, dpad: 0, seen: false };
  const FACE_BUTTONS = [0, 2, 3];   // A, X, Y (B is the way back)
  const BACK_BUTTONS = [1, 8];      // B, Select
  const START_BUTTON = 9;
  const UP = 12;
  const DOWN = 13;
  let padPolling = false;

  const touchScreen = () => matchMedia("(pointer: coarse)").matches ||
    navigator.maxTouchPoints > 0;

  // The browser's audio contexts, so that the first touch can let them play: a context made
  // before any touch stays silent until one resumes it inside a touch's own handler.
  const audioContexts = [];
  for (const name of ["AudioContext", "webkitAudioContext"]) {
    const Made = window[name];
    if (!Made) continue;
    window[name] = class extends Made {
      constructor(...args) {
        super(...args);
        audioContexts.push(new WeakRef(this));
      }
    };
  }
  function wakeSound() {
    for (let i = audioContexts.length - 1; i >= 0; i--) {
      const context = audioContexts[i].deref();
      if (!context || context.state === "closed") audioContexts.splice(i, 1);
      else if (context.state === "suspended") context.resume().catch(() => {});
    }
  }

  // The climb into the running game once something holds it (again, for a new game).
  function holdClimb() {
    if (held.size && !spaceSent && page.game) {
      sendKey(" ", true);
      spaceSent = true;
    }
  }

  // A press of `source`: on at once if the flight waits, a retry if it is over, else the climb.
  // The climb goes in before U, as a player holds space while pressing U: every key the game
  // takes runs a tick of its own, so a U first would fly its first ticks without the climb.
  function press(source) {
    wakeSound();
    held.add(source);
    const game = page.game;
    if (!game) return;
    if (game.flight.ended) {
      retry();
      return;
    }
    holdClimb();
    if (game.flight.state === "start" || game.flight.state === "paused") tapKey("u");
  }

  function release(source) {
    if (!held.delete(source) || held.size) return;
    if (spaceSent && page.game) sendKey(" ", false);
    spaceSent = false;
  }

  // A new game: what the press that started it still holds is the climb from its first tick
  // (the keys wait in the game's queue; the page sends the game's start after this).
  function gameStarted() {
    spaceSent = false;
    holdClimb();
  }

  function pointerDown(event) {
    if (!page.game || event.button > 0 || event.target.closest("button, a, input")) return;
    event.preventDefault();
    $("canvas").focus();
    pressing.add(event.pointerId);
    try { event.target.setPointerCapture(event.pointerId); } catch (e) { /* gone */ }
    if (pressing.size === 1) press("pointer");
  }

  function pointerUp(event) {
    if (!pressing.delete(event.pointerId)) return;
    if (pressing.size === 0) release("pointer");
  }

  // Keys of the page: Escape goes back to the list; space or Enter after a game's end retries it
  // (space then climbs in the new game while it is held).
  function keyDown(event) {
    wakeSound();
    if (event.key === "Escape" && page.game) {
      event.preventDefault();
      event.stopPropagation();
      page.toList();
      return;
    }
    const game = page.game;
    if (!game || !game.flight.ended || event.repeat) return;
    if (event.key === " " || event.key === "Enter") {
      event.preventDefault();
      event.stopPropagation();
      if (event.key === " ") held.add("space");
      retry();
    }
  }

  function keyUp(event) {
    if (event.key === " ") release("space");
  }

  // The page hidden or left: a running flight pauses, as P does, and what is held is let go.
  function left() {
    pressing.clear();
    for (const source of Array.from(held)) release(source);
    if (page.game && page.game.flight.state === "flying") {
      page.leftAt = page.game.flight.pauses + 1;
      tapKey("p");
    }
  }

  // The list with a pad: up and down move between the levels' Play buttons.
  function moveInList(step) {
    const plays = Array.from(document.querySelectorAll("#levels button.play"));
    if (!plays.length) return;
    const at = plays.indexOf(document.activeElement);
    const next = at < 0 ? 0 : Math.max(0, Math.min(plays.length - 1, at + step));
    plays[next].focus();
    plays[next].scrollIntoView({ block: "nearest" });
  }

  function padInList(face, dpad) {
    if (dpad && dpad !== pad.dpad) moveInList(dpad);
    if (face && !pad.face) {
      const focused = document.activeElement;
      if (focused && focused.matches("#levels button.play, #ended button, #ask-name button")) {
        focused.click();
      } else {
        moveInList(0);
      }
    }
  }

  function padInGame(face, start) {
    if (face !== pad.face) {
      if (face) press("pad");
      else release("pad");
    }
    if (start && !pad.start) {
      const state = page.game.flight.state;
      if (state === "flying") tapKey("p");
      else if (state === "paused" || state === "start") tapKey("u");
    }
  }

  function pollPad() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const pressed = (numbers) => pads.some((p) => p && numbers.some((n) => p.buttons[n] &&
      (p.buttons[n].pressed || p.buttons[n].value > 0.5)));
    const stick = pads.reduce((y, p) => (p && Math.abs(p.axes[1] || 0) > 0.5 ? p.axes[1] : y), 0);
    const dpad = pressed([UP]) || stick < 0 ? -1 : pressed([DOWN]) || stick > 0 ? 1 : 0;
    const face = pressed(FACE_BUTTONS);
    const start = pressed([START_BUTTON]);
    const back = pressed(BACK_BUTTONS);
    if (back && !pad.back && page.game) page.toList();
    else if (page.game) padInGame(face, start);
    else padInList(face, dpad);
    Object.assign(pad, { face, start, back, dpad });
    if (pads.some((p) => p)) {
      requestAnimationFrame(pollPad);
    } else {
      padPolling = false;
      padGone();
    }
  }

  function padConnected() {
    $("pad-help").hidden = false;
    if (!padPolling) {
      padPolling = true;
      requestAnimationFrame(pollPad);
    }
  }

  // A pad unplugged: what it held is let go, and a running flight pauses.
  function padGone() {
    Object.assign(pad, { face: false, start: false, back: false, dpad: 0 });
    left();
  }

  function install(area) {
    area.addEventListener("pointerdown", pointerDown);
    area.addEventListener("pointerup", pointerUp);
    area.addEventListener("pointercancel", pointerUp);
    area.addEventListener("contextmenu", (event) => event.preventDefault());
    area.addEventListener("selectstart", (event) => event.preventDefault());
    document.addEventListener("pointerdown", wakeSound, true);
    window.addEventListener("keydown", keyDown, true);
    window.addEventListener("keyup", keyUp, true);
    document.addEventListener("visibilitychange", () => {
      if (document.hidden) left();
    });
    window.addEventListener("blur", left);
    window.addEventListener("gamepadconnected", padConnected);
    window.addEventListener("gamepaddisconnected", () => {
      const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
      if (!pads.some((p) => p && p.connected !== false)) padGone();
    });
    if (touchScreen()) document.body.classList.add("touch");
  }

  return {
    install,
    gameStarted,
    howToStart: () => (touchScreen() ? "Touch and hold to climb." :
      "Press U to start, hold space to climb."),
    howToGoOn: () => (touchScreen() ? "Touch the picture to go on." : "Press U to go on."),
    howToRetry: () => (touchScreen() ? "Tap to fly again." :
      "Space or Enter flies again, Q goes back to the list."),
  };
})();
