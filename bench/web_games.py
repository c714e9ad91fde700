#!/usr/bin/python3
"""The page over many games in headless Chromium: the JavaScript heap after each game (garbage
collected first), and the time from the tap that starts a game to its first tick.

    bench/web_games.py [--page build/web] [--games 30] [--level gates]

Build the page first (scripts/web). Each game is the level flown without a key until it crashes;
the next one is started from the end screen: with a tap on the picture where the page retries in
one tap, else with Q and "Play again". Prints the heap before the first game and after every
fifth, the growth per game over the last 20 games, the time from the first tap to the first
tick, and from the tap that retries to the new game's first tick (a new module of the game: the
level fetched and loaded, the tables read).
"""

import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import web_page  # noqa: E402

# Counts the game's first ticks and crashes as the console hears them, before any page script.
COUNTER = """
window.__bench = {ticks: 0, crashes: 0, firstTick: [], loaded: 0};
// The player's name given already: the page asks it before a browser's first flight.
if (localStorage.getItem("veltrask3d.name") === null) localStorage.setItem("veltrask3d.name", "bench");
(function () {
  const log = console.log.bind(console);
  console.log = function (...args) {
    const line = String(args[0]);
    if (line.startsWith("[D] !!! gluLookAt")) {
      if (window.__bench.ticks++ === 0) window.__bench.firstTick.push(performance.now());
    } else if (line.startsWith("[D] Crashed")) window.__bench.crashes++;
    else if (line.startsWith("[D] loadlevel")) window.__bench.loaded++;
    return log(...args);
  };
})();
"""


def wait(check, timeout=120):
    found = web_page.poll(check, timeout, 0.01)
    if not found:
        sys.exit("timed out")
    return found


def heap(driver):
    """The page's JavaScript heap in use after a garbage collection, with the buffers it holds
    outside the heap (the games' memories), in bytes."""
    driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
    usage = driver.execute_cdp_cmd("Runtime.getHeapUsage", {})
    return usage["usedSize"] + usage.get("backingStorageSize", 0)


def tap(driver):
    """A touch at the canvas's centre; returns the page's clock when it went down (ms). The
    canvas is found in the page's script, not as a WebDriver element: the driver would keep
    every element it was handed, and with it every ended game's canvas."""
    box = driver.execute_script(
        "const r = document.getElementById('canvas').getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2]")
    point = [{"x": box[0], "y": box[1]}]
    at = driver.execute_script("return performance.now()")
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    return at


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default="build/web")
    parser.add_argument("--games", type=int, default=30)
    parser.add_argument("--level", default="gates")
    args = parser.parse_args()

    server, base = web_page.serve(os.path.abspath(args.page))
    with tempfile.TemporaryDirectory() as work:
        driver = web_page.chromium(os.path.join(work, "profile"))
        try:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNTER})
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": True, "maxTouchPoints": 5})
            driver.get(base + f"index.html?level={args.level}&speed=2&name=bench")
            wait(lambda: driver.execute_script("return document.body.dataset.ready"))
            one_tap = driver.execute_script("return typeof page.retry === 'function'")
            heaps = [heap(driver)]
            taps = []
            for game in range(args.games):
                if game == 0 or not one_tap:
                    wait(lambda: driver.execute_script("return window.__bench.loaded") > game)
                    wait(lambda: driver.execute_script(
                        "return document.activeElement === document.getElementById('canvas')"))
                driver.execute_script("window.__bench.ticks = 0")
                if one_tap:
                    at = tap(driver)
                else:
                    at = driver.execute_script(
                        "const at = performance.now(), c = document.getElementById('canvas');"
                        "c.dispatchEvent(new KeyboardEvent('keydown', {key: 'u'}));"
                        "c.dispatchEvent(new KeyboardEvent('keyup', {key: 'u'})); return at")
                wait(lambda: len(driver.execute_script("return window.__bench.firstTick")) > game)
                taps.append(driver.execute_script("return window.__bench.firstTick")[game] - at)
                wait(lambda: driver.execute_script("return window.__bench.crashes") > game)
                if one_tap:
                    wait(lambda: driver.execute_script("return page.flight.ended"))
                elif game + 1 < args.games:
                    driver.execute_script("document.getElementById('canvas').dispatchEvent("
                                          "new KeyboardEvent('keydown', {key: 'q'}))")
                    wait(lambda: driver.execute_script(
                        "return document.getElementById('game').hidden"))
                    driver.execute_script("document.getElementById('play-again').click()")
                if (game + 1) % 5 == 0:
                    heaps.append(heap(driver))
                    print(f"after {game + 1} games: heap {heaps[-1] / 1e6:.1f} MB", flush=True)
        finally:
            driver.quit()
    server.shutdown()
    print(f"heap before the first game: {heaps[0] / 1e6:.1f} MB, after {args.games} games: "
          f"{heaps[-1] / 1e6:.1f} MB")
    if len(heaps) > 5:
        print(f"growth per game over the last 20 games: "
              f"{(heaps[-1] - heaps[-5]) / 20 / 1e6:.2f} MB")
    print(f"tap at the paused start to the first tick: {taps[0]:.0f} ms")
    if len(taps) > 1:
        again = taps[1:]
        print(f"tap after the end to the next game's first tick: median "
              f"{statistics.median(again):.0f} ms, max {max(again):.0f} ms over {len(again)} games")


if __name__ == "__main__":
    main()
