"""The application bundle the device shell makes around a content file
(qlplay --shell without --bundle), written by the checks that play a bundle
of their own through the shell with --bundle."""
import os
import shutil

NAMESPACE = "http://ns.nimbra.dev/application/3.9"


def make_bundle(folder, name, qvf, files, render_mode="cpu"):
    """folder: the bundle NAME.app; qvf: the initial content, copied as
    NAME.qvf's file; files: the bundle's other files, {name: path}."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "META-INF", "NIMBRA"))
    shutil.copy(qvf, folder)
    for file_name, path in files.items():
        shutil.copy(path, os.path.join(folder, file_name))
    ident = "dev.nimbra.content." + name
    keys = [("CFBundleExecutable", name), ("CFBundleIdentifier", ident), ("CFBundleName", name),
            ("CFBundleVersion", "1.0.0"), ("CTInitialWindowContent", name + ".qvf"),
            ("CTInitialWindowTitle", name), ("CTNamespaceURI", NAMESPACE), ("renderMode", render_mode)]
    with open(os.path.join(folder, "Info.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n')
        for key, value in keys:
            f.write("\t<key>%s</key>\n\t<string>%s</string>\n" % (key, value))
        f.write("</dict>\n</plist>\n")
    with open(os.path.join(folder, "META-INF", "NIMBRA", "application.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<application xmlns="%s">\n  <id>%s</id>\n'
                "  <filename>%s</filename>\n  <name>%s</name>\n  <versionNumber>1.0.0</versionNumber>\n"
                "  <initialWindow>\n    <content>%s.qvf</content>\n    <title>%s</title>\n"
                "    <renderMode>%s</renderMode>\n  </initialWindow>\n</application>\n" %
                (NAMESPACE, ident, name, name, name, name, render_mode))
