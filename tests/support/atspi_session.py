"""A desktop's accessibility bus for one test: a private session bus, the
accessibility bus launcher and the registry on it, all started before the
program (GTK looks for the bus once, when it builds its first accessible).
Every process started here is ended by its id.

Import this before pyatspi: the bus address has to be in the environment
when libatspi first connects."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from gi.repository import Gio, GLib

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"


def wait_until(condition, timeout, step=0.05):
    """Polls `condition` until it returns something true or `timeout` (s) passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class AccessibilitySession:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="talvoren-a11y-")
        self.processes = []
        for sub in ("home", "runtime", "config", "data", "cache", "state"):
            os.makedirs(os.path.join(self.root, sub), mode=0o700)
        self.env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_RUNTIME_DIR", "runtime"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
            self.env[name] = os.path.join(self.root, sub)
        for name in ("AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_A11Y"):
            self.env.pop(name, None)
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _spawn(self, argv, env, **kwargs):
        # A process group of its own: the launcher's bus daemon ends with it.
        process = subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def _start(self):
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], self.env,
                          stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        # Without DISPLAY the launcher leaves the shared root window alone:
        # programs find the bus through the session bus, as on a desktop.
        launcher_env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        self._spawn([LAUNCHER, "--launch-immediately", "--a11y=1"], launcher_env)
        session = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

        def address():
            try:
                reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                          GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
                return reply.unpack()[0]
            except GLib.Error:
                return None

        a11y = wait_until(address, 10)
        session.close_sync(None)
        if not a11y:
            raise RuntimeError("the accessibility bus did not come up")
        self.a11y_address = a11y
        os.environ["AT_SPI_BUS_ADDRESS"] = a11y
        registry_env = dict(launcher_env, AT_SPI_BUS_ADDRESS=a11y)
        self._spawn([REGISTRY], registry_env)
        connection = Gio.DBusConnection.new_for_address_sync(
            a11y, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

        def registered():
            reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "NameHasOwner", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)),
                                         GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 1000, None)
            return reply.unpack()[0]

        ok = wait_until(registered, 10)
        connection.close_sync(None)
        if not ok:
            raise RuntimeError("the accessibility registry did not come up")

    def start(self, argv):
        """Starts `argv` in this session (its own HOME, XDG dirs and buses)."""
        return self._spawn(argv, self.env, cwd=self.root)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait(5)
            if process.stdout:
                process.stdout.close()
        self.processes = []
        shutil.rmtree(self.root, ignore_errors=True)
