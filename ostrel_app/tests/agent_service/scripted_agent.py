"""A stand-in agent for the cases the reference agent cannot produce on demand.

Laid out by the test as ostrel_agents/agent_main.py. It checks the token like the real one,
answers from replies.json beside it (per "METHOD path" a list of [status, body, content type],
the last one repeating; counters restart when the file changes), logs each request to
requests.log and each launch to launches.log. A file named exit3 makes it fail at once.
"""
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
TOKEN = os.environ.get("OSTREL_AGENT_TOKEN", "")
PORT = int(sys.argv[sys.argv.index("--port") + 1])
LOCK = threading.Lock()
STATE = {"replies": None, "counters": {}}


def path(name):
    return os.path.join(HERE, name)


def next_reply(key):
    try:
        with open(path("replies.json"), encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        text = "{}"
    if text != STATE["replies"]:
        STATE["replies"] = text
        STATE["counters"] = {}
    queue = json.loads(text).get(key)
    if not queue:
        return 200, '{"status": "idle"}' if key == "GET /health" else "{}", "application/json"
    index = STATE["counters"].get(key, 0)
    STATE["counters"][key] = index + 1
    return tuple(queue[min(index, len(queue) - 1)])


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8") if length else ""
        if self.headers.get("X-Agent-Token") != TOKEN:
            status, text, ctype = 401, '{"error": "unauthorized"}', "application/json"
        else:
            key = f"{method} {self.path}"
            with LOCK:
                with open(path("requests.log"), "a", encoding="utf-8") as f:
                    f.write(json.dumps({"key": key, "body": body}) + "\n")
                status, text, ctype = next_reply(key)
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        if status == 200 and self.path == "/shutdown":
            threading.Thread(target=SERVER.shutdown).start()

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")


with open(path("launches.log"), "a", encoding="utf-8") as f:
    f.write(f"{os.getpid()}\n")
if os.path.exists(path("exit3")):
    print("cannot open the scanner", file=sys.stderr, flush=True)
    sys.exit(3)
SERVER = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
print("scripted agent listening", flush=True)
SERVER.serve_forever()
