// The ways to fly besides the keyboard, all through the game's key queue (page.js's sendKey):
// a press on the game (touch, mouse or pen) is space held; a gamepad's face buttons are space and
// its Start pauses and resumes; leaving the page pauses a running flight. At the start or at a
// pause a press also sets the flight going (as U); after a crash or a win it retries the level.
"use strict";

const controls = (() => {
  const pressing = new Set();   // pointers down on the game
  let spaceSent = false;        // space pressed for the page's pointers or pad, not let go yet
  const pad = { face: false, start: false };
  const FACE_BUTTONS = [0, 1, 2, 3];
  const START_BUTTON = 9;
  let padPolling = false;

  const touchScreen = () => matchMedia("(pointer: coarse)").matches ||
    navigator.maxTouchPoints > 0;

  // A press: on at once if the flight waits, a retry if it is over, else the climb.
  function press() {
    const game = page.game;
    if (!game) return;
    if (game.flight.ended) {
      retry();
      return;
    }
    if (game.flight.state === "start" || game.flight.state === "paused") tapKey("u");
    if (!spaceSent) sendKey(" ", true);
    spaceSent = true;
  }

  function release() {
    if (spaceSent && page.game) sendKey(" ", false);
    spaceSent = false;
  }

  function pointerDown(event) {
    if (!page.game || event.button > 0 || event.target.closest("button, a, input")) return;
    event.preventDefault();
    $("canvas").focus();
    pressing.add(event.pointerId);
    try { event.target.setPointerCapture(event.pointerId); } catch (e) { /* gone */ }
    if (pressing.size === 1) press();
  }

  function pointerUp(event) {
    if (!pressing.delete(event.pointerId)) return;
    if (pressing.size === 0) release();
  }

  // Keys of the page: space or Enter after a game's end retries it.
  function keyDown(event) {
    const game = page.game;
    if (!game || !game.flight.ended || event.repeat) return;
    if (event.key === " " || event.key === "Enter") {
      event.preventDefault();
      event.stopPropagation();
      retry();
    }
  }

  // The page hidden or left: a running flight pauses, as P does, and what is held is let go.
  function left() {
    pressing.clear();
    release();
    if (page.game && page.game.flight.state === "flying") {
      page.leftAt = page.game.flight.pauses + 1;
      tapKey("p");
    }
  }

  function pollPad() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const held = (numbers) => pads.some((p) => p && numbers.some((n) => p.buttons[n] &&
      (p.buttons[n].pressed || p.buttons[n].value > 0.5)));
    const face = held(FACE_BUTTONS);
    const start = held([START_BUTTON]);
    if (face !== pad.face) {
      if (face) press();
      else release();
    }
    if (start && !pad.start && page.game) {
      const state = page.game.flight.state;
      if (state === "flying") tapKey("p");
      else if (state === "paused" || state === "start") tapKey("u");
    }
    pad.face = face;
    pad.start = start;
    if (pads.some((p) => p)) requestAnimationFrame(pollPad);
    else padPolling = false;
  }

  function padConnected() {
    $("pad-help").hidden = false;
    if (!padPolling) {
      padPolling = true;
      requestAnimationFrame(pollPad);
    }
  }

  function install(area) {
    area.addEventListener("pointerdown", pointerDown);
    area.addEventListener("pointerup", pointerUp);
    area.addEventListener("pointercancel", pointerUp);
    area.addEventListener("contextmenu", (event) => event.preventDefault());
    area.addEventListener("selectstart", (event) => event.preventDefault());
    window.addEventListener("keydown", keyDown, true);
    document.addEventListener("visibilitychange", () => {
      if (document.hidden) left();
    });
    window.addEventListener("blur", left);
    window.addEventListener("gamepadconnected", padConnected);
    if (touchScreen()) document.body.classList.add("touch");
  }

  return {
    install,
    howToStart: () => (touchScreen() ? "Touch and hold to climb." :
      "Press U to start, hold space to climb."),
    howToGoOn: () => (touchScreen() ? "Touch the picture to go on." : "Press U to go on."),
    howToRetry: () => (touchScreen() ? "Tap to fly again." :
      "Space or Enter flies again, Q goes back to the list."),
  };
})();
