#!/usr/bin/env python3
"""packaging/macos/Info.plist.in, which no Linux build reads otherwise: a
property list that parses, with the keys macOS asks for, and the oldest macOS
in the form CMakeLists.txt and scripts/package_macos.sh read it."""

import plistlib
import re
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
PLIST = SOURCE / "packaging" / "macos" / "Info.plist.in"


class InfoPlist(unittest.TestCase):
    def setUp(self):
        self.text = PLIST.read_text()
        self.plist = plistlib.loads(PLIST.read_bytes())

    def test_says_why_it_asks_for_the_downloads_folder_in_a_sentence(self):
        reason = self.plist.get("NSDownloadsFolderUsageDescription", "")
        self.assertRegex(reason, r"^Quorvane [^\n]{10,200}\.$")
        self.assertNotIn("${", reason)

    def test_states_the_oldest_macos_as_cmake_reads_it(self):
        # The expression CMakeLists.txt matches, on the file as it stands.
        match = re.search(r"<key>LSMinimumSystemVersion</key>[ \t\r\n]*<string>([0-9.]+)</string>", self.text)
        self.assertIsNotNone(match)
        self.assertEqual(match.group(1), self.plist["LSMinimumSystemVersion"])
        self.assertRegex(match.group(1), r"^\d+\.\d+$")

    def test_keeps_the_keys_the_bundle_is_built_with(self):
        for key in ("CFBundleExecutable", "CFBundleIdentifier", "CFBundleShortVersionString", "NSPrincipalClass",
                    "NSHighResolutionCapable", "CFBundleIconFile"):
            with self.subTest(key=key):
                self.assertIn(key, self.plist)


if __name__ == "__main__":
    unittest.main()
