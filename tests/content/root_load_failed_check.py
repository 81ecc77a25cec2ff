#!/usr/bin/env python3
"""A root movie that fails to load, under the device shell.

root_load_failed_check.py QLPLAY CASES WORK compiles CASES/root_load_complete.ql
(qlplay --emit) and plays, through the device shell, two broken movies: one
whose header is refused (version 0) and one whose compressed body does not
inflate. The application's initial window hears of each failure as an IO
error event whose text is the file's URL; nobody listens, so the run reports
it as an unhandled event naming that URL. The emitted program's own file
loads and reports no such event.
"""
import os
import subprocess
import sys


def play(program, qvf):
    done = subprocess.run([program, "--shell", "--frames", "2", qvf], capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def main():
    qlplay, cases, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    emit = os.path.join(work, "emit")
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--emit", emit,
                           os.path.join(cases, "root_load_complete.ql")], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("qlplay --emit ended with %d:\n%s" % (done.returncode, done.stderr[-3000:]))
    program = os.path.join(emit, "root_load_complete")
    unhandled = "Error #2044: Unhandled ioError:. text="

    status, out, err = play(program, os.path.join(emit, "root_load_complete.qvf"))
    if status != 0 or unhandled in err or "complete 1: all bytes true" not in out:
        raise AssertionError("the program's own file: status %d\n%s%s" % (status, out, err))

    # A refused header (version 0) and a compressed body that does not inflate.
    bad = {"bad_header": b"UQV\x00\x20\x00\x00\x00" + b"g" * 24,
           "bad_body": b"CQV\x0d\x00\x10\x00\x00" + b"\xff" * 60}
    for name, data in bad.items():
        path = os.path.join(work, name + ".qvf")
        with open(path, "wb") as f:
            f.write(data)
        status, out, err = play(program, path)
        lines = [line for line in err.splitlines() if line.startswith(unhandled)]
        # The shell plays the file from its bundle: the URL ends in its name.
        if len(lines) != 1 or not lines[0].startswith(unhandled + "file:///") or \
                not lines[0].endswith("/%s.qvf" % name):
            raise AssertionError("%s: not one unhandled IO error naming the file (status %d):\n%s" %
                                 (name, status, err))
        if "constructed" in out:
            raise AssertionError("%s: the failed movie ran: %s" % (name, out))
    print("root load failures: ok")


if __name__ == "__main__":
    main()
