#!/usr/bin/env python3
"""Reference device agent of ostrel.

Started by the app as `python3 agent_main.py --port N` with OSTREL_AGENT_TOKEN in the
environment; serves the agent interface on 127.0.0.1:N and analyses files with trawlex.
Python standard library only.
"""

import argparse
import os
import sys

# The agent may run from a read-only install folder: no bytecode caches beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import agent_log as log  # noqa: E402
import agent_server  # noqa: E402


def _port(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a port number: {text!r}")
    if not 1 <= value <= 65535:
        raise argparse.ArgumentTypeError(f"port out of range 1..65535: {value}")
    return value


def main(argv=None):
    parser = argparse.ArgumentParser(description="ostrel reference device agent")
    parser.add_argument("--port", type=_port, required=True, help="loopback port to serve on")
    args = parser.parse_args(argv)
    token = os.environ.get("OSTREL_AGENT_TOKEN", "")
    if not token.strip():
        # Without a token every caller on this machine could drive the agent.
        log.error("OSTREL_AGENT_TOKEN is not set; refusing to start")
        return 2
    return agent_server.serve(args.port, token, os.environ)


if __name__ == "__main__":
    sys.exit(main())
