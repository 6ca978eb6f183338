"""The demo host for Windows as a person starts it under Wine, which has no WebView2 runtime:
the splash shows, the shipped child is installed and launched, then the host says the runtime
is missing and ends cleanly, its child stopped. A second start hands its link to the first."""
import os
import unittest

from desktop import (BUILD, DesktopTest, activate, click, geometry, keys, mean_colour, output, prefix_processes,
                     remove_tree, roaming_folder, screenshot, wait_for)

DEMO = os.path.join(BUILD, "bin", "velmorabundle-demo.exe")
DATA = os.path.join(roaming_folder(), "com.velmorabundle.demo")
CHILD = "velmorabundleweb.exe"
MISSING = "^Microsoft Edge WebView2 Runtime$"


def close_message(dialog):
    """Escape presses the message's "Close", its cancel button."""
    activate(dialog)
    keys(dialog, "Escape")


def tray_logo():
    """The middle of the demo's icon in Wine's tray window, once it shows the blue logo."""
    trays = output("xdotool", "search", "--onlyvisible", "--name", "^Wine System Tray$").split()
    if not trays:
        return None
    left, top, _, height = geometry(trays[0])
    x, y = left + height // 2, top + height // 2
    red, _, blue = mean_colour(screenshot("demo-tray"), x - 6, y - 6, 12, 12)
    return (x, y) if blue > red + 40 else None


class DemoHost(DesktopTest):
    def setUp(self):
        super().setUp()
        # A first start: nothing installed yet.
        remove_tree(DATA)

    def splash_of(self, demo):
        """The demo's splash: its one visible window of the design size (544 by 272)."""
        def found():
            for window in demo.windows():
                left, top, width, height = geometry(window)
                if 540 <= width <= 560 and 268 <= height <= 290:
                    return left, top, width, height
            return None
        return wait_for(found, what="the splash window")

    def test_without_the_runtime_the_host_says_so_and_ends_with_its_child(self):
        demo = self.start(DEMO)
        left, top, width, height = self.splash_of(demo)

        def painted():
            red, _, blue = mean_colour(screenshot("demo-splash"), left + 10, top + 10, width - 20, height - 20)
            return blue > red + 40

        wait_for(painted, what="the splash's blue background")

        dialog = wait_for(lambda: demo.windows(MISSING), what="the missing-runtime message")[0]
        screenshot("demo-missing-runtime")
        # By then the shipped copy was installed into the data folder and launched.
        self.assertTrue(os.path.isfile(os.path.join(DATA, "application", CHILD)))
        wait_for(lambda: prefix_processes(CHILD), what="the running child")

        close_message(dialog)
        self.assertEqual(demo.wait_end(), 0)
        wait_for(lambda: not prefix_processes(CHILD), what="the child's end")

    def test_a_second_start_hands_its_link_to_the_first(self):
        first = self.start(DEMO)
        dialog = wait_for(lambda: first.windows(MISSING), what="the first instance's message")[0]

        link = "velmorademo://open/item?id=7"
        second = self.start(DEMO, link)
        self.assertEqual(second.wait_end(), 0)
        self.assertFalse(first.ended())

        def handed_over():
            try:
                with open(os.path.join(DATA, "host.log"), encoding="utf-8", errors="replace") as log:
                    return f'A later start handed over: "{link}"' in log.read()
            except OSError:
                return False
        wait_for(handed_over, what="the first instance's note of the link")

        close_message(dialog)
        self.assertEqual(first.wait_end(), 0)

    def test_a_double_click_on_the_tray_icon_shows_the_hidden_main_window(self):
        demo = self.start(DEMO)
        dialog = wait_for(lambda: demo.windows(MISSING), what="the missing-runtime message")[0]
        self.assertFalse(demo.windows("^VelmoraBundle$"), "the main window waits hidden")
        x, y = wait_for(tray_logo, what="the demo's icon in the tray")
        click(x, y, repeat=2)
        wait_for(lambda: demo.windows("^VelmoraBundle$"), what="the main window")
        # The message belongs to the window: it stays in front, to be answered.
        shot = screenshot("demo-main-window")
        left, top, width, height = geometry(dialog)
        red, green, blue = mean_colour(shot, left + width - 120, top + 6, 100, 10)
        self.assertTrue(red > 200 and green > 200 and blue > 200, "the message's light face shows")
        close_message(dialog)
        self.assertEqual(demo.wait_end(), 0)


if __name__ == "__main__":
    unittest.main()
