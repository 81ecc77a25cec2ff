#!/usr/bin/env python3
"""Database files and asynchronous connections from script, read back with
the sqlite3 shell.

sql_files_check.py QLPLAY CASES WORK plays, with NIMBRA_USER_ROOT in WORK
(the storage folder under it), SqlFiles.ql at content versions 10 and 9
(files made before by sqlite3: an existing database with user_version 42,
one with an indexed table for the open transaction's ANALYZE),
SqlAsync.ql, SqlStatementsAsync.ql and SqlClosing.ql, and checks what they
traced and what the files hold: the page sizes and user_version of new
files, an existing file's version kept, the transaction left open rolled
back at version 10 and committed at 9, the attached keyed file and the
re-encrypted one readable only through the decryptor with their keys,
outcomes in submission order, 20,000 rows whole and in order, a cancel
with two statements queued, and a file the player closed while requests
were queued written by sqlite3 afterwards.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DECRYPT = os.path.join(HERE, "../../../player/storage/sql/tests/sql_codec_decrypt.py")
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def sqlite(path, sql):
    done = subprocess.run(["sqlite3", path, sql], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else "error: " + done.stderr.strip()


def play(qlplay, work, name, *args):
    env = dict(os.environ, NIMBRA_USER_ROOT=os.path.join(work, "root"))
    done = subprocess.run([qlplay, "--cache", os.path.join(work, "cache"), "--unoptimized", "--sandbox",
                           "application", *args, os.path.join(HERE, name)],
                          capture_output=True, text=True, env=env, timeout=300)
    print("---- %s %s: status %d\n%s%s" % (name, " ".join(args), done.returncode, done.stdout, done.stderr))
    return done.returncode, done.stdout.splitlines(), done.stderr


def storage(work):
    # The storage folder of the default application id.
    folder = os.path.join(work, "root", "Library", "Application Support", "dev.nimbra.testapp", "Local Store")
    os.makedirs(folder, exist_ok=True)
    return folder


def prepare(folder):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    sqlite(os.path.join(folder, "existing.db"), "CREATE TABLE t(a); PRAGMA user_version = 42;")
    sqlite(os.path.join(folder, "stats.db"),
           "CREATE TABLE t(a, b); CREATE INDEX tb ON t(b); INSERT INTO t VALUES (1, 2), (3, 4);")


def decrypted(folder, name, key, work):
    plain = os.path.join(work, name + ".plain")
    done = subprocess.run([sys.executable, DECRYPT,
                           key.hex(), os.path.join(folder, name), plain], capture_output=True, text=True)
    return plain if done.returncode == 0 else None


def check_files(qlplay, work, version):
    folder = storage(work)
    prepare(folder)
    status, out, _ = play(qlplay, work, "SqlFiles.ql", "--frames", "2", "--content-version", str(version))
    expected_files = {
        "storage folder exists true, new1024.db exists false",
        "new 1024: passed", "  pageSize 1024", "new 4096: passed", "  pageSize 4096", "existing: passed",
        "existing read: passed",
        "plain file with a key: SQLError 3125 operation open detail 1011 details 'An encryption key cannot be "
        "specified when the database is not encrypted.' arguments []",
        "missing folder: SQLError 3125 operation open detail 1001 details 'Connection closed.' arguments []",
        "not a File: ArgumentError 3113", "transaction left open: passed", "  inTransaction true",
        "attach keyed: passed", "reencrypt plain: SQLError 3143 operation reencrypt detail -1 details '' "
        "arguments []", "reencrypt keyed: passed", "reopen with the new key: passed",
    }
    for line in sorted(expected_files):
        check(line in out, "v%d traced %r" % (version, line))
    check(status == 0, "v%d: status 0" % version)
    # qlplay's player has a debugger: the details name the whole path (a
    # release player names the file alone).
    missing = os.path.join(storage(work), "missing", "y.db")
    check("attach missing folder: SQLError 3125 operation attach detail 2201 details 'unable to open database: "
          "%s: '%s'' arguments [%s]" % (missing, missing, missing) in out,
          "v%d: the missing attached file named by its path" % version)
    check(any(l.startswith("reopen with the old key: SQLError 3138") for l in out),
          "v%d: the old key no longer opens the re-encrypted file" % version)
    p = lambda name: os.path.join(folder, name)  # noqa: E731
    check(sqlite(p("new1024.db"), "PRAGMA page_size; PRAGMA user_version;").split() == ["1024", "300900"],
          "v%d: new1024.db has 1024-byte pages and user_version 300900" % version)
    check(sqlite(p("new4096.db"), "PRAGMA page_size; PRAGMA user_version;").split() == ["4096", "300900"],
          "v%d: new4096.db has 4096-byte pages and user_version 300900" % version)
    check(sqlite(p("existing.db"), "PRAGMA user_version;") == "42", "v%d: existing.db keeps user_version 42" % version)
    stats = sqlite(p("stats.db"), "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1';")
    check(stats == ("0" if version > 9 else "1"),
          "v%d: the open transaction %s at close (sqlite_stat1 tables: %s)" %
          (version, "rolled back" if version > 9 else "committed", stats))
    key0 = bytes(range(16))
    check(sqlite(p("keyed.db"), "PRAGMA user_version;").startswith("error"), "v%d: keyed.db is not plain" % version)
    plain = decrypted(folder, "keyed.db", key0, work)
    check(plain is not None and sqlite(plain, "PRAGMA integrity_check; PRAGMA user_version;").split() ==
          ["ok", "300900"], "v%d: keyed.db decrypts under its key, user_version 300900" % version)
    with open(p("keyed.db"), "rb") as f:
        check(key0 not in f.read(), "v%d: keyed.db does not hold its key" % version)
    plain = decrypted(folder, "rekeyed.db", bytes(range(100, 116)), work)
    check(plain is not None and sqlite(plain, "PRAGMA integrity_check;") == "ok",
          "v%d: rekeyed.db decrypts under the new key" % version)
    check(decrypted(folder, "rekeyed.db", key0, work) is None, "v%d: rekeyed.db not under the old key" % version)


def check_async(qlplay, work):
    status, out, err = play(qlplay, work, "SqlAsync.ql")
    expected = ["all submitted", "event begin", "event commit", "event setSavepoint", "event releaseSavepoint",
                "responder result begin", "event rollback",
                "responder status 3115 detach no such database: nowhere", "event setSavepoint",
                "error event 3115 detach no such database: heard", "event setSavepoint",
                "event releaseSavepoint", "event cancel, inTransaction false", "event close, connected false"]
    # The last release is submitted just before the cancel: the worker may
    # already be running it, and then the cancel interrupts it (-1).
    interrupted = "error event -1 releaseSavepoint interrupted"
    if len(out) == len(expected) and out[11] == interrupted:
        expected[11] = interrupted
    check(out == expected, "async: outcomes in submission order, one cancel event (got %r)" % out)
    check(status == 0, "async: status 0")
    lines = [l for l in err.splitlines() if "unheard" in l]
    check(lines == ["Error #2044: Unhandled SQLErrorEvent:. errorID=3115, operation=detach , message=Error #3115: "
                    "SQL Error. , details=no such database: unheard"],
          "async: the unheard failure is one console line (%r)" % lines)
    check("unheard" not in "\n".join(out), "async: the unheard failure dispatched nothing")


def check_statements(qlplay, work):
    status, out, _ = play(qlplay, work, "SqlStatementsAsync.ql")
    expected = ["select: 20000 rows, in order true, complete true", "insert event u 1", "responder: 20000",
                "schema responder 1: big 2", "schema responder 2: u 1",
                "error 3118 execute for SELECT * FROM big", "error 3118 execute for SELECT * FROM u",
                "cancel event", "closed"]
    check(out == expected, "statements: whole, in order, two aborted, one cancel event (got %r)" % out)
    check(status == 0, "statements: status 0")


def check_closing(qlplay, work):
    folder = storage(work)
    db = os.path.join(folder, "closing.db")
    sqlite(db, "CREATE TABLE big(a); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
               "INSERT INTO big SELECT randomblob(100) FROM n; DELETE FROM big WHERE rowid % 2 = 0;")
    status, out, _ = play(qlplay, work, "SqlClosing.ql")
    check(out == ["queued, exiting"], "closing: nothing delivered (got %r)" % out)
    check(status == 0, "closing: status 0")
    check(sqlite(db, "CREATE TABLE after(a); INSERT INTO after VALUES (1); SELECT count(*) FROM after;") == "1",
          "closing: sqlite3 writes the file the player closed")


def main():
    qlplay, _, work = sys.argv[1:4]
    nimbra_peer.require_program("sqlite3")
    nimbra_peer.require_module("cryptography")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    check_files(qlplay, work, 10)
    check_files(qlplay, work, 9)
    check_async(qlplay, work)
    check_statements(qlplay, work)
    check_closing(qlplay, work)
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
