"""A TCP peer on 127.0.0.1 for the stream tests. Prints its port, accepts
one connection and then, by mode:
  echo    sends back what it receives until the connection ends;
  greet   sends "hello" and then echoes;
  silent  never sends (and never answers a TLS handshake) until its
          standard input closes.
"""
import socket
import sys

mode = sys.argv[1]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.bind(("127.0.0.1", 0))
server.listen(1)
print(server.getsockname()[1], flush=True)
connection, _ = server.accept()
print("accepted", flush=True)
if mode == "silent":
    sys.stdin.read()
else:
    if mode == "greet":
        connection.sendall(b"hello")
    while True:
        data = connection.recv(65536)
        if not data:
            break
        connection.sendall(data)
connection.close()
