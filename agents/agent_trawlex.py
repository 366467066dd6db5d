"""Finding and running trawlex, the walker/hasher: one JSON request on stdin, JSON on stdout."""

import json
import os
import subprocess
import threading

# How long a terminated trawlex gets before it is killed.
_KILL_GRACE_S = 3.0
# stderr is only read for the error message; keep a bounded tail of it.
_STDERR_KEEP = 64 * 1024


class TrawlexError(Exception):
    """trawlex could not be run or failed as a whole."""


class Cancelled(Exception):
    """The run was cancelled while trawlex was working."""


def _is_executable_file(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def candidate_paths(env=None, script_dir=None):
    """Where trawlex may live, in the order they are tried.

    An explicit OSTREL_TRAWLEX is the only candidate when set: a wrong override should fail
    visibly rather than silently pick another binary.
    """
    env = os.environ if env is None else env
    if script_dir is None:
        script_dir = os.path.dirname(os.path.abspath(__file__))
    override = env.get("OSTREL_TRAWLEX", "").strip()
    if override:
        return [override]
    paths = []
    resources = env.get("OSTREL_APP_RESOURCES", "").strip()
    if resources:
        # The resources directory is the app's own folder, so trawlex sits in it; the parent
        # covers layouts that keep resources in a subfolder of the program folder.
        paths.append(os.path.join(resources, "trawlex"))
        paths.append(os.path.join(resources, os.pardir, "trawlex"))
    paths.append(os.path.join(script_dir, os.pardir, "trawlex"))
    return [os.path.normpath(p) for p in paths]


def locate(env=None, script_dir=None):
    """Absolute path of the trawlex executable, or None."""
    for path in candidate_paths(env, script_dir):
        if _is_executable_file(path):
            return os.path.abspath(path)
    return None


class TrawlexSession:
    """Runs trawlex requests one after another and can stop the one in progress.

    `cancel` may be called from any thread; the running request then ends with `Cancelled`,
    and every later request is refused the same way.
    """

    def __init__(self, executable):
        self._executable = executable
        self._lock = threading.Lock()
        self._proc = None
        self._cancelled = False

    @property
    def cancelled(self):
        with self._lock:
            return self._cancelled

    def cancel(self):
        with self._lock:
            self._cancelled = True
            proc = self._proc
        if proc is not None:
            _stop(proc)

    def run(self, request, on_line):
        """Send `request`, call `on_line(bytes)` for every stdout line, return (exit code, stderr)."""
        payload = json.dumps(request).encode("utf-8")
        with self._lock:
            if self._cancelled:
                raise Cancelled()
            try:
                # A list of arguments and no shell: nothing in the request reaches a command line.
                proc = subprocess.Popen(
                    [self._executable],
                    stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    close_fds=True,
                )
            except OSError as exc:
                raise TrawlexError(f"cannot start trawlex: {exc.strerror or exc}") from exc
            self._proc = proc

        stderr_tail = bytearray()

        def read_stderr():
            for chunk in iter(lambda: proc.stderr.read(4096), b""):
                stderr_tail.extend(chunk)
                del stderr_tail[:-_STDERR_KEEP]

        def write_stdin():
            try:
                proc.stdin.write(payload)
            except (BrokenPipeError, OSError):
                pass  # trawlex ended early; its exit status and stderr tell why
            finally:
                try:
                    proc.stdin.close()
                except OSError:
                    pass

        readers = [threading.Thread(target=read_stderr, daemon=True), threading.Thread(target=write_stdin, daemon=True)]
        for t in readers:
            t.start()
        finished = False
        try:
            for line in proc.stdout:
                on_line(line)
            finished = True
        finally:
            if not finished and proc.poll() is None:
                proc.kill()  # on_line failed: do not leave trawlex running
            proc.wait()
            for t in readers:
                t.join()
            proc.stdout.close()
            proc.stderr.close()
            with self._lock:
                self._proc = None
        if self.cancelled:
            raise Cancelled()
        return proc.returncode, stderr_tail.decode("utf-8", "replace").strip()


def _stop(proc):
    if proc.poll() is not None:
        return
    try:
        proc.terminate()
    except OSError:
        return

    def kill_if_alive():
        if proc.poll() is None:
            try:
                proc.kill()
            except OSError:
                pass

    timer = threading.Timer(_KILL_GRACE_S, kill_if_alive)
    timer.daemon = True
    timer.start()
