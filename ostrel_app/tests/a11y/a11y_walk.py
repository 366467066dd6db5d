#!/usr/bin/python3
"""Walks the real app's accessibility tree over AT-SPI.

Starts a private X server, the stand-in service and the app binary with the accessibility bridge
forced on, then on the sign-in page, in the signed-in shell and on every tab checks that each
interactive element has a role and a name, that the names the pages promise are there and (on the
sign-in page) that Tab reaches every element. Expects a private D-Bus session with a keyring
(tools/with-keyring.sh); the accessibility bus is started on demand by that session.

Usage: a11y_walk.py BIN_DIR SOURCE_DIR
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import warnings
import xml.etree.ElementTree as ElementTree

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Debian 12's libatspi marks the name lookup deprecated without a replacement in its bindings.
warnings.filterwarnings("ignore", "Atspi.Action.get_action_name is deprecated")

PORT = "48620"
EMAIL = "ana.demo@ostrel.test"
PASSWORD = "Ostrel-demo1"

# Roles a user operates; every one of them needs a name.
INTERACTIVE = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON, Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.ENTRY,
    Atspi.Role.COMBO_BOX, Atspi.Role.LINK, Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM,
    Atspi.Role.RADIO_MENU_ITEM, Atspi.Role.PAGE_TAB, Atspi.Role.SPIN_BUTTON, Atspi.Role.SLIDER,
    Atspi.Role.PUSH_BUTTON_MENU,
}

failures = []


def fail(message):
    print("FAIL:", message, flush=True)
    failures.append(message)


class Catalogue:
    """The texts in both languages, so a promised name matches whichever language is shown."""

    def __init__(self, path):
        self.translations = {}
        for message in ElementTree.parse(path).getroot().iter("message"):
            source = message.findtext("source")
            translation = message.findtext("translation")
            if source and translation:
                self.translations.setdefault(source, set()).add(translation)

    def forms(self, text):
        return {text} | self.translations.get(text, set())


class Node:
    """One element of a snapshot of the tree."""

    def __init__(self, obj, depth):
        self.obj = obj
        self.depth = depth
        self.role = obj.get_role()
        self.role_name = obj.get_role_name()
        self.name = obj.get_name() or ""
        if self.role == Atspi.Role.PASSWORD_TEXT and not self.name:
            # Qt Quick Controls text fields report no name in password mode whatever
            # Accessible.name says; screen readers read the description (the placeholder).
            self.name = obj.get_description() or ""
        states = obj.get_state_set()
        self.showing = states.contains(Atspi.StateType.SHOWING)
        self.enabled = states.contains(Atspi.StateType.ENABLED)
        self.focusable = states.contains(Atspi.StateType.FOCUSABLE)
        self.focused = states.contains(Atspi.StateType.FOCUSED)
        box = Atspi.Component.get_extents(obj, Atspi.CoordType.WINDOW)
        self.position = (box.x, box.y)

    @property
    def interactive(self):
        # Whatever takes keyboard focus is operated too (list entries of menus, badges with tips).
        return self.role in INTERACTIVE or self.focusable

    @property
    def key(self):
        return (self.role_name, self.name, self.position)

    def __str__(self):
        return f"{self.role_name} {self.name!r} at {self.position}"


def snapshot(root):
    """The showing part of the tree under root, depth first."""
    nodes = []

    def visit(obj, depth):
        try:
            node = Node(obj, depth)
        except gi.repository.GLib.Error:
            return  # gone while walking
        if not node.showing and depth > 0:
            return
        nodes.append(node)
        for index in range(obj.get_child_count()):
            child = obj.get_child_at_index(index)
            if child is not None:
                visit(child, depth + 1)

    visit(root, 0)
    return nodes


def wait_for(what, probe, timeout=20.0):
    """Polls probe() until it returns something truthy; fails the run after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.1)


