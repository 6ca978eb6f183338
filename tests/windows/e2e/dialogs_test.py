"""The Win32 message dialog answered by keyboard, and the open, save and folder dialogs returning
what the person chose, each shown by the probe program on its own."""
import os
import unittest

from desktop import BUILD, PREFIX, DesktopTest, activate, keys, screenshot, typed, wait_for

PROBE = os.path.join(BUILD, "tests", "velmora-windows-shell.exe")
# Files the person picks, in the prefix's C: drive; a name beyond ASCII among them.
PICKED = os.path.join(PREFIX, "drive_c", "e2e-dialogs")


class MessageDialog(DesktopTest):
    # keys pressed, then the answer: 0 action (the default), 1 cancel (Escape), 2 alternate.
    CASES = [
        (["Return"], 0),
        (["Escape"], 1),
        (["Tab", "Return"], 1),
        (["Tab", "Tab", "space"], 2),
    ]

    def test_each_button_by_keyboard(self):
        for pressed, answer in self.CASES:
            with self.subTest(keys=pressed):
                probe = self.start(PROBE, "message")
                dialog = wait_for(lambda: probe.windows("^Unsaved work$"), what="the message dialog")[0]
                screenshot("message-dialog")
                activate(dialog)
                keys(dialog, *pressed)
                self.assertEqual(probe.wait_line("result"), f"result {answer}")
                self.assertEqual(probe.wait_end(), 0)


class FileDialogs(DesktopTest):
    def setUp(self):
        super().setUp()
        os.makedirs(PICKED, exist_ok=True)
        for name in ("chosen file.txt", "other.txt"):
            with open(os.path.join(PICKED, name), "w") as f:
                f.write("text\n")

    def choose(self, mode, typed_name, shot):
        probe = self.start(PROBE, mode)
        dialog = wait_for(lambda: probe.windows("^Pick a file$"), what=f"the {mode} dialog")[0]
        screenshot(shot)
        activate(dialog)
        if typed_name is None:
            keys(dialog, "Escape")
        else:
            # The file name box has the focus: its proposed name is replaced.
            keys(dialog, "ctrl+a")
            typed(dialog, typed_name)
            keys(dialog, "Return")
        line = probe.wait_line(("chosen", "cancelled")[typed_name is None])
        self.assertEqual(probe.wait_end(), 0)
        return line

    def test_the_chosen_path_comes_back_whole(self):
        # mode, what the person types, what the dialog gives
        cases = [
            ("open", r"C:\e2e-dialogs\chosen file.txt", r"chosen C:\e2e-dialogs\chosen file.txt"),
            ("save", r"C:\e2e-dialogs\new notes.txt", r"chosen C:\e2e-dialogs\new notes.txt"),
            ("folder", r"C:\e2e-dialogs", r"chosen C:\e2e-dialogs"),
        ]
        for mode, name, expected in cases:
            with self.subTest(mode=mode):
                self.assertEqual(self.choose(mode, name, f"{mode}-dialog"), expected)

    def test_escape_cancels(self):
        for mode in ("open", "save"):
            with self.subTest(mode=mode):
                self.assertEqual(self.choose(mode, None, f"{mode}-dialog-cancelled"), "cancelled")


if __name__ == "__main__":
    unittest.main()
