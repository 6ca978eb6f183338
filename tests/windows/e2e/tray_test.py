"""The Win32 tray item as a person uses it, shown by the probe program on its own: Wine puts it
into its own "Wine System Tray" window when the display has no notification area. A
double-click is reported; a right click opens the menu, whose Exit ends the program."""
import os
import unittest

from desktop import BUILD, DesktopTest, click, geometry, mean_colour, output, screenshot, wait_for

PROBE = os.path.join(BUILD, "tests", "velmora-windows-shell.exe")
RESOURCES = os.path.join(BUILD, "bin", "resources")


def tray_icon():
    """The middle of the first icon in Wine's tray window, once it shows one."""
    trays = output("xdotool", "search", "--onlyvisible", "--name", "^Wine System Tray$").split()
    if not trays:
        return None
    left, top, _, height = geometry(trays[0])
    return left + height // 2, top + height // 2


class TrayItem(DesktopTest):
    def test_double_click_then_exit_from_the_menu(self):
        probe = self.start(PROBE, "tray", RESOURCES)
        self.assertEqual(probe.wait_line(("embedded", "not embedded")), "embedded")
        x, y = wait_for(tray_icon, what="Wine's tray window")

        def logo_shown():
            red, _, blue = mean_colour(screenshot("tray-icon"), x - 6, y - 6, 12, 12)
            return blue > red + 40

        # The tray window may still be there, empty, from an earlier program.
        wait_for(logo_shown, what="the blue logo in the tray")

        click(x, y, repeat=2)
        self.assertEqual(probe.wait_line("double-click"), "double-click")
        self.assertFalse(probe.ended())

        click(x, y, button=3)
        menu = wait_for(lambda: [w for w in probe.windows() if geometry(w)[3] < 60], what="the tray's menu")[0]
        screenshot("tray-menu")
        left, top, width, height = geometry(menu)
        click(left + width // 2, top + height // 2)
        self.assertEqual(probe.wait_line("menu"), "menu Exit")
        self.assertEqual(probe.wait_end(), 0)


if __name__ == "__main__":
    unittest.main()
