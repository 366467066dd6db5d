"""Console output of the agent.

The app turns every stdout chunk into a progress event and reads the progress markers and
`name=integer` numbers from it; stderr text becomes the app's "last error". So stdout carries
progress only, stderr carries real failures only, and both are flushed line by line.
Nothing written here may contain a token.
"""

import sys
import threading

_lock = threading.Lock()


def _write(stream, line):
    with _lock:
        try:
            stream.write(line + "\n")
            stream.flush()
        except (OSError, ValueError):
            # The app closed our pipes; there is nobody left to tell.
            pass


def info(line):
    _write(sys.stdout, line)


def error(line):
    _write(sys.stderr, line)
