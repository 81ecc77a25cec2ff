"""A loopback peer for the XML socket cases: prints the port it listens on
(127.0.0.1), serves until its standard input closes. Each zero-ended
message it reads is answered with one zero-ended message:
  "utf16"  the text "\u4e2d\u6587\u0101" as FF FE and UTF-16 little-endian
           units (none of them holds a zero byte);
  "flood"  100 bytes and no zero byte;
  else     "bytes " and the hexadecimal of the message as read, its zero
           byte included."""
import os
import socket
import sys
import threading


def serve(connection):
    pending = b""
    with connection:
        while True:
            data = connection.recv(4096)
            if not data:
                return
            pending += data
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                if message == b"utf16":
                    answer = b"\xff\xfe" + "\u4e2d\u6587\u0101".encode("utf-16-le") + b"\0"
                elif message == b"flood":
                    answer = b"x" * 100
                else:
                    answer = b"bytes " + (message + b"\0").hex().encode() + b"\0"
                connection.sendall(answer)


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve, args=(connection,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


main()
