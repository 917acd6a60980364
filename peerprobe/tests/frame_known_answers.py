#!/usr/bin/env python3
"""Works out, from the packet tables and the frame encoding alone, what the
P2P probe must send for a recorded sequence of draws: the seven packets as
their builders make them and the seven scrambled frames around them.

It shares no code with the encoder under test, so that a fault there cannot
hide itself in the expected bytes. It prints a C++ header; the committed
frame_known_answers.h is its output, and CTest runs it with --check to see
that the two still agree.

    frame_known_answers.py                 print the header
    frame_known_answers.py --check FILE    exit 1 when FILE differs
"""

import sys

# The configured ContentId these answers hold for (the build's default).
CONTENT_ID = "5A3C9E17B2D4F60811A2B3C4D5E6F708192A3B4C"

# The key material both ends of the frame encoding carry.
ROTATION_TABLE = [
    7, 13, 3, 29, 11, 19, 5, 23, 17, 2, 31, 9, 27, 14, 6, 21,
    1, 25, 10, 30, 4, 15, 26, 8, 18, 12, 28, 16, 22, 20, 24, 11,
]

# Recorded draws, each 0..32767. For every packet: the draws its builder
# takes, then the frame's: outer key, inner key, the padding-length draw,
# the padding words, the padding bytes. Chosen so that every reduction
# (mod 16, mod 256, mod 65535) and every padding shape shows.
PACKETS = [
    # name, packet draws, frame draws
    ("HS", [1000, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 32767],
     [4660, 31420, 1605, 28430, 451]),                     # P = 5: a word and a byte
    ("BF", [], [29999, 7, 32752]),                         # P = 0
    ("ITr", [], [257, 32767, 48]),                         # P = 0: the 22-byte frame
    ("UC", [], [12345, 23456, 32767, 1111, 22222, 30303, 256, 511, 300]),  # P = 15
    ("RQ", [32767], [4096, 65, 20, 9999]),                 # P = 4: one word
    ("PC", [12345], [31337, 27182, 11, 14142, 17320, 1000, 2000, 3000]),  # P = 11
    ("HV", [1], [2, 3, 114, 777, 32767]),                  # P = 2: two bytes
]


def be32(value):
    return [(value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF]


def le32(value):
    return [value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, (value >> 24) & 0xFF]


def content_id_bytes():
    return [int(CONTENT_ID[i:i + 2], 16) for i in range(0, 40, 2)]


def peer_id(draws):
    # The first draw is thrown away; each later one picks a digit by mod 16.
    assert len(draws) == 13
    return list(b"TALU0069") + [ord("0123456789ABCDEF"[d % 16]) for d in draws[1:]]


def build_packet(name, draws):
    if name == "HS":
        out = [19] + list(b"TALU protocol") + [0] * 14 + content_id_bytes() + peer_id(draws)
        assert len(out) == 68
        return out
    if name == "BF":
        return be32(70) + [5] + [0] * 65
    if name == "ITr":
        return be32(1) + [2]
    if name == "UC":
        return be32(1) + [1]
    if name == "RQ":
        return be32(13) + [6] + be32(draws[0] % 65535) + be32(0) + be32(16384)
    if name == "PC":
        out = be32(525) + [7] + be32(draws[0] % 65535) + be32(0) + list(b"hello world!")
        return out + [0] * (525 - len(out))
    if name == "HV":
        return be32(5) + [4] + be32(draws[0] % 65535)
    raise ValueError(name)


def rotr32(value, bits):
    bits %= 32
    return ((value >> bits) | (value << (32 - bits))) & 0xFFFFFFFF if bits else value


def rotr8(value, bits):
    bits %= 8
    return ((value >> bits) | (value << (8 - bits))) & 0xFF if bits else value


def scramble_block(region, key):
    """One pass over a region of at most 100 bytes, returned rewritten."""
    n = len(region)
    assert n <= 100
    out = list(region)
    words = n // 4
    chain = key
    x = 0
    for i in range(words):
        w = out[4 * i] | out[4 * i + 1] << 8 | out[4 * i + 2] << 16 | out[4 * i + 3] << 24
        v = rotr32(w, ROTATION_TABLE[x]) ^ chain
        out[4 * i:4 * i + 4] = le32(v)
        chain = v
        x = (v >> 24) % 32
    s = x % 8
    for j in range(n % 4):
        o = rotr8(out[4 * words + j], s) ^ ((key >> (8 * j)) & 0xFF)
        out[4 * words + j] = o
        s = o % 8
    return out


def scramble_frame(packet, draws):
    outer, inner, p_draw = draws[0], draws[1], draws[2]
    p = p_draw % 16
    rest = draws[3:]
    assert len(rest) == p // 4 + p % 4, "draws do not match the padding length"
    padding = []
    for word in rest[:p // 4]:
        padding += le32(word)
    for byte in rest[p // 4:]:
        padding.append(byte % 256)
    frame = le32(outer) + le32(inner) + [p] + padding + le32(outer) + le32(inner) + packet
    length = len(packet)
    assert len(frame) == length + p + 17
    n1 = min(length + p + 9, 100)
    frame[8:8 + n1] = scramble_block(frame[8:8 + n1], inner)
    n2 = min(length + p + 13, 100)
    frame[4:4 + n2] = scramble_block(frame[4:4 + n2], outer)
    return frame


def cpp_ints(values, per_line=16, indent="      "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join("0x%02X" % v for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def cpp_draws(values):
    return "{" + ", ".join(str(v) for v in values) + "}"


def header():
    out = [
        "// Generated by frame_known_answers.py beside this file; do not edit.",
        "// The seven packets and their scrambled frames for recorded draws,",
        "// worked out without the encoder under test.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "#include <vector>",
        "",
        "namespace talu::known_answers {",
        "",
        'inline constexpr const char* kContentIdText = "%s";' % CONTENT_ID,
        "inline constexpr std::array<std::uint8_t, 32> kRotationTable = {",
        "    " + ", ".join(str(v) for v in ROTATION_TABLE[:16]) + ",",
        "    " + ", ".join(str(v) for v in ROTATION_TABLE[16:]) + ",",
        "};",
        "",
        "struct KnownFrame {",
        "  const char* name;",
        "  std::vector<int> packetDraws;  // taken by the packet's builder",
        "  std::vector<int> frameDraws;   // then by the frame around it",
        "  std::vector<std::uint8_t> packet;",
        "  std::vector<std::uint8_t> frame;",
        "};",
        "",
        "inline const std::array<KnownFrame, 7> kKnownFrames = {{",
    ]
    for name, packet_draws, frame_draws in PACKETS:
        packet = build_packet(name, packet_draws)
        frame = scramble_frame(packet, frame_draws)
        out += [
            "    {",
            '     "%s", %s, %s,' % (name, cpp_draws(packet_draws), cpp_draws(frame_draws)),
            "     {",
            cpp_ints(packet),
            "     },",
            "     {",
            cpp_ints(frame),
            "     }},",
        ]
    out += ["}};", "", "}  // namespace talu::known_answers", ""]
    return "\n".join(out)


def main(argv):
    text = header()
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as committed:
            if committed.read() != text:
                sys.stderr.write("%s is not what frame_known_answers.py prints\n" % argv[2])
                return 1
        return 0
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
