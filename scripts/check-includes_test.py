#!/usr/bin/env python3
"""Runs scripts/check-includes on small checkouts made for each case."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-includes")
ORDER = ["platform", "shared", "agent", "scripting", "app", "cli", "ui"]


def run_check(files):
    """files: {path: text}; gives (exit code, what it printed)."""
    with tempfile.TemporaryDirectory(prefix="pelorin-test-") as root:
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write("".join(f"add_subdirectory(src/{folder})\n" for folder in ORDER))
            f.write("add_subdirectory(bench)\n")
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        allow = [a for path, folder in ALLOWED for a in ("--allow", f"{path}={folder}")]
        done = subprocess.run([sys.executable, CHECK, *allow, root], capture_output=True, text=True)
        return done.returncode, done.stderr


# Exceptions given to every run, and the files every case has: the allowed
# includes in place.
ALLOWED = [
    ("src/scripting/ScriptCommandDispatcher.cpp", "app/agent/"),
    ("src/scripting/ScriptCommandDispatcher_test.cpp", "app/agent/"),
    ("src/app/main.cpp", "cli/"),
]
EXCEPTIONS = {
    "src/scripting/ScriptCommandDispatcher.cpp": '#include "app/agent/AgentCommandBroker.h"\n',
    "src/scripting/ScriptCommandDispatcher_test.cpp": '#include "app/agent/AgentCommandError.h"\n',
    "src/app/main.cpp": '#include "cli/AgentCLIRunner.h"\n#include "ui/window/MainWindow.h"\n',
}


class CheckIncludesTest(unittest.TestCase):
    def test_includes_by_folder_order(self):
        cases = [
            # file, the line it holds, whether the check passes
            ("src/shared/A.cpp", '#include "platform/B.h"', True),
            ("src/shared/A.cpp", '#include "shared/B.h"', True),
            ("src/shared/A.h", '#include "app/B.h"', False),
            ("src/platform/store/A.cpp", '  #  include "shared/B.h"', False),
            ("src/shared/A.cpp", '#include "other/B.h"', True),
            ("src/shared/A.cpp", '#include "B.h"', True),
            ("src/shared/A.cpp", '// #include "app/B.h"', True),
            # Tests may use the fixtures of later folders, nothing else of them.
            ("src/shared/A_test.cpp", '#include "app/AppFixture.h"', True),
            ("src/shared/A_test.cpp", '#include "app/testing/Fake.h"', True),
            ("src/shared/ATesting.h", '#include "app/LoopTesting.h"', True),
            ("src/shared/A_test.cpp", '#include "app/Controller.h"', False),
            ("src/shared/A.cpp", '#include "app/AppFixture.h"', False),
            # An allowed exception covers its own file only.
            ("src/scripting/Other.cpp", '#include "app/agent/AgentCommandBroker.h"', False),
            ("src/scripting/ScriptCommandDispatcher.cpp", '#include "cli/X.h"', False),
            # The sub-folder libraries of agent come after its own files, the
            # client before the answers.
            ("src/agent/answers/A.cpp", '#include "agent/B.h"', True),
            ("src/agent/answers/A.cpp", '#include "agent/wire/B.h"', True),
            ("src/agent/answers/A.cpp", '#include "agent/client/B.h"', True),
            ("src/agent/answers/A.cpp", '#include "shared/B.h"', True),
            ("src/agent/client/A.cpp", '#include "agent/answers/B.h"', False),
            ("src/agent/A.cpp", '#include "agent/answers/B.h"', False),
            ("src/agent/wire/A.h", '#include "agent/client/B.h"', False),
            ("src/agent/testing/A.cpp", '#include "agent/answers/B.h"', False),
            ("src/agent/A_test.cpp", '#include "agent/answers/BFixture.h"', True),
            ("src/agent/answers/A.cpp", '#include "scripting/B.h"', False),
            ("src/scripting/A.cpp", '#include "agent/answers/B.h"', True),
            # Qt in the platform and window folders only.
            ("src/platform/A.cpp", "#include <QTimer>", True),
            ("src/platform/A.cpp", "#include <QtCore/QObject>", True),
            ("src/ui/kit/A.cpp", "#include <QWidget>", True),
            ("src/ui/kit/A.cpp", '#include "app/B.h"', True),
            ("src/app/A.cpp", '#include "ui/kit/B.h"', False),
            ("src/shared/A.cpp", "#include <QCoreApplication>", False),
            ("src/shared/A.cpp", "#include <QtCore/QObject>", False),
            ("src/shared/A.cpp", "#include <queue>", True),
            # The window reads and edits through the model, not the store;
            # its tests may use the store.
            ("src/ui/kit/A.cpp", '#include "platform/store/ManagedObject.h"', False),
            ("src/ui/files/A.h", '#include "platform/store/ObjectContext.h"', False),
            ("src/ui/kit/A.cpp", '#include "platform/Json.h"', True),
            ("src/ui/kit/A_test.cpp", '#include "platform/store/ObjectContext.h"', True),
            ("src/ui/testing/Harness.cpp", '#include "platform/store/ObjectContext.h"', True),
            ("src/ui/kit/AFixture.h", '#include "platform/store/ObjectContext.h"', True),
            ("src/app/A.cpp", '#include "platform/store/ObjectContext.h"', True),
        ]
        for path, line, passes in cases:
            with self.subTest(path=path, line=line):
                files = dict(EXCEPTIONS)
                files[path] = files.get(path, "") + line + "\n"
                code, printed = run_check(files)
                self.assertEqual(code == 0, passes, printed)
                if not passes:
                    self.assertIn(path + ":", printed)

    def test_an_exception_that_no_longer_exists_fails(self):
        files = dict(EXCEPTIONS)
        files["src/app/main.cpp"] = '#include "app/AppLifecycle.h"\n'
        code, printed = run_check(files)
        self.assertEqual(code, 1)
        self.assertIn("src/app/main.cpp", printed)
        self.assertEqual(run_check(EXCEPTIONS)[0], 0)


if __name__ == "__main__":
    unittest.main()
