"""A stand-in desktop notification service for end-to-end tests.

Run as a program on a session bus (DBUS_SESSION_BUS_ADDRESS), it owns the name
org.freedesktop.Notifications, answers Notify, CloseNotification, GetCapabilities
("actions", "body", "body-markup" as the common desktops do; markup=False leaves the last out)
and GetServerInformation, and remembers every notification. A test
steers it through a second interface on the same object, org.orvane.test.FakeNotifications:
Notifications() gives what was shown (JSON), InvokeAction(id, key) plays the user choosing a
button and Dismiss(id) the user closing one; both emit the signals a real service emits.
With refuse=True it answers every Notify with an error, as a broken desktop does; what it
refused is still listed, with "refused" set.

In a test:

    with Desktop() as desk, FakeNotifications(desk) as notes:
        app = desk.launch([...])
        shown = notes.wait_for(lambda n: n["summary"] == "Hello")
        notes.invoke_action(shown["id"], "0")

Debian's python3-gi (Gio) only.
"""

import json
import os
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"
CONTROL_IFACE = "org.orvane.test.FakeNotifications"

# Reasons of NotificationClosed.
EXPIRED, DISMISSED, CLOSED_BY_CALL = 1, 2, 3

_INTROSPECTION = f"""
<node>
  <interface name="{IFACE}">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{{sv}}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
    <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
  </interface>
  <interface name="{CONTROL_IFACE}">
    <method name="Notifications"><arg type="s" direction="out"/></method>
    <method name="InvokeAction">
      <arg type="u" name="id" direction="in"/>
      <arg type="s" name="action_key" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="Dismiss"><arg type="u" name="id" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>
"""


# --- the service (runs in its own process) ---------------------------------------------------

class _Service:
    def __init__(self, connection, refuse=False, markup=True):
        self._conn = connection
        self._refuse = refuse
        self._caps = ["actions", "body"] + (["body-markup"] if markup else [])
        self._shown = []  # every notification, in order
        self._next_id = 0

    def _find(self, nid):
        for n in self._shown:
            if n["id"] == nid:
                return n
        return None

    def _emit(self, name, args):
        self._conn.emit_signal(None, PATH, IFACE, name, GLib.Variant("(us)" if name == "ActionInvoked" else "(uu)",
                                                                     args))

    def _close(self, n, reason):
        if n["closed"] is not None:
            return False
        n["closed"] = reason
        self._emit("NotificationClosed", (n["id"], reason))
        return True

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if iface == IFACE and method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self._caps,)))
        elif iface == IFACE and method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake-notifications", "Orvane tests", "1.0", "1.2")))
        elif iface == IFACE and method == "Notify":
            app_name, replaces_id, _icon, summary, body, actions, _hints, expire = args
            if self._refuse:
                self._shown.append({"id": 0, "app_name": app_name, "summary": summary, "body": body, "actions": [],
                                    "expire_timeout": expire, "sender": sender, "closed": None, "refused": True})
                invocation.return_dbus_error("org.freedesktop.Notifications.Error.Refused",
                                             "notifications are switched off")
                return
            existing = self._find(replaces_id) if replaces_id else None
            if existing is not None:
                nid = replaces_id
                self._shown.remove(existing)
            else:
                self._next_id += 1
                nid = self._next_id
            # The flat list holds key, label, key, label...
            pairs = [[actions[i], actions[i + 1]] for i in range(0, len(actions) - 1, 2)]
            self._shown.append({"id": nid, "app_name": app_name, "summary": summary, "body": body,
                                "actions": pairs, "expire_timeout": expire, "sender": sender, "closed": None,
                                "refused": False})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif iface == IFACE and method == "CloseNotification":
            n = self._find(args[0])
            if n is not None:
                self._close(n, CLOSED_BY_CALL)
            invocation.return_value(None)
        elif iface == CONTROL_IFACE and method == "Notifications":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self._shown),)))
        elif iface == CONTROL_IFACE and method == "InvokeAction":
            nid, key = args
            n = self._find(nid)
            ok = n is not None and n["closed"] is None and any(k == key for k, _ in n["actions"])
            if ok:
                # As a desktop does: the action, then the notification goes away.
                self._emit("ActionInvoked", (nid, key))
                self._close(n, DISMISSED)
            invocation.return_value(GLib.Variant("(b)", (ok,)))
        elif iface == CONTROL_IFACE and method == "Dismiss":
            n = self._find(args[0])
            invocation.return_value(GLib.Variant("(b)", (n is not None and self._close(n, DISMISSED),)))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", f"no method {method}")


