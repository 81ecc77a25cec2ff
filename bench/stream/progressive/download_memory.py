#!/usr/bin/env python3
"""The memory of a player whose stream downloads a large file while it is
paused at its start, and what that download leaves on disk.

    download_memory.py QLPLAY [--work DIR] [--keep]

Two files come from a loopback HTTP server (python3 -m http.server):
  - a QVD movie of about 290 MB that ffmpeg makes (170 s of noisy 960x540
    pictures at about 14 Mbit/s, with AAC sound);
  - an MP4 file of a little over 4.5 GiB whose sound samples sit on both
    sides of a 4.5 GiB hole (a sparse file: the disk holds only the
    samples, the download carries every byte).
For each the player (qlplay on the real clock, bench/stream/progressive/
DownloadMemory.ql) idles, plays the file, pauses at Play.Start, resumes
once every byte has come and plays to Play.Stop, then closes the stream.
The driver samples the player's resident memory (VmRSS) all along and
prints the idle figure and the most the download added to it; it checks
that the download's temporary file never has a name on disk (the player
holds it open with its name gone) and is closed with the stream; then it
kills a player in the middle of a download and checks that nothing is left
in the player's temporary folder. The exit status is 1 when the memory
rose by 64 MB or more, a file did not play to its end or a file was left.
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT_MB = 64


def group_members(group):
    """The processes of a process group (qlplay's script and the player it
    starts)."""
    out = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.getpgid(int(name)) == group:
                    out.append(int(name))
            except OSError:
                pass
    return out


def rss_kb(group):
    """The resident memory of the group's largest process (the player)."""
    most = None
    for pid in group_members(group):
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        most = max(most or 0, int(line.split()[1]))
        except OSError:
            pass
    return most


def temp_descriptors(group):
    """The group's open files named temp.*: (path, still named)."""
    out = []
    for pid in group_members(group):
        try:
            for fd in os.listdir("/proc/%d/fd" % pid):
                try:
                    target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                except OSError:
                    continue
                if "/temp." in target:
                    out.append((target.replace(" (deleted)", ""), not target.endswith(" (deleted)")))
        except OSError:
            pass
    return out


def make_qvd(path):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=960x540:rate=25",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "170", "-vf",
                    "noise=alls=12:allf=t", "-c:v", "f" "lv1", "-q:v", "6", "-g", "25", "-c:a", "aac", "-b:a",
                    "64k", "-f", "f" "lv", path], check=True)
    with open(path, "r+b") as f:
        f.write(b"QVD")


