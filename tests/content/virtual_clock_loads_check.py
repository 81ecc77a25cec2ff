#!/usr/bin/env python3
"""Plays virtual_clock_loads.ql twice on the virtual clock against one loopback server and holds the two runs equal.

virtual_clock_loads_check.py QLPLAY FIXTURES WORK
starts policy_peer.py over WORK (the files the content loads copied there),
plays FIXTURES/virtual_clock_loads.ql with qlplay --png on the virtual clock
as content of that server, twice. Both runs must trace every load's end
(the URLLoader's and the URLStream's 200 and bytes, the Loader's init, the
missing file's 404 and ioError), the same lines, and write the same frames
byte for byte; the last frame must show the loaded file (it differs from
the first). Bad arguments or a folder that cannot be made end the run with
status 2.
"""
import filecmp
import os
import shutil
import subprocess
import sys

FRAMES = 12
EXPECTED = [
    "text httpStatus 200",
    "text complete",
    "missing httpStatus 404",
    "missing ioError 2032 no_such_file.txt",
    "stream httpStatus 200",
    "stream complete",
    "loader init",
    "loader httpStatus 200",
    "done",
]


def play(qlplay, fixtures, work, port, run):
    folder = os.path.join(work, "frames-%d" % run)
    done = subprocess.run([qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
                           "--frames", str(FRAMES), "--size", "200x100", "--png", folder,
                           "--url", "http://127.0.0.1:%s/files/virtual_clock_loads.qvf" % port,
                           os.path.join(fixtures, "virtual_clock_loads.ql")],
                          capture_output=True, text=True, timeout=300)
    return done, folder


def main():
    if len(sys.argv) != 4:
        print("usage: virtual_clock_loads_check.py QLPLAY FIXTURES WORK")
        return 2
    qlplay, fixtures, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
        for name in ("legacy_movie.qvf", "urlloader_text.txt"):
            shutil.copy(os.path.join(fixtures, name), work)
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    peer = subprocess.Popen([sys.executable, os.path.join(fixtures, "policy_peer.py"), "--root", work],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = peer.stdout.readline().strip()
        if not port.isdigit():
            print("the server did not say its port")
            return 1
        runs = [play(qlplay, fixtures, work, port, run) for run in (1, 2)]
    finally:
        peer.stdin.close()
        peer.wait(timeout=30)
    for done, _ in runs:
        if done.returncode != 0:
            print("qlplay: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
            return 1
    lines = runs[0][0].stdout.splitlines()
    for want in EXPECTED:
        if not any(line.startswith(want) for line in lines):
            print("no line %r among:\n%s" % (want, runs[0][0].stdout))
            return 1
    if runs[0][0].stdout != runs[1][0].stdout:
        print("the runs traced other lines:\n%s---\n%s" % (runs[0][0].stdout, runs[1][0].stdout))
        return 1
    first, second = runs[0][1], runs[1][1]
    names = sorted(os.listdir(first))
    if len(names) != FRAMES or names != sorted(os.listdir(second)):
        print("frames written: %s and %s" % (names, sorted(os.listdir(second))))
        return 1
    match, mismatch, errors = filecmp.cmpfiles(first, second, names, shallow=False)
    if mismatch or errors:
        print("frames that differ between the runs: %s" % (mismatch + errors))
        return 1
    if filecmp.cmp(os.path.join(first, names[0]), os.path.join(first, names[-1]), shallow=False):
        print("the last frame is the first: the loaded file never showed")
        return 1
    print("two runs on the virtual clock: %d lines and %d frames alike\n%s" % (len(lines), FRAMES,
                                                                           runs[0][0].stdout))
    return 0


if __name__ == "__main__":
    sys.exit(main())
