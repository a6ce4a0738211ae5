"""Plays a fixed loop of MPEG-TS segments out as an endless stream.

Segment n of the live stream is loop segment n mod L, with its timestamps (PTS, DTS, PCR) moved on
by the loop's duration for every completed loop and its continuity counters moved on by the loop's
packet count, so that a player sees one continuous stream rather than a jump back at every wrap.
"""

PACKET = 188
WRAP = 1 << 33  # MPEG-TS timestamps are 33 bits of a 90 kHz clock
CLOCK = 90000


def _read_ts(b, i):
    return (((b[i] >> 1) & 0x07) << 30) | (b[i + 1] << 22) | ((b[i + 2] >> 1) << 15) | (b[i + 3] << 7) | (b[i + 4] >> 1)


def _write_ts(b, i, value):
    b[i] = (b[i] & 0xF0) | ((value >> 29) & 0x0E) | 1
    b[i + 1] = (value >> 22) & 0xFF
    b[i + 2] = ((value >> 14) & 0xFE) | 1
    b[i + 3] = (value >> 7) & 0xFF
    b[i + 4] = ((value << 1) & 0xFE) | 1


def payload_counts(segments):
    """Packets that carry a payload, per PID, over the whole loop (bytes of each segment in order)."""
    counts = {}
    for data in segments:
        for p in range(0, len(data) - PACKET + 1, PACKET):
            if data[p] != 0x47:
                continue
            pid = ((data[p + 1] & 0x1F) << 8) | data[p + 2]
            if pid != 0x1FFF and data[p + 3] & 0x10:
                counts[pid] = counts.get(pid, 0) + 1
    return counts


def shift(data, loops, loop_seconds, counts):
    """A copy of one loop segment as it plays in loop number `loops` (0 = unchanged)."""
    if loops == 0:
        return bytes(data)
    b = bytearray(data)
    offset = (loops * loop_seconds * CLOCK) % WRAP
    cc_shift = {pid: (loops * n) % 16 for pid, n in counts.items()}
    for p in range(0, len(b) - PACKET + 1, PACKET):
        if b[p] != 0x47:
            continue
        pid = ((b[p + 1] & 0x1F) << 8) | b[p + 2]
        if pid == 0x1FFF:
            continue
        control = (b[p + 3] >> 4) & 0x03
        if control & 0x01:
            b[p + 3] = (b[p + 3] & 0xF0) | (((b[p + 3] & 0x0F) + cc_shift.get(pid, 0)) % 16)
        pos = p + 4
        if control & 0x02:
            length = b[pos]
            if length >= 7 and b[pos + 1] & 0x10:  # PCR present
                i = pos + 2
                base = (b[i] << 25) | (b[i + 1] << 17) | (b[i + 2] << 9) | (b[i + 3] << 1) | (b[i + 4] >> 7)
                base = (base + offset) % WRAP
                b[i] = (base >> 25) & 0xFF
                b[i + 1] = (base >> 17) & 0xFF
                b[i + 2] = (base >> 9) & 0xFF
                b[i + 3] = (base >> 1) & 0xFF
                b[i + 4] = ((base & 1) << 7) | (b[i + 4] & 0x7F)
            pos += 1 + length
        # The start of a PES packet: 00 00 01, stream id, length, flags, flags, header length.
        if control & 0x01 and b[p + 1] & 0x40 and pos + 14 <= p + PACKET and b[pos:pos + 3] == b"\x00\x00\x01":
            stream_id = b[pos + 3]
            if stream_id in (0xBC, 0xBE, 0xBF, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF):
                continue  # no optional header
            flags = b[pos + 7] >> 6
            if flags & 0x02:
                _write_ts(b, pos + 9, (_read_ts(b, pos + 9) + offset) % WRAP)
            if flags == 0x03 and pos + 19 <= p + PACKET:
                _write_ts(b, pos + 14, (_read_ts(b, pos + 14) + offset) % WRAP)
    return bytes(b)
