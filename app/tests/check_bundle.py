#!/usr/bin/env python3
"""Checks the game's built bundle: the descriptor XML is well formed (xmllint)
and says what the information list says (identifier, version, namespace,
initial content, landscape, full screen), and the initial content is in the
bundle. check_bundle.py BUNDLE. Exits 77 without xmllint (1 under CI=true).
"""
import os
import plistlib
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "scripts", "tests", "peer"))
import nimbra_peer  # noqa: E402  (a missing peer: failed under CI=true, skipped elsewhere)


def main():
    bundle = sys.argv[1]
    nimbra_peer.require_program("xmllint")
    xml = os.path.join(bundle, "META-INF", "NIMBRA", "application.xml")
    info = os.path.join(bundle, "Info.plist")
    r = subprocess.run(["xmllint", "--noout", xml, info], capture_output=True, text=True)
    if r.returncode:
        print("FAIL: xmllint: " + r.stderr.strip())
        return 1
    with open(info, "rb") as f:
        keys = plistlib.load(f)
    root = ET.parse(xml).getroot()
    ns = root.tag[1:].split("}")[0] if root.tag.startswith("{") else ""

    def text(path):
        node = root.find("/".join("{%s}%s" % (ns, p) for p in path.split("/")))
        return None if node is None else node.text

    pairs = [
        ("namespace", ns, keys.get("CTNamespaceURI")),
        ("id", text("id"), keys.get("CFBundleIdentifier")),
        ("versionNumber", text("versionNumber"), keys.get("CFBundleShortVersionString")),
        ("filename", text("filename"), keys.get("CFBundleExecutable")),
        ("initialWindow/content", text("initialWindow/content"), keys.get("CTInitialWindowContent")),
        ("initialWindow/title", text("initialWindow/title"), keys.get("CTInitialWindowTitle")),
        ("initialWindow/aspectRatio", text("initialWindow/aspectRatio"), keys.get("CTAspectRatio")),
        ("initialWindow/fullScreen", text("initialWindow/fullScreen"), str(keys.get("UIStatusBarHidden")).lower()),
        ("initialWindow/autoOrients", text("initialWindow/autoOrients"), str(keys.get("CTAutoOrients")).lower()),
    ]
    bad = [p for p in pairs if p[1] != p[2] or p[1] is None]
    for name, xml_value, info_value in bad:
        print("FAIL: %s: the descriptor says %r, the information list %r" % (name, xml_value, info_value))
    content = os.path.join(bundle, text("initialWindow/content") or "")
    if not os.path.isfile(content):
        print("FAIL: the initial content %s is not in the bundle" % content)
        bad.append(content)
    if text("initialWindow/aspectRatio") != "landscape" or text("initialWindow/fullScreen") != "true":
        print("FAIL: the game is laid out for a full landscape screen")
        bad.append("layout")
    if bad:
        return 1
    print("bundle: descriptor and information list agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