class Harness:
    def __init__(self, bin_dir, source_dir):
        self.bin_dir = bin_dir
        self.catalogue = Catalogue(os.path.join(source_dir, "ostrel_l10n", "ostrel_es.ts"))
        self.tmp = tempfile.TemporaryDirectory(prefix="ostrel-a11y-")
        self.processes = []
        self.app = None
        self.window_root = None

    def spawn(self, args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def start_display(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24",
                    "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + display

    def start_service(self):
        # Another test may still be releasing the port; retry for a while.
        for _ in range(30):
            service = self.spawn([os.path.join(self.bin_dir, "ostrel_standin"), "--port", PORT,
                                  "--data", os.path.join(self.tmp.name, "standin"), "--reset"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            line = service.stdout.readline().decode()
            if line.startswith("listening on http://127.0.0.1:" + PORT):
                return
            service.kill()
            service.wait()
            time.sleep(2)
        raise RuntimeError("the stand-in service did not start")

    def start_app(self):
        # The bridge looks for the accessibility bus once, at start: have it running by then.
        Atspi.get_desktop(0).get_child_count()
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        self.app = self.spawn([os.path.join(self.bin_dir, "ostrel_app")], env=env)

        def window():
            if self.app.poll() is not None:
                raise RuntimeError(f"the app exited with {self.app.returncode}")
            desktop = Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                application = desktop.get_child_at_index(index)
                if application is not None and application.get_process_id() == self.app.pid:
                    for child in range(application.get_child_count()):
                        frame = application.get_child_at_index(child)
                        if frame is not None and frame.get_role() == Atspi.Role.FRAME:
                            # Names and states change under us: read them afresh every time.
                            application.set_cache_mask(Atspi.Cache.NONE)
                            return frame
            return None

        self.window_root = wait_for("the app's window on the accessibility bus", window, 60)
        window_ids = wait_for("the app's X window", lambda: self.xdotool(
            "search", "--onlyvisible", "--pid", str(self.app.pid), check=False).split())
        self.xdotool("windowfocus", "--sync", window_ids[-1])

    def xdotool(self, *args, check=True):
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True, check=check)
        return done.stdout

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.tmp.cleanup()

    # Looking at the tree

    def nodes(self):
        return snapshot(self.window_root)

    def find(self, role, text, nodes=None):
        """The showing element with this role (None: any interactive one) named text in either
        language."""
        forms = self.catalogue.forms(text)
        for node in nodes if nodes is not None else self.nodes():
            if (node.role == role if role else node.interactive) and node.name in forms:
                return node
        return None

    def wait_find(self, role, text, timeout=20.0):
        what = f"{role.value_nick if role else 'element'} {text!r}"
        return wait_for(what, lambda: self.find(role, text), timeout)

    def settle(self):
        """Waits until two snapshots in a row show the same elements (pages load in steps)."""
        previous = None
        for _ in range(50):
            current = [node.key for node in self.nodes()]
            if current == previous:
                return
            previous = current
            time.sleep(0.3)

    # Checks

    def check_page(self, page, promised):
        """Every showing interactive element has a name; the promised ones are there."""
        nodes = self.nodes()
        interactive = [node for node in nodes if node.interactive]
        if not interactive:
            fail(f"{page}: no interactive element at all")
        for node in interactive:
            if not node.name.strip():
                fail(f"{page}: unnamed {node.role_name} at {node.position}")
        for role, text in promised:
            if self.find(role, text, nodes) is None:
                fail(f"{page}: no {role.value_nick if role else 'element'} named {text!r}")
        print(f"{page}: {len(interactive)} interactive elements", flush=True)
        return interactive

    def focused(self):
        """The innermost focused element (focus scopes around it report focus too). Elements
        scrolled out of view read as invisible, so the whole tree is searched."""
        found = None

        def visit(obj, depth):
            nonlocal found
            states = obj.get_state_set()
            if states.contains(Atspi.StateType.FOCUSED) and (not found or depth > found[1]):
                found = (obj, depth)
            for index in range(obj.get_child_count()):
                child = obj.get_child_at_index(index)
                if child is not None:
                    visit(child, depth + 1)

        visit(self.window_root, 0)
        return Node(*found) if found else None

    def check_tab_order(self, page, interactive):
        """Tab from the first element comes back round and reaches every focusable element."""
        # Controls only: scroll bars are dragged, and labels with a tip are not Tab stops.
        expected = {node.key: node for node in interactive if node.role in INTERACTIVE
                    and node.enabled and node.focusable and node.role != Atspi.Role.SCROLL_BAR}
        first = interactive[0]
        Atspi.Component.grab_focus(first.obj)
        current = wait_for(f"focus on {first}",
                           lambda: (n := self.focused()) and n.key == first.key and n)
        reached = {current.key}
        for _ in range(len(expected) + 10):
            previous = current
            self.xdotool("key", "Tab")
            try:
                current = wait_for("focus to move on Tab",
                                   lambda: (n := self.focused()) and n.key != previous.key and n, 5)
            except TimeoutError:
                fail(f"{page}: Tab does not move on from {previous}")
                return
            if current.key == first.key:
                break
            reached.add(current.key)
        else:
            fail(f"{page}: Tab never came back to {first}")
        for key in expected.keys() - reached:
            fail(f"{page}: Tab never reaches {expected[key]}")

    def press(self, node):
        """Runs the element's press action, as an assistive technology would."""
        for index in range(Atspi.Action.get_n_actions(node.obj)):
            if Atspi.Action.get_action_name(node.obj, index) == "Press":
                Atspi.Action.do_action(node.obj, index)
                return
        raise RuntimeError(f"{node} offers no press action")

    def type_into(self, node, text):
        Atspi.Component.grab_focus(node.obj)
        wait_for(f"focus on {node}", lambda: (n := self.focused()) and n.key == node.key)
        self.xdotool("type", "--delay", "10", text)


def run(harness):
    R = Atspi.Role
    harness.start_display()
    harness.start_service()
    harness.start_app()

    # The sign-in page.
    email = harness.wait_find(R.TEXT, "Email address", 60)
    promised = [
        (R.FORM, "Sign in form"), (R.TEXT, "Email address"), (R.PASSWORD_TEXT, "Password"),
        (R.PUSH_BUTTON, "Show password"), (R.PUSH_BUTTON, "Sign in"), (R.LINK, "Reset"),
        (R.LINK, "Sign up"), (R.PUSH_BUTTON, "Sign in with Microsoft"),
        (R.PUSH_BUTTON, "Sign in with Google"), (R.PUSH_BUTTON, "Sign in with Apple"),
    ]
    interactive = harness.check_page("sign-in page", promised)
    harness.check_tab_order("sign-in page", interactive)

    harness.type_into(email, EMAIL)
    password = harness.wait_find(R.PASSWORD_TEXT, "Password")
    harness.type_into(password, PASSWORD)
    # The top bar has a "Sign in" button too; the form's comes last.
    submit = [n for n in harness.nodes()
              if n.role == R.PUSH_BUTTON and n.name in harness.catalogue.forms("Sign in")]
    harness.press(submit[-1])

    # The signed-in shell and its tabs. Buttons, tabs and menu entries all report themselves as
    # buttons or list items to the bridge, so the shell's names are looked up whatever the role.
    shell = [(None, "Questionnaires"), (None, "Rewards"), (None, "Analysis"), (None, "About")]
    harness.wait_find(None, "Analysis", 30)
    pages = [
        ("Questionnaires", []),
        ("Analysis", [(R.PANEL, "Dashboard"), (R.PUSH_BUTTON, "Run analysis"),
                      (R.PUSH_BUTTON, "Schedule analysis"), (R.TEXT, "Go to page"),
                      (R.PUSH_BUTTON, "Go to the entered page")]),
        ("Rewards", [(None, "Raffles"), (None, "Redeemable")]),
        ("About", [(R.PANEL, "Settings")]),
    ]
    for tab, promised in pages:
        harness.press(harness.wait_find(None, tab))
        harness.wait_find(R.HEADING, tab)
        harness.settle()
        harness.check_page(f"{tab} page", shell + promised)
        if tab == "Analysis":
            # The history's sortable headings are operated like buttons: pressing "Date" turns
            # the order of the rows (their status badges) round.
            def statuses():
                return [n.name for n in sorted(harness.nodes(), key=lambda n: n.position[1])
                        if n.role == R.LABEL]
            before = statuses()
            harness.press(harness.wait_find(R.PUSH_BUTTON, "Date"))
            try:
                wait_for("the history to sort", lambda: statuses() != before, 5)
            except TimeoutError:
                fail(f"Analysis page: pressing the 'Date' heading leaves the rows as they were "
                     f"({before})")
        if tab == "Rewards":
            harness.press(harness.wait_find(None, "Redeemable"))
            harness.wait_find(R.PUSH_BUTTON, "Redeem")
            harness.settle()
            harness.check_page("Rewards page, redeemable", shell)

    # The profile through the profile card's menu.
    card = wait_for("the profile card", lambda: next(
        (n for n in harness.nodes() if n.name.startswith("Ana, ")), None))
    harness.press(card)
    profile = harness.wait_find(None, "My profile")
    harness.check_page("profile menu", [(None, "Sign out")])
    harness.press(profile)
    harness.wait_find(R.PANEL, "Profile")
    harness.settle()
    harness.check_page("Profile page", shell + [
        (R.PUSH_BUTTON, "Edit"), (R.PUSH_BUTTON, "Change password"), (None, "Delete profile")])


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    # A timeout of the test runner ends the run through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    harness = Harness(sys.argv[1], sys.argv[2])
    try:
        run(harness)
    except (TimeoutError, RuntimeError) as error:
        fail(str(error))
    finally:
        harness.stop()
    if failures:
        print(f"{len(failures)} accessibility fault(s)", flush=True)
        return 1
    print("all interactive elements are named and reachable", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
