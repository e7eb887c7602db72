#!/usr/bin/env python3
"""Runs scripts/check-doc-paths on a small tree made for each case."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-doc-paths")
TREE = ["src/pipeline/SassEngine.h", "src/ui/kit/Palette.h", "scripts/build",
        "engines/package.json"]


def run_check(text):
    """text: the page checked; gives (exit code, what it printed)."""
    with tempfile.TemporaryDirectory(prefix="pelorin-test-") as root:
        for path in TREE:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            open(os.path.join(root, path), "w", encoding="utf-8").close()
        with open(os.path.join(root, "HACKING.md"), "w", encoding="utf-8") as page:
            page.write(text)
        done = subprocess.run([sys.executable, CHECK, "--root", root],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckDocPaths(unittest.TestCase):
    def test_names_the_tree_has_pass(self):
        for text in [
            "`src/pipeline/SassEngine.h` and `pipeline/SassEngine.h`\n",
            "a bare name: `Palette.h`; a folder: `ui/kit`; a class: `ui/kit/Palette`\n",
            "a placeholder: `src/pipeline/<Name>Engine.h`\n",
            "not paths: `--root`, `~/.local/bin/pelorin`, `build/bin`, `.cpp`, `a b/c`\n",
            "```\nsrc/missing/InACodeBlock.h `src/missing/Quoted.h`\n```\n",
        ]:
            with self.subTest(text=text):
                self.assertEqual(run_check(text), (0, ""))

    def test_names_the_tree_lacks_are_printed_with_their_line(self):
        for text, name in [
            ("one\n`src/pipeline/Engine.h`\n", "src/pipeline/Engine.h"),
            ("one\n`ui/updates`\n", "ui/updates"),
            ("one\nsee `MissingEngine_test.cpp`.\n", "MissingEngine_test.cpp"),
            ("one\n`src/ui/<Area>/Missing.h`\n", "src/ui/<Area>/Missing.h"),
        ]:
            with self.subTest(name=name):
                status, printed = run_check(text)
                self.assertEqual(status, 1)
                self.assertEqual(printed, f"HACKING.md:2: `{name}` is not in the tree\n")


if __name__ == "__main__":
    unittest.main()
