#!/usr/bin/python3
"""The page's figures on a phone in headless Chromium: the smallest control a finger must hit (in
the list, in a game at its start and after its end) and how many of the list's entries one screen
holds, on a 360 x 740 CSS px touch screen.

    bench/web_phone.py [--page build/web] [--size 360x740]

Build the page first (scripts/web).
"""

import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import web_page  # noqa: E402

# The controls shown, with their sizes in CSS px, smallest first.
CONTROLS = """return Array.from(document.querySelectorAll(
    'button, a, input, select, label.file, #sound-control')).filter(e => e.offsetParent)
  .map(e => { const r = e.getBoundingClientRect();
              return [Math.min(r.width, r.height), r.width, r.height, e.id || e.className]; })
  .sort((a, b) => a[0] - b[0])"""


def wait(check, timeout=120):
    found = web_page.poll(check, timeout, 0.02)
    if not found:
        sys.exit("timed out")
    return found


def smallest(driver, where):
    controls = driver.execute_script(CONTROLS)
    size, width, height, name = controls[0]
    print(f"{where}: smallest control {width:.0f} x {height:.0f} CSS px ({name}), "
          f"{len(controls)} controls")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", default="build/web")
    parser.add_argument("--size", default="360x740")
    args = parser.parse_args()
    width, height = (int(n) for n in args.size.split("x"))

    server, base = web_page.serve(os.path.abspath(args.page))
    with tempfile.TemporaryDirectory() as work:
        driver = web_page.chromium(os.path.join(work, "profile"), phone=(width, height))
        try:
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": True, "maxTouchPoints": 5})
            driver.get(base + "favicon.png")
            driver.execute_script("localStorage.setItem('veltrask3d.name', 'bench')")
            driver.get(base + "index.html")
            wait(lambda: driver.execute_script("return document.body.dataset.ready"))
            smallest(driver, "the list")
            entry = driver.execute_script(
                "return Math.max(...Array.from(document.querySelectorAll('#levels li'))"
                ".map(li => li.getBoundingClientRect().height))")
            print(f"the list: entries up to {entry:.0f} px tall, {height / entry:.1f} to a "
                  f"{height} px screen")
            driver.get(base + "index.html?level=gates")
            wait(lambda: driver.execute_script("return page.flight && page.game && "
                                               "page.game.ready"))
            smallest(driver, "a game at its start")
            driver.execute_script("tapKey('u')")
            wait(lambda: driver.execute_script("return page.flight.ended"))
            smallest(driver, "a game after its end")
        finally:
            driver.quit()
    server.shutdown()


if __name__ == "__main__":
    main()
