#!/usr/bin/env python3
"""Writes resources/demo/demo.mid: a short expressive violin phrase (about 13 s).

A format 1 file: a tempo track with a closing ritardando, and one violin track on channel 1 with slurred
notes (each note starts just before the previous one ends), expression (CC 11) swells that shape the bow,
and the mod wheel (CC 1) deepening the vibrato on the last note.
"""
import os
import struct

PPQ = 480


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track(events):
    """events: (tick, bytes) in any order; stable-sorted by tick, ended by an end-of-track meta event."""
    events = sorted(events, key=lambda e: e[0])
    data, now = b"", 0
    for tick, payload in events:
        data += var_len(tick - now) + payload
        now = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def tempo(bpm):
    micros = round(60_000_000 / bpm)
    return b"\xff\x51\x03" + micros.to_bytes(3, "big")


def beats(b):
    return round(b * PPQ)


# (MIDI note, length in beats, velocity, slurred into the next note)
PHRASE = [
    (74, 1.0, 84, True),   # D5
    (76, 0.5, 76, True),   # E5
    (78, 0.5, 80, True),   # F#5
    (79, 1.5, 92, True),   # G5
    (78, 0.5, 78, True),   # F#5
    (76, 1.0, 80, True),   # E5
    (74, 1.0, 74, False),  # D5, then a new bow
    (69, 2.0, 88, False),  # A4, swelled
    (71, 0.5, 72, True),   # B4
    (73, 0.5, 78, True),   # C#5
    (74, 1.0, 86, True),   # D5
    (76, 0.5, 82, True),   # E5
    (78, 0.5, 80, True),   # F#5
    (74, 3.0, 90, False),  # D5, the closing note
]


def main():
    violin = [(0, b"\xc0\x28")]  # program: violin, for other players of the file
    start = 0.0
    overlap = 12  # ticks: the next note begins before the previous one ends, a slur
    for i, (note, length, velocity, slur) in enumerate(PHRASE):
        on, off = beats(start), beats(start + length)
        off = off + overlap if slur and i + 1 < len(PHRASE) else off - beats(0.06)
        violin.append((on, bytes([0x90, note, velocity])))
        violin.append((off, bytes([0x80, note, 0])))
        # Expression: a bow swell over each note, larger for the long ones.
        steps = max(2, int(length * 8))
        for s in range(steps + 1):
            x = s / steps
            swell = 64 + int((30 + 14 * min(length, 2.0)) * (1 - (2 * x - 1) ** 2))
            violin.append((on + round(x * (beats(length) - 1)), bytes([0xB0, 11, min(swell, 127)])))
        start += length
    # Deeper vibrato while the last note is held.
    last_on = beats(start - 3.0)
    for s in range(17):
        violin.append((last_on + beats(s * 0.125), bytes([0xB0, 1, min(127, s * 6)])))
    violin.append((beats(start) + beats(0.5), bytes([0xB0, 1, 0])))

    tempo_map = [(0, tempo(72)), (beats(11.0), tempo(66)), (beats(12.0), tempo(58)), (beats(13.0), tempo(50))]
    name = (0, b"\xff\x03" + var_len(6) + b"Violin")
    data = b"MThd" + struct.pack(">IHHH", 6, 1, 2, PPQ) + track(tempo_map) + track([name] + violin)

    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "demo", "demo.mid")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
