"""Peers for the XML socket and datagram tests on 127.0.0.1.
  tcp BYTES...  accepts one connection (after printing its port) and sends
                each argument, hex bytes, as one write, waiting for a line
                on standard input before each;
  udp           prints its port, then echoes every datagram back to its
                sender prefixed with "echo:", until standard input closes.
"""
import socket
import sys
import threading

mode = sys.argv[1]
if mode == "tcp":
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    connection, _ = server.accept()
    for chunk in sys.argv[2:]:
        sys.stdin.readline()
        connection.sendall(bytes.fromhex(chunk))
        print("sent", flush=True)
    sys.stdin.read()
    connection.close()
else:
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    print(peer.getsockname()[1], flush=True)

    def echo():
        while True:
            data, sender = peer.recvfrom(65536)
            peer.sendto(b"echo:" + data, sender)

    threading.Thread(target=echo, daemon=True).start()
    sys.stdin.read()
