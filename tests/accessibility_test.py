#!/usr/bin/python3
"""The window as a screen reader meets it, over AT-SPI on the desktop's
accessibility bus: every control has a name and role a person
understands, and the window alone is a complete path: open the map, type a
place into 地名, press 查询, read 经度 and 纬度, press 复制经纬度坐标, and the
clipboard holds them; 退出 ends the program with 0.

usage: accessibility_test.py PROGRAM WEB_HOST
Runs with Debian's python3 (python3-pyatspi)."""

import os
import re
import subprocess
import sys
import time
import unittest
import warnings

warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own calls
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from atspi_session import AccessibilitySession, wait_until  # noqa: E402  (sets the bus up before pyatspi)

PROGRAM, WEB_HOST = sys.argv[1], sys.argv[2]
session = AccessibilitySession()
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

# What GTK 4.8 names a widget that has no name of its own.
TYPE_NAME = re.compile(r"^(Gtk|Gdk|Talvoren|WebKit)[A-Za-z]+$")
GTK_FALLBACKS = {"Tab", "Tab list", "Unnamed"}


def tree(node):
    yield node
    for child in node:
        if child is not None:
            yield from tree(child)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)  # GTK 4.8 answers (0, -1) with ""


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "click":
            return action.doAction(i)
    return action.doAction(0)


class WindowOverAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = session.start([PROGRAM])

        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == cls.program.pid:
                    frames = [f for f in app if f is not None and f.name == "Orvinta1.0"]
                    if frames:
                        return app, frames[0]
            return None

        found = wait_until(application, 30, 0.2)
        if not found:
            raise AssertionError("the program's window never appeared over AT-SPI")
        cls.app, cls.frame = found
        cls.window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(cls.program.pid),
                                     "--name", "^Orvinta1\\.0$"], env=session.env, timeout=30, check=True,
                                    capture_output=True, text=True).stdout.split()[0]

    def find(self, role, name, root=None):
        matches = [n for n in tree(root or self.frame) if n.getRoleName() == role and n.name == name]
        self.assertEqual(len(matches), 1, f"{role} {name!r}: {len(matches)} found")
        return matches[0]

    def test_1_every_control_has_a_name_and_role_a_person_understands(self):
        self.assertEqual(self.app.name, "talvoren")
        for node in tree(self.frame):
            with self.subTest(role=node.getRoleName(), name=node.name):
                self.assertIsNone(TYPE_NAME.match(node.name), "a widget type name")
                self.assertNotIn(node.name, GTK_FALLBACKS)
        expected = [
            ("frame", "Orvinta1.0"),
            ("page tab list", "页面"),
            ("page tab", "Orvinta"), ("page tab", "关于"),
            ("panel", "地图"), ("document text", "地图"),
            ("panel", "坐标信息"),
            ("text", "经度"), ("text", "纬度"), ("text", "地名"),
            ("push button", "打开地图"), ("push button", "复制经纬度坐标"), ("push button", "查询"),
            ("push button", "软件更新"), ("push button", "退出"),
            ("label", WEB_HOST),
            ("status bar", "状态栏"),
        ]
        for role, name in expected:
            with self.subTest(role=role, name=name):
                self.find(role, name)
        self.assertEqual(self.find("label", WEB_HOST).description, "网址")

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=session.env, timeout=30, check=True)

    def error_box_button(self):
        """The button of an error box, if one shows. A box that closes while
        its tree is being read is gone: its nodes answer with an error."""
        try:
            for window in self.app:
                if window is not None and window.name != "Orvinta1.0":
                    for node in tree(window):
                        if node.getRoleName() == "push button":
                            return node
        except GLib.GError:
            pass
        return None

    def test_2_search_read_and_copy_through_the_window_alone(self):
        press(self.find("push button", "打开地图"))
        place = self.find("text", "地名")

        # GTK 4.8 takes no focus requests over AT-SPI (nor does the registry
        # synthesise keys here): the pointer goes where AT-SPI places the box,
        # and the keyboard types.
        x, y, width, height = place.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        self.xdotool("mousemove", "--window", self.window, str(x + width // 2), str(y + height // 2), "click", "1")
        self.xdotool("type", "--delay", "30", "Beijing")
        self.assertTrue(wait_until(lambda: text_of(place) == "Beijing", 5), text_of(place))
        longitude, latitude = self.find("text", "经度"), self.find("text", "纬度")
        search = self.find("push button", "查询")

        # While the map is still loading the search is reported in an error
        # box, which is closed over AT-SPI too, and the search tried again.
        def searched():
            press(search)
            wait_until(lambda: self.error_box_button() or (text_of(longitude) and text_of(latitude)), 5, 0.2)
            box = self.error_box_button()
            if box is None:
                return text_of(longitude) and text_of(latitude)
            press(box)
            wait_until(lambda: self.error_box_button() is None, 5)
            return False

        self.assertTrue(wait_until(searched, 60, 0.5), "the search never reached the boxes")
        lng, lat = float(text_of(longitude)), float(text_of(latitude))
        self.assertAlmostEqual(lng, 116.4, delta=0.5)
        self.assertAlmostEqual(lat, 39.9, delta=0.5)

        press(self.find("push button", "复制经纬度坐标"))
        expected = f"{text_of(longitude)},{text_of(latitude)}"

        def clipboard():
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=session.env,
                                    capture_output=True, text=True, timeout=10)
            return result.stdout == expected

        self.assertTrue(wait_until(clipboard, 10, 0.2), expected)

    def test_3_exit_ends_the_program(self):
        press(self.find("push button", "退出"))
        self.assertEqual(self.program.wait(15), 0)


if __name__ == "__main__":
    try:
        result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    finally:
        session.close()
    sys.exit(0 if result.wasSuccessful() else 1)
