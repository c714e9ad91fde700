"""Runs a program that draws in a window in a virtual X server of its own:
    run_in_window.py PROGRAM [ARGUMENTS...]
The program's exit status is this script's."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import game_harness  # noqa: E402


def main():
    with tempfile.TemporaryDirectory(prefix="window-") as work:
        server = game_harness.XServer(os.path.join(work, "xvfb.log"))
        try:
            return subprocess.run(sys.argv[1:], env=server.env).returncode
        finally:
            server.close()


if __name__ == "__main__":
    sys.exit(main())
