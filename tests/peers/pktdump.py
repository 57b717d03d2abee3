#!/usr/bin/env python3
"""Lists the messages of an FTS-0001 type-2 packet, one field per line.

Usage: pktdump.py PACKET

The packet is a 58-byte header followed by packed messages, each one: the type word 2,
origin node, destination node, origin net, destination net, attribute and cost (16-bit
little-endian words), a 20-byte date field, then the NUL-terminated to-name, from-name,
subject and text. A type word of 0 ends the packet.

Output, for the packet header and each message:
  packet: from Z:N/F.P to Z:N/F.P
  message N
  orig: NET/NODE
  dest: NET/NODE
  attr: 0xHHHH
  date: ...
  to: ...
  from: ...
  subject: ...
  line: ...      (one per text line, ended by CR; Control-A shown as ^A)
  end
Exit code 0 for a well-formed packet, 1 for a damaged one (what was read is still shown).
"""
import struct
import sys

HEADER_SIZE = 58


def cstring(data, pos, limit):
    """The NUL-terminated text at pos (at most limit bytes) and the position behind its NUL."""
    end = data.find(b"\0", pos, pos + limit + 1 if limit else len(data))
    if end < 0:
        raise ValueError(f"unterminated text at offset {pos}")
    return data[pos:end].decode("cp437"), end + 1


def show(text):
    return text.replace("\x01", "^A")


def dump(data, out):
    if len(data) < HEADER_SIZE:
        raise ValueError(f"packet of {len(data)} bytes is shorter than its header")
    (orig_node, dest_node, _year, _month, _day, _hour, _minute, _second, _baud, pkt_type,
     orig_net, dest_net) = struct.unpack_from("<12H", data, 0)
    if pkt_type != 2:
        raise ValueError(f"packet type {pkt_type}, expected 2")
    # The FSC-0048/0039 extension: zones at 34/36 (QMail) and 46/48, points at 50/52.
    orig_zone, dest_zone = struct.unpack_from("<2H", data, 46)
    orig_point, dest_point = struct.unpack_from("<2H", data, 50)
    out.append(f"packet: from {orig_zone}:{orig_net}/{orig_node}.{orig_point}"
               f" to {dest_zone}:{dest_net}/{dest_node}.{dest_point}")
    pos = HEADER_SIZE
    number = 0
    while True:
        if pos + 2 > len(data):
            raise ValueError("packet ends without its closing zero word")
        (msg_type,) = struct.unpack_from("<H", data, pos)
        if msg_type == 0:
            return
        if msg_type != 2 or pos + 34 > len(data):
            raise ValueError(f"bad message type {msg_type} at offset {pos}")
        number += 1
        _, m_orig_node, m_dest_node, m_orig_net, m_dest_net, attr, _cost = struct.unpack_from(
            "<7H", data, pos)
        date = data[pos + 14:pos + 34].split(b"\0", 1)[0].decode("cp437")
        pos += 34
        to_name, pos = cstring(data, pos, 36)
        from_name, pos = cstring(data, pos, 36)
        subject, pos = cstring(data, pos, 72)
        text, pos = cstring(data, pos, 0)
        out.append(f"message {number}")
        out.append(f"orig: {m_orig_net}/{m_orig_node}")
        out.append(f"dest: {m_dest_net}/{m_dest_node}")
        out.append(f"attr: 0x{attr:04x}")
        out.append(f"date: {date}")
        out.append(f"to: {to_name}")
        out.append(f"from: {from_name}")
        out.append(f"subject: {subject}")
        lines = text.replace("\n", "").split("\r")
        if lines and lines[-1] == "":
            lines.pop()
        for line in lines:
            out.append(f"line: {show(line)}")
        out.append("end")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as handle:
        data = handle.read()
    out = []
    status = 0
    try:
        dump(data, out)
    except ValueError as problem:
        out.append(f"error: {problem}")
        status = 1
    print("\n".join(out))
    return status


if __name__ == "__main__":
    sys.exit(main())
