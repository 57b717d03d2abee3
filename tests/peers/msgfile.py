#!/usr/bin/env python3
"""Reads and writes FTS-0001 stored messages (*.MSG) for the peer tests.

  msgfile.py show PATH
      prints from, to, subject, the addresses and the attribute bits named
      (attr: Private Local Sent ...), then the body lines (Control-A shown as ^A).
  msgfile.py write PATH FROM TO SUBJECT ORIG DEST ATTR LINE...
      writes a message: ORIG and DEST as zone:net/node.point, ATTR a number (0x... allowed);
      the body is the lines, each ended by CR, and a closing NUL. INTL, FMPT and TOPT lines
      are not added: give them as lines ("^A" stands for Control-A).

The header is 190 bytes: from (36), to (36), subject (72), date (20), times read, destination
node, origin node, cost, origin net, destination net, destination zone, origin zone,
destination point, origin point, reply-to, attribute, next reply (16-bit words). Text fields
are read up to their first NUL: other programs leave bytes behind it.
"""
import re
import struct
import sys

ATTRIBUTES = [(0x0001, "Private"), (0x0002, "Crash"), (0x0004, "Received"), (0x0008, "Sent"),
              (0x0010, "FileAttached"), (0x0020, "InTransit"), (0x0040, "Orphan"),
              (0x0080, "KillSent"), (0x0100, "Local"), (0x0200, "Hold")]


def text_field(data, start, size):
    return data[start:start + size].split(b"\0", 1)[0].decode("cp437")


def show(path):
    with open(path, "rb") as handle:
        data = handle.read()
    if len(data) < 190:
        print(f"error: {len(data)} bytes, shorter than the header")
        return 1
    words = struct.unpack_from("<13H", data, 164)
    (_read, dest_node, orig_node, _cost, orig_net, dest_net, _dz, _oz, _dp, _op, _reply, attr,
     _next) = words
    print(f"from: {text_field(data, 0, 36)}")
    print(f"to: {text_field(data, 36, 36)}")
    print(f"subject: {text_field(data, 72, 72)}")
    print(f"date: {text_field(data, 144, 20)}")
    print(f"orig: {orig_net}/{orig_node}")
    print(f"dest: {dest_net}/{dest_node}")
    print("attr: " + " ".join(name for bit, name in ATTRIBUTES if attr & bit))
    body = data[190:].split(b"\0", 1)[0].decode("cp437").replace("\n", "")
    lines = body.split("\r")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        print("line: " + line.replace("\x01", "^A"))
    return 0


def parse_address(text):
    match = re.fullmatch(r"(\d+):(\d+)/(\d+)(?:\.(\d+))?", text)
    if not match:
        raise SystemExit(f"bad address {text}")
    zone, net, node, point = (int(part or 0) for part in match.groups())
    return zone, net, node, point


def write(path, from_name, to_name, subject, orig, dest, attr, lines):
    oz, onet, onode, opoint = parse_address(orig)
    dz, dnet, dnode, dpoint = parse_address(dest)
    header = bytearray(190)

    def put(start, size, text):
        raw = text.encode("cp437")[:size - 1]
        header[start:start + len(raw)] = raw

    put(0, 36, from_name)
    put(36, 36, to_name)
    put(72, 72, subject)
    put(144, 20, "05 Mar 26  12:00:00")
    struct.pack_into("<13H", header, 164, 0, dnode, onode, 0, onet, dnet, dz, oz, dpoint, opoint,
                     0, int(attr, 0), 0)
    body = "".join(line.replace("^A", "\x01") + "\r" for line in lines)
    with open(path, "wb") as handle:
        handle.write(bytes(header) + body.encode("cp437") + b"\0")
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "show":
        return show(sys.argv[2])
    if len(sys.argv) >= 9 and sys.argv[1] == "write":
        return write(*sys.argv[2:9], sys.argv[9:])
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
