"""Reads a recorded request (request line, header lines, CR LF CR LF, body)
and parses its multipart/form-data body with Python's email package, which
knows nothing of the player: prints the Content-Length field and the body's
length, the boundary, then one line per part with its name, its file name
("-" when none) and its payload in hexadecimal, tab-separated."""
import email.parser
import email.utils
import sys

raw = open(sys.argv[1], "rb").read()
head, _, body = raw.partition(b"\r\n\r\n")
fields = {}
for line in head.split(b"\r\n")[1:]:
    name, _, value = line.partition(b":")
    fields[name.strip().lower()] = value.strip()
message = email.parser.BytesParser().parsebytes(
    b"MIME-Version: 1.0\r\nContent-Type: " + fields[b"content-type"] + b"\r\n\r\n" + body)
if not message.is_multipart():
    sys.exit("not a multipart body")
print("length\t%s\t%d" % (fields.get(b"content-length", b"").decode(), len(body)))
print("boundary\t%s" % message.get_boundary())
for part in message.get_payload():
    name = email.utils.collapse_rfc2231_value(part.get_param("name", header="content-disposition"))
    filename = part.get_filename()
    payload = part.get_payload(decode=True)
    print("part\t%s\t%s\t%s" % (name, "-" if filename is None else filename, payload.hex()))
if message.defects:
    sys.exit("defects: %r" % message.defects)
