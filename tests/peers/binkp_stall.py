#!/usr/bin/env python3
"""A binkp peer that answers a call with its address and then says nothing more.

Usage: binkp_stall.py PORT ADDRESS SECONDS

Listens on 127.0.0.1:PORT, accepts one call, sends the binkp command frame M_ADR with
ADDRESS (e.g. "9:999/2@fidonet") and keeps the connection open, silent, for at most SECONDS.
binkd creates the remote node's busy flag when it has read the remote's address, so the
calling binkd holds that flag while it waits for the rest of the handshake. Prints
"listening" once it listens and "answered" once it has sent the address.
"""
import socket
import struct
import sys
import time

M_ADR = 1


def frame(command, text):
    body = bytes([command]) + text.encode("ascii")
    return struct.pack(">H", 0x8000 | len(body)) + body


def main():
    port, address, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    server.settimeout(seconds)
    print("listening", flush=True)
    try:
        call, _ = server.accept()
    except socket.timeout:
        return 1
    call.sendall(frame(M_ADR, address))
    print("answered", flush=True)
    time.sleep(seconds)
    call.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
