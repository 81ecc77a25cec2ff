#!/usr/bin/env python3
"""Plays BetweenFrameLoads.ql on the real clock at one frame a second as
content of a loopback server, in the player and in the application shell.

between_frame_loads_check.py QLPLAY CONTENT.ql PEER.py WORK
starts the loopback server PEER.py (policy_peer.py) over WORK, where it writes the 4 MB file the content
loads. The player hands a connection at most four blocks ahead of what it
took, so at a frame's tick alone the load would come over several frames;
with the pumps that the blocks ask for, every block and the completion come
before the next frame. (The shell's network timer also takes four blocks
each 10 ms between the frames; its run shows the shell's pumps deliver
the load whole.) Bad arguments or a folder that cannot be made end
the run with status 2.
"""
import os
import re
import shutil
import subprocess
import sys

SIZE = 4 << 20
LINE = re.compile(r"^loaded (\d+) bytes in (\d+) blocks, (\d+) of them before the next frame; "
                  r"complete in frame (\d+), (.*)$", re.M)


def play(qlplay, content, work, port, shell):
    command = [qlplay, "--cache", os.path.join(os.path.dirname(work), "qlplay-cache"), "--unoptimized",
               "--real-clock", "--fps", "1", "--frames", "4", "--size", "100x100",
               "--url", "http://127.0.0.1:%s/files/BetweenFrameLoads.qvf" % port]
    if shell:
        command.append("--shell")
    command.append(content)
    return subprocess.run(command, capture_output=True, text=True, timeout=300)


def main():
    if len(sys.argv) != 5:
        print("usage: between_frame_loads_check.py QLPLAY CONTENT.ql PEER.py WORK")
        return 2
    qlplay, content, peer_script, work = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    try:
        os.makedirs(work)
        with open(os.path.join(work, "big.bin"), "wb") as f:
            f.write(bytes(range(256)) * (SIZE // 256))
    except OSError as e:
        print("cannot make %s: %s" % (work, e))
        return 2
    peer = subprocess.Popen([sys.executable, peer_script, "--root", work],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    failed = []
    try:
        port = peer.stdout.readline().strip()
        if not port.isdigit():
            print("the server did not say its port")
            return 1
        for shell in (False, True):
            what = "the shell" if shell else "the player"
            done = play(qlplay, content, work, port, shell)
            found = LINE.search(done.stdout)
            if done.returncode != 0 or not found:
                failed.append("%s: status %d, no load line\n%s%s" % (what, done.returncode, done.stdout,
                                                                      done.stderr))
                continue
            size, blocks, early, frame, when = found.groups()
            print("%s: %s" % (what, found.group(0)))
            # 64 KB blocks at the most: a load that came in fewer than
            # eight blocks could not show a wait for the frames.
            if int(size) != SIZE or int(blocks) < 16:
                failed.append("%s: %s bytes in %s blocks" % (what, size, blocks))
            if int(early) != int(blocks) or frame != "2" or when != "before the next frame":
                failed.append("%s: blocks waited for the frames: %s" % (what, found.group(0)))
    finally:
        peer.stdin.close()
        peer.wait(timeout=30)
    for failure in failed:
        print("FAILED: " + failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