def boxes(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        yield kind, at, header, size
        at += size


def box(kind, body):
    return struct.pack(">I4s", 8 + len(body), kind) + body


def rebuild(data, start, end, path, replace):
    """The boxes of data[start:end] with the one at path (a list of
    types) replaced by replace(its whole box, its body)."""
    out = b""
    for kind, at, header, size in boxes(data, start, end):
        whole = data[at:at + size]
        if path and kind == path[0]:
            if len(path) == 1:
                out += replace(whole, data[at + header:at + size])
            else:
                skip = 8 if kind == b"stsd" else 0
                inner = rebuild(data, at + header + skip, at + size, path[1:], replace)
                out += box(kind, data[at + header:at + header + skip] + inner)
        else:
            out += whole
    return out


def make_mp4(path, hole):
    """A sound file whose second half of samples lies past a hole of
    `hole` bytes: the moov first, one sample a chunk, 64-bit offsets."""
    small = path + ".small.m4a"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", "4", "-c:a", "aac", "-movflags", "+faststart", small], check=True)
    with open(small, "rb") as f:
        data = f.read()
    os.unlink(small)
    top = {kind: (at, header, size) for kind, at, header, size in boxes(data, 0, len(data))}
    stbl_path = [b"moov", b"trak", b"mdia", b"minf", b"stbl"]

    def find(path_, start=0, end=len(data)):
        for kind, at, header, size in boxes(data, start, end):
            if kind == path_[0]:
                return (at, header, size) if len(path_) == 1 else find(path_[1:], at + header, at + size)
        raise SystemExit("no %s box" % path_[0])

    at, header, size = find(stbl_path)
    table = {k: data[a + h:a + s] for k, a, h, s in boxes(data, at + header, at + size)}
    sizes = struct.unpack(">%dI" % struct.unpack(">I", table[b"stsz"][8:12])[0], table[b"stsz"][12:])
    chunks = struct.unpack(">I", table[b"stco"][4:8])[0]
    chunk_offsets = struct.unpack(">%dI" % chunks, table[b"stco"][8:8 + 4 * chunks])
    runs = [struct.unpack(">III", table[b"stsc"][8 + 12 * i:20 + 12 * i])
            for i in range(struct.unpack(">I", table[b"stsc"][4:8])[0])]
    # Every sample's offset in the small file.
    offsets = []
    sample = 0
    for c in range(chunks):
        per = [r[1] for r in runs if r[0] <= c + 1][-1]
        at_ = chunk_offsets[c]
        for _ in range(per):
            offsets.append(at_)
            at_ += sizes[sample]
            sample += 1
    samples = [data[o:o + n] for o, n in zip(offsets, sizes)]
    half = len(samples) // 2

    def stbl_body(first_offsets):
        out = b""
        for kind, a, h, s in boxes(data, at + header, at + size):
            if kind == b"stco":
                out += box(b"co64", struct.pack(">II", 0, len(first_offsets)) +
                           b"".join(struct.pack(">Q", o) for o in first_offsets))
            elif kind == b"stsc":
                out += box(b"stsc", struct.pack(">IIIII", 0, 1, 1, 1, 1))
            else:
                out += data[a:a + s]
        return out

    ftyp = data[top[b"ftyp"][0]:top[b"ftyp"][0] + top[b"ftyp"][2]]
    # The moov's size does not depend on the offsets' values.
    probe = rebuild(data, top[b"moov"][0], top[b"moov"][0] + top[b"moov"][2], stbl_path,
                    lambda whole, body: box(b"stbl", stbl_body([0] * len(samples))))
    mdat_start = len(ftyp) + len(probe)
    first = mdat_start + 16
    new_offsets = []
    cursor = first
    for i, s in enumerate(samples):
        if i == half:
            cursor += hole
        new_offsets.append(cursor)
        cursor += len(s)
    moov = rebuild(data, top[b"moov"][0], top[b"moov"][0] + top[b"moov"][2], stbl_path,
                   lambda whole, body: box(b"stbl", stbl_body(new_offsets)))
    assert len(moov) == len(probe)
    with open(path, "wb") as f:
        f.write(ftyp + moov + struct.pack(">I4sQ", 1, b"mdat", cursor - mdat_start))
        for o, s in zip(new_offsets, samples):
            f.seek(o)
            f.write(s)
    return cursor


class Run:
    def __init__(self, qlplay, work, port, name):
        cache = os.path.join(work, "cache")
        url = "http://127.0.0.1:%d/DownloadMemory.qvf?file=%s" % (port, name)
        self.process = subprocess.Popen(
            [qlplay, "--cache", cache, "--unoptimized", "--real-clock", "--fps", "50", "--frames", "200000",
             "--url", url, os.path.join(HERE, "DownloadMemory.ql")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
        self.lines = []
        self.samples = []  # (time, step, rss kB, temp descriptors)
        self.step = "start"
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            self.lines.append(line)
            if line in ("idle", "paused", "loaded", "closed", "done"):
                self.step = line
            if line == "done":
                # The player would play on: its work is over.
                try:
                    os.killpg(self.process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            sys.stdout.write("    | " + line + "\n")

    def sample_until_exit(self, stop=None):
        while self.process.poll() is None:
            self.samples.append((time.time(), self.step, rss_kb(self.process.pid),
                                 temp_descriptors(self.process.pid)))
            if stop and stop(self):
                return
            time.sleep(0.05)


def measure(qlplay, work, port, name, temp_dirs):
    print("%s (%d bytes)" % (name, os.path.getsize(os.path.join(work, name))))
    run = Run(qlplay, work, port, name)
    run.sample_until_exit()
    idle = [r for _, step, r, _ in run.samples if step == "idle" and r]
    during = [r for _, step, r, _ in run.samples if step in ("paused", "loaded") and r]
    named = [p for _, _, _, temps in run.samples for p, has_name in temps if has_name]
    held = [p for _, step, _, temps in run.samples if step == "paused" for p, _ in temps]
    after = [temps for _, step, _, temps in run.samples if step in ("closed", "done")][-1:]
    for _, _, _, temps in run.samples:
        for p, _ in temps:
            temp_dirs.add(os.path.dirname(p))
    ok = True
    if not idle or not during:
        print("  the run did not reach its steps")
        return False
    rise = (max(during) - max(idle)) / 1024.0
    print("  idle %.1f MB, most while downloading %.1f MB: +%.1f MB (limit +%d MB)" %
          (max(idle) / 1024.0, max(during) / 1024.0, rise, LIMIT_MB))
    if rise >= LIMIT_MB:
        ok = False
    if not any(l.startswith("stopped") for l in run.lines):
        print("  did not play to its end")
        ok = False
    print("  temporary file held while paused: %s; ever named: %s; open after the close: %s" %
          (bool(held), bool(named), any(after)))
    if not held or named or any(after):
        ok = False
    return ok


def killed(qlplay, work, port, name, temp_dirs):
    """A player killed while its download runs leaves no file behind."""
    run = Run(qlplay, work, port, name)
    run.sample_until_exit(stop=lambda r: r.step == "paused" and r.samples[-1][3])
    temps = run.samples[-1][3] if run.samples else []
    for p, _ in temps:
        temp_dirs.add(os.path.dirname(p))
    try:
        os.killpg(run.process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    run.process.wait()
    left = [os.path.join(d, f) for d in temp_dirs if os.path.isdir(d) for f in os.listdir(d)
            if f.startswith("temp.")]
    print("killed during the download of %s: %d file(s) left in %s" % (name, len(left), sorted(temp_dirs)))
    return bool(temps) and not left


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("qlplay")
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="download-memory-")
    os.makedirs(work, exist_ok=True)
    qvd, mp4 = "movie.qvd", "beyond4g.m4a"
    if not os.path.exists(os.path.join(work, qvd)):
        make_qvd(os.path.join(work, qvd))
    if not os.path.exists(os.path.join(work, mp4)):
        make_mp4(os.path.join(work, mp4), int(4.5 * (1 << 30)))
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1", "0"], cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = server.stdout.readline()
        port = int(line.split("port ")[1].split()[0])
        temp_dirs = set()
        ok = measure(args.qlplay, work, port, qvd, temp_dirs)
        ok = measure(args.qlplay, work, port, mp4, temp_dirs) and ok
        ok = killed(args.qlplay, work, port, qvd, temp_dirs) and ok
    finally:
        server.terminate()
        server.wait()
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
