"""What the tree's source checks share: the tracked source files they read
and each line's code without its comments and literals."""
import os
import re
import subprocess

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
SKIPPED_FOLDERS = ("bench/", "tests/", "scripts/")


def tracked_files(root, exempt):
    """The tracked product sources under root (test code not among them),
    less those for which exempt(rel) is true."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached"],
                                capture_output=True, check=True).stdout
        names = os.fsdecode(listed).split("\0")
    except (OSError, subprocess.CalledProcessError):
        names = []
        for top, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
            for f in files:
                names.append(os.path.relpath(os.path.join(top, f), root).replace(os.sep, "/"))
    for rel in sorted(names):
        if not rel.endswith(SOURCE_SUFFIXES) or exempt(rel):
            continue
        if rel.startswith(SKIPPED_FOLDERS) or "/tests/" in rel or "/testing/" in rel:
            continue
        if os.path.isfile(os.path.join(root, rel)):
            yield rel


def code_of(line, state, quotes='"', keep_literals=False):
    """The line without comments and the literals opened by one of quotes
    (each left as an empty pair, or as it is with keep_literals); state
    carries a block comment."""
    out = []
    i = 0
    n = len(line)
    while i < n:
        if state["block"]:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out)
            i = end + 2
            state["block"] = False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            state["block"] = True
            i += 2
        elif line[i] in quotes and not (line[i] == '"' and re.match(r"R$", line[max(0, i - 1):i])):
            quote = line[i]
            j = i + 1
            while j < n and line[j] != quote:
                j += 2 if line[j] == "\\" else 1
            out.append(line[i:j + 1] if keep_literals else quote * 2)
            i = j + 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out)
