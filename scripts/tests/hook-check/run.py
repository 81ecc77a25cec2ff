#!/usr/bin/env python3
"""Runs the hook check over a small tree (an interface with hooks, a product
class answering some, a test fake answering another) and a register, as they
stand and with each kind of fault put in, and checks what it reports."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]

INTERFACE = """// The floor's host.
#pragma once
#include <string>
class WidgetHost {
public:
    virtual ~WidgetHost();
    virtual int required() const = 0;
    // A comment with a brace { and a virtual void fake() {} in it.
    virtual bool answered() const { return false; }
    virtual void unanswered(const std::string& text) { (void)text; }
    virtual int byTestOnly() { return "}"[0]; }
    virtual void kept() {}
    int notAHook() { return 1; }
};
"""

PRODUCT = """#include "low/WidgetHost.h"
struct Middle : WidgetHost {
    int required() const override { return 1; }
};
class Player final : public Middle {
public:
    bool answered() const override;
};
"""

FAKE = """#include "low/WidgetHost.h"
struct FakeHost : WidgetHost {
    int required() const override { return 0; }
    int byTestOnly() override { return 2; }
};
"""

REGISTER = """# Defaults that are this device's answer.
answer WidgetHost::kept: nothing is kept here, "the platform keeps nothing"
open WidgetHost::byTestOnly: waits for the player
"""


def run(files, register):
    with tempfile.TemporaryDirectory() as tmp:
        for path, text in files.items():
            full = os.path.join(tmp, "tree", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as fh:
                fh.write(text)
        reg = os.path.join(tmp, "register.txt")
        with open(reg, "w") as fh:
            fh.write(register)
        p = subprocess.run([sys.executable, CHECK, os.path.join(tmp, "tree"), reg], capture_output=True,
                           text=True, timeout=60)
        return p.returncode, p.stdout


TREE = {"low/WidgetHost.h": INTERFACE, "high/Player.cpp": PRODUCT, "high/tests/FakeHost.cpp": FAKE}
failures = []


def expect(what, result, code, text):
    got, out = result
    if got != code or text not in out:
        failures.append("%s: wanted exit %d with %r, got exit %d:\n%s" % (what, code, text, got, out))


expect("one hook unregistered", run(TREE, REGISTER), 1,
       "low/WidgetHost.h:10: WidgetHost::unanswered has a default that no product class answers")
full = REGISTER + "answer WidgetHost::unanswered: says nothing, \"the text is dropped\"\n"
expect("every hook answered or registered", run(TREE, full), 0,
       "hooks of 1 interfaces: 3 left to their default, 2 of them registered as this device's answer, 1 open")
expect("an override in a test answers nothing", run(TREE, full.replace("open WidgetHost::byTestOnly", "#")), 1,
       "WidgetHost::byTestOnly has a default that no product class answers")
expect("an answered hook in the register is stale",
       run(TREE, full + "answer WidgetHost::answered: \"quoted\"\n"), 1,
       "WidgetHost::answered is answered or is no hook with a default: the line is stale")
expect("a pure hook is no hook with a default", run(TREE, full + "open WidgetHost::required: x\n"), 1,
       "WidgetHost::required is answered or is no hook with a default")
expect("an answer must quote", run(TREE, full.replace('"the platform keeps nothing"', "it keeps nothing")), 1,
       "the answer for WidgetHost::kept quotes no requirement")
expect("a line of another form", run(TREE, full + "WidgetHost::kept because\n"), 1, "not a register line")
answering = dict(TREE)
answering["high/Player.cpp"] = PRODUCT.replace("bool answered() const override;",
                                               "bool answered() const override;\n    void kept() final {}")
expect("a hook answered through final makes its answer line stale", run(answering, full), 1,
       "WidgetHost::kept is answered or is no hook with a default: the line is stale")

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("the hook check reports the 8 cases as expected")