def serve(refuse=False, markup=True):
    loop = GLib.MainLoop()
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    service = _Service(conn, refuse, markup)
    node = Gio.DBusNodeInfo.new_for_xml(_INTROSPECTION)
    for info in node.interfaces:
        conn.register_object(PATH, info, service.on_call, None, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("name lost", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(conn, BUS_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


# --- the test's side -------------------------------------------------------------------------

class FakeNotifications:
    """Starts the service on a harness Desktop's bus and steers it."""

    def __init__(self, desk, startup_timeout=10.0, refuse=False, markup=True):
        address = desk.env.get("DBUS_SESSION_BUS_ADDRESS")
        if not address:
            raise RuntimeError("the desktop has no session bus")
        from harness import _die_with_parent  # the test's side only

        self._log = open(desk.root / "logs" / "fake-notifications.log", "ab")
        command = [sys.executable, "-B", os.path.abspath(__file__)] + (["--refuse"] if refuse else []) \
            + ([] if markup else ["--no-markup"])
        self._proc = subprocess.Popen(command, env=dict(desk.env),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._log,
                                      start_new_session=True, preexec_fn=_die_with_parent)
        self._conn = None
        try:
            self._await_ready(startup_timeout)
            self._conn = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        except BaseException:
            self.close()
            raise

    def _await_ready(self, timeout):
        import select
        deadline = time.monotonic() + timeout
        fd = self._proc.stdout.fileno()
        data = b""
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise RuntimeError("the fake notification service did not start")
            chunk = os.read(fd, 64)
            if not chunk:
                raise RuntimeError("the fake notification service ended at start")
            data += chunk
        if data.strip() != b"ready":
            raise RuntimeError(f"the fake notification service said {data!r}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._conn is not None:
            try:
                self._conn.close_sync(None)
            except GLib.Error:
                pass
            self._conn = None
        if self._proc.poll() is None:
            self._proc.terminate()
            try:
                self._proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait(timeout=3)
        self._proc.stdout.close()
        self._log.close()

    def _call(self, method, args=None, reply="(s)"):
        result = self._conn.call_sync(BUS_NAME, PATH, CONTROL_IFACE, method, args, GLib.VariantType.new(reply),
                                      Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack()[0]

    def notifications(self):
        """Every notification shown (or refused) so far, in order: dicts with id, app_name,
        summary, body, actions ([key, label] pairs), expire_timeout, sender, closed (None, or
        the reason) and refused."""
        return json.loads(self._call("Notifications"))

    def wait_for(self, predicate, timeout=10.0):
        """The first notification for which predicate(n) holds, waiting for it to be shown."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.notifications()
            for n in shown:
                if predicate(n):
                    return n
            if time.monotonic() > deadline:
                raise AssertionError(f"no such notification within {timeout} s; shown: {shown!r}")
            time.sleep(0.1)

    def invoke_action(self, nid, key):
        """The user chooses the button `key` of notification `nid`; False when it has none."""
        return self._call("InvokeAction", GLib.Variant("(us)", (nid, key)), "(b)")

    def dismiss(self, nid):
        return self._call("Dismiss", GLib.Variant("(u)", (nid,)), "(b)")


if __name__ == "__main__":
    serve(refuse="--refuse" in sys.argv[1:], markup="--no-markup" not in sys.argv[1:])
