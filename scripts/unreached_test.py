#!/usr/bin/env python3
"""Runs scripts/unreached on a small checkout built with the compiler and
ninja the project builds with: a program and a static library whose
functions are called, taken by address, kept by a vtable, or left alone."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unreached")

LIB_H = """
#pragma once
namespace demo {
int used(int);
int unused(int);
int testOnly();
int callThroughTable(int);
struct Shape {
    virtual ~Shape() = default;
    virtual int area() const = 0;
};
Shape* makeSquare();

// Written here, so inlined into whatever calls them.
struct Counter {
    int count = 0;
    void add(int n) { count += n; }
    int doubled() const { return count * 2; }
    void reset() { count = 0; }
    bool operator==(const Counter&) const = default;
};
template <typename T>
T twice(T value) { return value + value; }
// Emitted out of line, in each object that calls it.
__attribute__((noinline)) inline int outOfLine(int x) { return x * 5 + 3; }
// Called from a function that is itself unreached.
inline int fromUnused(int x) { return x * 11 - 4; }
// Written in the library, where the program makes one through makeGauge
// (which has the constructor inlined); the test makes its own.
struct Gauge {
    explicit Gauge(int start);
    ~Gauge();
    int level;
};
Gauge* makeGauge(int start);
}
"""

LIB_CPP = """
#include "lib.h"
namespace demo {
namespace {
// Called only from a function of the same section: the assembler resolves
// the call itself, without a relocation.
__attribute__((noinline)) int helper(int x) { return x * 3 + 1; }
__attribute__((noinline)) int orphanHelper(int x) { return x * 7 - 2; }
}
int used(int x) { return helper(x) + 2; }
int unused(int x) { return orphanHelper(x) + fromUnused(x); }
int testOnly() { return 42; }

__attribute__((noinline)) int viaTable(int x) { return x - 9; }
__attribute__((noinline)) int otherViaTable(int x) { return x + 9; }
static int (*const table[])(int) = {viaTable, otherViaTable};
int callThroughTable(int i) { return table[i & 1](i); }

struct Square : Shape {
    int area() const override;
};
int Square::area() const { return 4; }
struct Circle : Shape {
    int area() const override;
};
int Circle::area() const { return 3; }
Circle* makeCircle() { return new Circle; }
Shape* makeSquare() { return new Square; }
Gauge::Gauge(int start) : level(start * 13 + 5) {}
Gauge::~Gauge() { level = 0; }
Gauge* makeGauge(int start) { return new Gauge(start); }
}
"""

MAIN_CPP = """
#include "lib.h"
int main(int argc, char**) {
    demo::Shape* s = demo::makeSquare();
    int r = demo::used(argc) + s->area() + demo::callThroughTable(argc);
    delete s;
    demo::Counter c;
    c.add(argc);
    demo::Gauge* g = demo::makeGauge(argc);
    r += g->level;
    delete g;
    return r + c.count + demo::twice(argc) + demo::outOfLine(argc);
}
"""

# A test of the library: what only it calls is not reached by the program.
TEST_CPP = """
#include "lib.h"
int main(int argc, char**) {
    demo::Counter c, d;
    demo::Gauge g(argc);
    c.add(argc + g.level);
    int n = c.doubled();
    c.reset();
    return demo::testOnly() + n + (c == d) + static_cast<int>(demo::twice(argc * 1.5)) + demo::fromUnused(argc) +
           demo::outOfLine(argc);
}
"""

NINJA = """
rule cxx
  command = c++ -std=c++20 -O2 -g1 -fPIC -c $in -o $out
rule ar
  command = rm -f $out && ar qc $out $in
rule link
  command = c++ $in -o $out
