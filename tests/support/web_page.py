"""The web page served on 127.0.0.1 and a headless Chromium to open it, as the web tests and the
web benchmark use them."""

import functools
import http.server
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files without a line on standard error for each request."""

    def log_message(self, *args):
        pass


def serve(folder):
    """Serves `folder` on a free port of 127.0.0.1 from a thread; returns the server and its
    address (ending in '/')."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def chromium(profile, console=False, phone=None):
    """Debian's Chromium, headless, WebGL through SwiftShader, on the profile folder `profile`
    (which keeps IndexedDB and local storage); with `console`, its console kept for get_log; with
    `phone` (width, height), a touch screen of that many CSS pixels."""
    options = Options()
    if phone:
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
            "width": phone[0], "height": phone[1], "pixelRatio": 2, "touch": True}})
    for arg in ["--headless=new", "--no-sandbox", "--use-angle=swiftshader",
                "--enable-unsafe-swiftshader", "--window-size=800,1000",
                f"--user-data-dir={profile}"]:
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    if console:
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def poll(check, timeout, interval):
    """Calls `check` every `interval` seconds until it gives something true, and returns that, or
    None once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        found = check()
        if found:
            return found
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)
