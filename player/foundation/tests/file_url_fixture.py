#!/usr/bin/env python3
"""Writes the expected results of the file manager's path and URL conversions
as Python's urllib.parse and unicodedata give them, one case per line, every
field in hexadecimal UTF-8:
  toPath <url> <path>             urlToPath: unescape, escape with the
                                  reserved characters, "%3A//" back to "://",
                                  the unescaped path of the URL
  toPathKeepQuery <url> <path>    urlToPathKeepQuery: unescape, standard
                                  escaping, "?" as "%3F", the path
  pathToUrl <path> <url>          "file://" and the path escaped with the
                                  reserved characters
  pathToFileUrl <path> <url>      "file://" and the path escaped as a file
                                  system path, without a final "/" but the
                                  root's
  nfc <name> <name in form C>     a decomposed file name
Deterministic: the same seed gives the same file."""
import random
import sys
import unicodedata
import urllib.parse

RESERVED = ";?:@&=+$,#"
MARKS = "-_.!~*'()"


def escape(text, reserved):
    # quote keeps letters, digits and "_.-~" always.
    safe = "/!*'()" + ("" if reserved else RESERVED)
    return urllib.parse.quote(text, safe=safe)


def unescape(text):
    return urllib.parse.unquote(text, errors="strict") if "%" in text else text


def url_to_path(url):
    escaped = escape(unescape(url), True).replace("%3A//", "://")
    return urllib.parse.unquote(urllib.parse.urlsplit(escaped).path, errors="strict")


def url_to_path_keep_query(url):
    escaped = escape(unescape(url), False).replace("?", "%3F")
    return urllib.parse.unquote(urllib.parse.urlsplit(escaped).path, errors="strict")


def path_to_url(path):
    return "file://" + escape(path, True)


def path_to_file_url(path):
    url = "file://" + urllib.parse.quote(path, safe="/")
    if url not in ("file://localhost/", "file://", "file:///") and url.endswith("/"):
        url = url[:-1]
    return url


def hexed(text):
    return text.encode("utf-8").hex() or "-"


def result(convert, url):
    # "!" when the escapes do not give UTF-8: the conversion fails.
    try:
        return hexed(convert(url))
    except UnicodeDecodeError:
        return "!"


def main():
    out = open(sys.argv[1], "w", encoding="ascii")
    rng = random.Random(217)
    alphabet = "ab/ /?#;:@&=+$,%!*'()-_.~é漢\U0001F600"
    urls = ["file:///a%20b/c%3Fd", "file:///a/b?c", "file:///a/b#c", "file:///var/a%20b%3Bc",
            "file://localhost/x/y", "file:///a%zz/b", "file:///caf%C3%A9/%E6%BC%A2", "file:///bad%FF"]
    paths = ["/var/a b;c", "/", "/a/b/", "/a/b", "/x?y#z", "/caf\u00e9", "/100%/done"]
    for _ in range(200):
        body = "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 12)))
        paths.append("/" + body)
        urls.append("file:///" + body)
        urls.append("file:///" + urllib.parse.quote(body, safe=rng.choice(["/", "/?#", ""])))
    for url in urls:
        out.write(f"toPath {hexed(url)} {result(url_to_path, url)}\n")
        out.write(f"toPathKeepQuery {hexed(url)} {result(url_to_path_keep_query, url)}\n")
    for path in paths:
        out.write(f"pathToUrl {hexed(path)} {hexed(path_to_url(path))}\n")
        out.write(f"pathToFileUrl {hexed(path)} {hexed(path_to_file_url(path))}\n")
    for name in ["Caf\u00e9.txt", "\u00c5ngstr\u00f6m", "\ud55c\uae00", "\u1e9b\u0323", "plain"]:
        decomposed = unicodedata.normalize("NFD", name)
        out.write(f"nfc {hexed(decomposed)} {hexed(unicodedata.normalize('NFC', decomposed))}\n")


main()