build src/demo/CMakeFiles/demo.dir/main.cpp.o: cxx ../src/demo/main.cpp
build src/demo/CMakeFiles/demo_lib.dir/lib.cpp.o: cxx ../src/demo/lib.cpp
build src/demo/libdemo_lib.a: ar src/demo/CMakeFiles/demo_lib.dir/lib.cpp.o
build bin/demo: link src/demo/CMakeFiles/demo.dir/main.cpp.o src/demo/libdemo_lib.a
build demo: phony bin/demo
build src/demo/CMakeFiles/demo_test.dir/lib_test.cpp.o: cxx ../src/demo/lib_test.cpp
build demo_test: phony src/demo/CMakeFiles/demo_test.dir/lib_test.cpp.o
"""

# What no path from main reaches, as printed.
UNREACHED = {
    "demo::unused(int)",
    "demo::(anonymous namespace)::orphanHelper(int)",
    "demo::testOnly()",
    "demo::Circle::area() const",
    "demo::makeCircle()",
    "demo::Counter::doubled() const",
    "demo::Counter::reset()",
    "demo::fromUnused(int)",
}
REACHED = {
    "main",
    "demo::used(int)",
    "demo::(anonymous namespace)::helper(int)",
    "demo::Square::area() const",
    "demo::viaTable(int)",
    "demo::otherViaTable(int)",
    "demo::Counter::add(int)",
    "demo::outOfLine(int)",
    # Written in a .cpp and called by the program: the test's own
    # declaration of it does not list it under the header.
    "demo::Gauge::Gauge(int)",
    "demo::makeGauge(int)",
    "demo::Gauge::~Gauge()",
    # Reached for one type, so for every type; a defaulted comparison is the
    # compiler's.
    "double demo::twice<double>(double)",
    "int demo::twice<int>(int)",
    "demo::Counter::operator==(demo::Counter const&) const",
}


class Checkout:
    """A checkout with src/demo and its build folder, built once."""

    def __enter__(self):
        self._temp = tempfile.TemporaryDirectory(prefix="pelorin-unreached-")
        self.root = self._temp.name
        files = {"src/demo/lib.h": LIB_H, "src/demo/lib.cpp": LIB_CPP, "src/demo/main.cpp": MAIN_CPP,
                 "src/demo/lib_test.cpp": TEST_CPP,
                 "build/build.ninja": NINJA}
        for path, text in files.items():
            os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))
        subprocess.run(["ninja", "-C", os.path.join(self.root, "build"), "demo", "demo_test"], check=True,
                       capture_output=True)
        return self

    def __exit__(self, *exc):
        self._temp.cleanup()

    def run(self, allow="", *extra):
        allow_path = os.path.join(self.root, "allow")
        with open(allow_path, "w", encoding="utf-8") as f:
            f.write(allow)
        env = dict(os.environ, PELORIN_BUILD_DIR=os.path.join(self.root, "build"))
        done = subprocess.run([sys.executable, CHECK, "--no-build", "--program", "demo", "--root", self.root,
                               "--allow", allow_path, *extra], capture_output=True, text=True, env=env)
        return done.returncode, done.stdout, done.stderr


def listed(stdout):
    return {line.strip().removesuffix("  (allowed)") for line in stdout.splitlines() if line.startswith("  ")}


class UnreachedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.checkout = Checkout().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.checkout.__exit__(None, None, None)

    def test_lists_what_no_path_from_main_reaches_under_its_source_file(self):
        code, out, err = self.checkout.run()
        self.assertEqual(code, 1, err)
        self.assertEqual(listed(out), UNREACHED)
        blocks = [line for line in out.splitlines() if not line.startswith("  ")]
        self.assertEqual(blocks, ["src/demo/lib.cpp", "src/demo/lib.h"])
        self.assertIn("8 function(s)", err)

    def test_the_allow_list(self):
        cases = [
            # (allow-list text, exit code, listed with --all, text on stderr)
            ("src/demo/lib.cpp: demo::testOnly()  # tests call it\n", 1, UNREACHED, "7 function(s)"),
            ("src/demo/lib.h: demo::Counter::*  # tests call it\n", 1, UNREACHED, "6 function(s)"),
            ("src/demo/*: *  # all of it\n", 0, UNREACHED, ""),
            ("src/demo/*: *  # all\nsrc/demo/lib.cpp: demo::used(int)  # stale\n", 0, UNREACHED,
             "allowed but reached or gone: src/demo/lib.cpp: demo::used(int)"),
            ("src/demo/lib.cpp: demo::testOnly()\n", 1, set(), "needs its reason"),
        ]
        for allow, code, shown, message in cases:
            with self.subTest(allow=allow):
                got, out, err = self.checkout.run(allow, "--all")
                self.assertEqual(got, code, err)
                self.assertEqual(listed(out), shown)
                self.assertIn(message, err)

    def test_why_shows_the_way_from_main(self):
        code, out, _ = self.checkout.run("src/demo/*: *  # all\n", "--why", "helper")
        self.assertEqual(code, 0)
        lines = [line.strip() for line in out.splitlines()]
        self.assertEqual(lines[0], "demo:")
        self.assertTrue(lines[1].startswith("main  ["), lines)
        self.assertTrue(lines[2].startswith("demo::used(int)  ["), lines)
        self.assertTrue(lines[3].startswith("demo::(anonymous namespace)::helper(int)  ["), lines)
        self.assertNotIn("orphanHelper", out)

    def test_nothing_reached_is_listed(self):
        _, out, _ = self.checkout.run()
        self.assertFalse(listed(out) & REACHED)


if __name__ == "__main__":
    unittest.main()
