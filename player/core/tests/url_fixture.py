#!/usr/bin/env python3
"""Writes the outside answers for the player's URL tests, one case per line,
texts as hex ("-" for an empty text):
  split <url> <host> <port>          urllib.parse.urlsplit: host lower-cased,
                                     the scheme's default port when none is given
  unquote <text> <decoded>           urllib.parse.unquote_to_bytes after '+' -> ' '
                                     (texts whose escapes are all valid)
  multipart <content type> <body> <restricted 0/1>
                                     bodies written by Python's email package
  join <base> <text> <joined>        urllib.parse.urljoin
  boundary <content type> <boundary> the boundary parameter as pcre2grep captures it
                                     (left out when pcre2grep is missing)
Deterministic."""
import email.policy
import random
import shutil
import subprocess
import sys
import urllib.parse
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

# The player gives ftp 80 (not 21) when no port is written.
DEFAULT_PORTS = {"http": 80, "https": 443, "ftp": 80}


def h(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return data.hex() if data else "-"


def split_lines():
    urls = [
        "http://example.com/a",
        "http://Example.COM:21/x",
        "ftp://example.com:21/pub",
        "http://example.com:6000/",
        "http://example.com:5999/",
        "http://example.com:6001/",
        "https://user:pw@www.example.org:8443/p?q#f",
        "http://a.b.c.d/",
        "http://x.co.uk/data",
        "http://y.co.uk/data",
        "https://www.example.com/",
        "http://127.0.0.1:8080/",
    ]
    for url in urls:
        parts = urllib.parse.urlsplit(url)
        port = parts.port or DEFAULT_PORTS[parts.scheme]
        yield "split %s %s %d" % (h(url), h(parts.hostname), port)


def join_lines():
    base = "http://h.example.com/a/b/c.qvf?q=1#f"
    for text in ["d.qvf", "./d.qvf", "../d.qvf", "../../d.qvf", "/x/y.qvf", "//other.org/z.qvf",
                 "?r=2", "#g", "e/f/../g.qvf", "https://s.example.com/t", "", "."]:
        yield "join %s %s %s" % (h(base), h(text), h(urllib.parse.urljoin(base, text)))
    for base, text in [("file:///home/u/movie.qvf", "data.txt"), ("http://h.example.com", "a.qvf"),
                       ("http://h.example.com/dir/", "sub/a.qvf")]:
        yield "join %s %s %s" % (h(base), h(text), h(urllib.parse.urljoin(base, text)))


def unquote_lines():
    rng = random.Random(87)
    alphabet = "abcXYZ019-_.~+&="
    for _ in range(60):
        pieces = []
        for _ in range(rng.randint(1, 12)):
            if rng.random() < 0.3:
                value = rng.choice([rng.randint(1, 0x7F), rng.randint(0x20, 0x7E)])
                pieces.append("%%%02X" % value if rng.random() < 0.5 else "%%%02x" % value)
            else:
                pieces.append(rng.choice(alphabet))
        text = "".join(pieces)
        # The pair separators stay out: the decoder reads one value.
        text = text.replace("&", "a").replace("=", "b")
        decoded = urllib.parse.unquote_to_bytes(text.replace("+", " "))
        yield "unquote %s %s" % (h(text), h(decoded))
    for text in ["+", "%41", "a+b%42c", "%7E%2B"]:
        yield "unquote %s %s" % (h(text), h(urllib.parse.unquote_to_bytes(text.replace("+", " "))))


def form(with_file, boundary):
    msg = MIMEMultipart("form-data")
    msg.set_boundary(boundary)
    for name, value in [("a", "1"), ("b", "two words")]:
        part = MIMEText(value)
        part.add_header("Content-Disposition", "form-data", name=name)
        msg.attach(part)
    if with_file:
        part = MIMEApplication(b"file bytes")
        part.add_header("Content-Disposition", "form-data", name="f", filename="f.txt")
        msg.attach(part)
    return msg


def body_of(msg, policy):
    data = msg.as_bytes(policy=policy)
    for separator in (b"\r\n\r\n", b"\n\n"):
        at = data.find(separator)
        if at >= 0:
            return data[at + len(separator):]
    return data


def multipart_lines():
    crlf = email.policy.HTTP
    lf = email.policy.compat32
    for boundary in ["b0undary-xyz", "==pw 87=="]:
        for with_file in (False, True):
            msg = form(with_file, boundary)
            content_type = msg["Content-Type"]
            yield "multipart %s %s %d" % (h(content_type), h(body_of(msg, crlf)), 1 if with_file else 0)
            # Bare line feeds: never a body the player sends.
            yield "multipart %s %s 1" % (h(content_type), h(body_of(msg, lf)))


PATTERNS = [
    r"(?ix) ; \s* boundary \s* = \s*  ( [\'\+\-\.0-9A-Z\_a-z]{1,70} )  ( ; | $ ) ",
    r"(?ix) ; \s* boundary \s* = \s* \" ( [\ \'\(\)\+\,\-\.\/0-9\:\=\?A-Z\_a-z]{1,70} ) \"  ( ; | $ ) ",
]


def boundary_lines():
    tool = shutil.which("pcre2grep")
    if not tool:
        return
    types = [
        "multipart/form-data; boundary=abc123",
        "multipart/form-data; BOUNDARY = x-y.z; charset=utf-8",
        'multipart/form-data; boundary="quoted one"',
        'multipart/form-data; boundary="ends in space "',
        "multipart/form-data; boundary=" + "a" * 71,
        "multipart/form-data; boundary=bad!char",
        "multipart/mixed",
    ]
    for content_type in types:
        found = ""
        for pattern in PATTERNS:
            out = subprocess.run([tool, "-o1", pattern], input=content_type.encode(), capture_output=True)
            capture = out.stdout.decode().rstrip("\n")
            if out.returncode == 0 and capture and not capture.endswith(" "):
                found = capture
                break
        yield "boundary %s %s" % (h(content_type), h(found))


def main():
    with open(sys.argv[1], "w") as out:
        for generate in (split_lines, join_lines, unquote_lines, multipart_lines, boundary_lines):
            for line in generate():
                out.write(line + "\n")


main()
