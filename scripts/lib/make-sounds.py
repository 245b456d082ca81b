#!/usr/bin/env python3
"""Writes the station window's cues: a short rising chime for a module that passed, a low double
buzz for one that failed. Mono 16-bit PCM at 22.05 kHz, each well under 30 KB, so the WAV files
live in the repository and nothing is generated at build time.
Usage: scripts/lib/make-sounds.py OUTPUT_FOLDER"""
import math
import struct
import sys
import wave

RATE = 22050


def tone(frequency, seconds, volume, shape):
    """Samples of one tone with a short attack and a release, so it starts and ends without a click."""
    count = int(RATE * seconds)
    attack = int(RATE * 0.005)
    samples = []
    for n in range(count):
        envelope = min(1.0, n / attack) * (1.0 - n / count) ** 1.5
        phase = 2 * math.pi * frequency * n / RATE
        value = math.sin(phase) if shape == "sine" else (1.0 if math.sin(phase) >= 0 else -1.0) * 0.5
        samples.append(value * envelope * volume)
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    # Passed: two notes a fifth apart, bright and short, not tiring after hundreds a shift.
    write(f"{folder}/pass.wav", tone(880, 0.12, 0.6, "sine") + tone(1320, 0.18, 0.6, "sine"))
    # Failed: a low square-ish buzz twice, unlike the chime even in a noisy hall.
    write(f"{folder}/fail.wav", tone(220, 0.16, 0.7, "square") + silence(0.06) + tone(196, 0.2, 0.7, "square"))


if __name__ == "__main__":
    main()
