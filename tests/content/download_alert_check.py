"""Plays download_alert.ql with qlplay as content and counts the shell's
error alerts in the system log (the alert stand-in writes each one it
shows): one per download of a resolvable URL, none for the URL without a
host; the traced lines are the case's."""
import os
import subprocess
import sys

qlplay, cases, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
with open(os.path.join(cases, "download_alert.args")) as f:
    args = f.read().split()
done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", *args,
                       os.path.join(cases, "download_alert.ql")], capture_output=True, text=True, cwd=cases)
failures = []
if done.returncode != 0:
    failures.append("status %d\n%s" % (done.returncode, done.stderr))
with open(os.path.join(cases, "download_alert.out")) as f:
    if done.stdout != f.read():
        failures.append("the traced lines differ:\n" + done.stdout)
alerts = [line for line in done.stderr.splitlines()
          if 'alert "Download Error": File downloads not supported. [1: Thanks]' in line]
if len(alerts) != 2:
    failures.append("%d alerts shown, not 2:\n%s" % (len(alerts), done.stderr))
for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
