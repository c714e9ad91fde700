#!/usr/bin/python3
"""The web page's figures in headless Chromium (SwiftShader's WebGL): page load time, the bytes
it downloads, and the game's ticks per second on a level of 0 and of 100,000 boxes.

    bench/web_bench.py [--page build/web] [--level-tool build/web-native/tools/veltrask3d-level]
                       [--runs 3] [--seconds 5] [--boxes 0,100000]

Build the page first (scripts/web). The levels are those of bench/tick_rate.sh: a course with
BOXES coloured boxes overhead, one every 10 units, which the craft falls beneath without
crashing; they are opened through the page's "Open a level file". Prints the median of the runs,
and, for each level, the time from the file picked to the level loaded.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import web_page  # noqa: E402

# Counts the game's tick lines and notes when the level is loaded, before any page script runs.
COUNTER = """
window.__bench = {ticks: 0, loaded: null};
// The player's name given already: the page asks it before a browser's first flight.
if (localStorage.getItem("veltrask3d.name") === null) localStorage.setItem("veltrask3d.name", "bench");
(function () {
  const log = console.log.bind(console);
  console.log = function (...args) {
    const line = String(args[0]);
    if (line.startsWith("[D] !!! gluLookAt")) window.__bench.ticks++;
    else if (line === "[D] loadlevel finished.") window.__bench.loaded = performance.now();
    return log(...args);
  };
})();
"""


def browser(profile):
    driver = web_page.chromium(profile)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNTER})
    return driver


def wait(check, timeout=120):
    found = web_page.poll(check, timeout, 0.01)
    if not found:
        sys.exit("timed out")
    return found


def write_level(tool, folder, boxes):
    toml = os.path.join(folder, f"boxes{boxes}.toml")
    with open(toml, "w") as f:
        f.write("[course]\nx = [-20, 20]\nheight = [-1000000, 50]\n")
        f.write(f"distance = [0, {boxes * 10 + 1000}]\ncolor = \"#333333\"\n")
        for i in range(boxes):
            f.write(f"[[box]]\nx = [-20, 20]\nheight = [5, 15]\n"
                    f"distance = [{i * 10}, {i * 10 + 2}]\ncolor = \"#d05a2a\"\n")
    level = os.path.join(folder, f"boxes{boxes}.lvl")
    subprocess.run([tool, "build", toml, "-o", level], check=True)
    return level


def page_load(driver, base):
    """Seconds from the request to the list with every level measured, and bytes downloaded."""
    started = time.monotonic()
    driver.get(base + "index.html")
    wait(lambda: driver.execute_script("return document.body.dataset.ready"))
    ready = time.monotonic() - started
    loaded = driver.execute_script(
        "return performance.getEntriesByType('navigation')[0].loadEventEnd / 1000")
    size = driver.execute_script("""
        return performance.getEntriesByType('navigation').concat(
          performance.getEntriesByType('resource')).reduce((n, e) => n + e.transferSize, 0)""")
    return ready, loaded, size


def game_start(driver, base):
    """Seconds from the request of a link to quarry to its level loaded (textures fetched)."""
    driver.get(base + "index.html?level=quarry&speed=2&name=bench")
    wait(lambda: driver.execute_script("return window.__bench.loaded"))
    return driver.execute_script("return window.__bench.loaded") / 1000


def tick_rate(driver, base, level, seconds):
    driver.get(base + "index.html")
    wait(lambda: driver.execute_script("return document.body.dataset.ready"))
    picked = driver.execute_script("return performance.now()")
    driver.find_element("id", "level-file").send_keys(level)
    wait(lambda: driver.execute_script("return window.__bench.loaded"))
    loading = (driver.execute_script("return window.__bench.loaded") - picked) / 1000
    canvas = driver.find_element("id", "canvas")
    ActionChains(driver).click(canvas).send_keys("u").perform()
    time.sleep(1)  # the first ticks, while the picture settles
    before = driver.execute_script("return window.__bench.ticks")
    time.sleep(seconds)
    after = driver.execute_script("return window.__bench.ticks")
    ended = driver.execute_script("return document.getElementById('game').hidden")
    if ended:
        sys.exit("the game ended during the count")
    return (after - before) / seconds, loading


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default="build/web")
    parser.add_argument("--level-tool", default="build/web-native/tools/veltrask3d-level")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--boxes", default="0,100000")
    args = parser.parse_args()

    page = os.path.abspath(args.page)
    server, base = web_page.serve(page)
    files = ["index.html", "page.js", "storage.js", "flight.js", "controls.js", "replays.js",
             "progress.js", "level_link.js", "page.css",
             "veltrask3d.js", "veltrask3d.wasm"]
    print(f"the page's own files: {sum(os.path.getsize(os.path.join(page, f)) for f in files)} "
          f"bytes (wasm {os.path.getsize(os.path.join(page, 'veltrask3d.wasm'))})")

    with tempfile.TemporaryDirectory() as work:
        levels = {int(b): write_level(os.path.abspath(args.level_tool), work, int(b))
                  for b in args.boxes.split(",")}
        loads, starts = [], []
        rates = {b: [] for b in levels}
        loading = {b: [] for b in levels}
        for run in range(args.runs):
            # A fresh profile each run: nothing cached, nothing in IndexedDB.
            driver = browser(os.path.join(work, f"profile{run}"))
            try:
                loads.append(page_load(driver, base))
                starts.append(game_start(driver, base))
                for boxes, level in levels.items():
                    rate, seconds = tick_rate(driver, base, level, args.seconds)
                    rates[boxes].append(rate)
                    loading[boxes].append(seconds)
            finally:
                driver.quit()
    server.shutdown()

    print(f"page load, list with every level measured: "
          f"{statistics.median(l[0] for l in loads):.2f} s (load event "
          f"{statistics.median(l[1] for l in loads):.2f} s), "
          f"{statistics.median(l[2] for l in loads)} bytes downloaded")
    print(f"link to quarry, request to level loaded: {statistics.median(starts):.2f} s")
    for boxes, values in rates.items():
        print(f"boxes: {boxes}, ticks per second: {statistics.median(values):.1f} "
              f"(runs: {', '.join(f'{v:.1f}' for v in values)}); file picked to level loaded: "
              f"{statistics.median(loading[boxes]):.2f} s")


if __name__ == "__main__":
    main()
