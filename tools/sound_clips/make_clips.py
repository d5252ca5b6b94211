#!/usr/bin/env python3
"""Makes the six recorded sounds the synthesiser plays, as 16-bit PCM stereo WAV files at
44100 Hz with a 44-byte header, into the folder given (data/sound):

    python3 tools/sound_clips/make_clips.py data/sound

Every sound is synthesised here from seeded noise and tones, so the same files come out on
every run. The program crossfades the loops' ends and levels them itself; these only need
the right character:
  jet_idle.wav      12 s loop: a turbine at idle, its whine and the hiss of the intake
  jet_power.wav     12 s loop: the broad roar of a jet at high power
  reheat_low.wav    12 s loop: the deep, crackling rumble of an afterburner
  reheat_high.wav   12 s loop: the tearing upper roar of an afterburner
  reheat_light.wav   2 s shot: the thump and whoosh of an afterburner lighting
  jet_cabin.wav     12 s loop: the engine drone heard inside a jet's cabin
"""
import math
import random
import struct
import sys
from array import array
from pathlib import Path

RATE = 44100


class Biquad:
    """Transposed direct form II section of the usual cookbook designs."""

    def __init__(self, kind, hz, q):
        w0 = 2 * math.pi * hz / RATE
        cw, alpha = math.cos(w0), math.sin(w0) / (2 * q)
        a0 = 1 + alpha
        if kind == "lp":
            b = ((1 - cw) / 2, 1 - cw, (1 - cw) / 2)
        elif kind == "hp":
            b = ((1 + cw) / 2, -(1 + cw), (1 + cw) / 2)
        else:  # band-pass, 0 dB peak
            b = (alpha, 0.0, -alpha)
        self.b0, self.b1, self.b2 = (x / a0 for x in b)
        self.a1, self.a2 = -2 * cw / a0, (1 - alpha) / a0
        self.z1 = self.z2 = 0.0

    def run(self, x):
        y = self.b0 * x + self.z1
        self.z1 = self.b1 * x - self.a1 * y + self.z2
        self.z2 = self.b2 * x - self.a2 * y
        return y


class Walk:
    """A slow random wobble: noise through two one-pole stages."""

    def __init__(self, rng, k):
        self.rng, self.k, self.a, self.b = rng, k, 0.0, 0.0

    def next(self):
        self.a += self.k * (self.rng.uniform(-1, 1) - self.a)
        self.b += self.k * (self.a - self.b)
        return self.b


def noise(rng):
    return rng.uniform(-1.0, 1.0)


def jet_idle(rng, n):
    out = []
    for ch in range(2):
        hiss = Biquad("bp", 2400, 0.8)
        body = Biquad("bp", 700, 0.9)
        whine_a = Biquad("bp", 3150, 40)
        whine_b = Biquad("bp", 6300, 60)
        wob = Walk(rng, 0.0006)
        ph = 0.0
        samples = array("f")
        for i in range(n):
            x = noise(rng)
            w = 1 + 8 * wob.next()
            ph += (1580 + 6 * w) / RATE
            s = 0.35 * hiss.run(x) + 0.5 * body.run(x) + 6 * whine_a.run(x) + 4 * whine_b.run(x)
            s += 0.05 * math.sin(2 * math.pi * ph) * (0.8 + 0.2 * w)
            samples.append(s)
        out.append(samples)
    return out


def jet_power(rng, n):
    out = []
    for ch in range(2):
        low = Biquad("lp", 380, 0.7)
        mid = Biquad("bp", 900, 0.6)
        high = Biquad("hp", 2500, 0.7)
        wob = Walk(rng, 0.002)
        samples = array("f")
        for i in range(n):
            x = noise(rng)
            m = 1 + 3 * wob.next()
            samples.append((1.2 * low.run(x) + 0.8 * mid.run(x) + 0.15 * high.run(x)) * m)
        out.append(samples)
    return out


def reheat_low(rng, n):
    out = []
    for ch in range(2):
        low = Biquad("lp", 120, 0.8)
        body = Biquad("bp", 260, 0.7)
        crackle = Biquad("bp", 1800, 2.0)
        wob = Walk(rng, 0.004)
        env = 0.0
        samples = array("f")
        for i in range(n):
            x = noise(rng)
            if rng.random() < 60 / RATE:
                env = 0.6 + 0.4 * rng.random()
            env *= 0.997
            m = 1 + 4 * wob.next()
            samples.append((2.0 * low.run(x) + 0.7 * body.run(x)) * m + 2.5 * env * crackle.run(noise(rng)))
        out.append(samples)
    return out


def reheat_high(rng, n):
    out = []
    for ch in range(2):
        band = Biquad("bp", 1100, 0.5)
        tear = Biquad("bp", 3400, 0.9)
        low = Biquad("lp", 500, 0.7)
        wob = Walk(rng, 0.01)
        samples = array("f")
        for i in range(n):
            x = noise(rng)
            m = max(0.2, 1 + 6 * wob.next())
            samples.append((band.run(x) + 0.6 * tear.run(x)) * m + 0.6 * low.run(x))
        out.append(samples)
    return out


def reheat_light(rng, n):
    out = []
    for ch in range(2):
        whoosh = Biquad("bp", 700, 0.6)
        low = Biquad("lp", 200, 0.9)
        ph = 0.0
        samples = array("f")
        for i in range(n):
            t = i / RATE
            ph += (38 + 30 * math.exp(-t * 6)) / RATE
            thump = math.sin(2 * math.pi * ph) * math.exp(-t * 3.5)
            rush = whoosh.run(noise(rng)) * (1 - math.exp(-t * 12)) * math.exp(-t * 1.2)
            samples.append(1.2 * thump + 1.5 * rush + 1.2 * low.run(noise(rng)) * math.exp(-t * 2))
        out.append(samples)
    return out


def jet_cabin(rng, n):
    out = []
    for ch in range(2):
        drone = Biquad("lp", 220, 0.8)
        air = Biquad("bp", 1200, 0.5)
        wob = Walk(rng, 0.0008)
        ph1 = ph2 = 0.0
        samples = array("f")
        for i in range(n):
            w = wob.next()
            ph1 += (118 + 40 * w) / RATE
            ph2 += (236 + 80 * w + 0.7) / RATE
            x = noise(rng)
            s = 1.4 * drone.run(x) + 0.25 * air.run(x)
            s += 0.04 * math.sin(2 * math.pi * ph1) + 0.02 * math.sin(2 * math.pi * ph2)
            samples.append(s)
        out.append(samples)
    return out


CLIPS = [
    ("jet_idle.wav", 12, jet_idle),
    ("jet_power.wav", 12, jet_power),
    ("reheat_low.wav", 12, reheat_low),
    ("reheat_high.wav", 12, reheat_high),
    ("reheat_light.wav", 2, reheat_light),
    ("jet_cabin.wav", 12, jet_cabin),
]


def write_wav(path, left, right):
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right), 1e-9)
    scale = 0.7 * 32767 / peak
    data = array("h")
    for l, r in zip(left, right):
        data.append(int(l * scale))
        data.append(int(r * scale))
    if sys.byteorder != "little":
        data.byteswap()
    body = data.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16)
    header += b"data" + struct.pack("<I", len(body))
    path.write_bytes(header + body)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_clips.py OUTPUT_FOLDER")
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for index, (name, seconds, make) in enumerate(CLIPS):
        rng = random.Random(0x5EED + index)
        left, right = make(rng, seconds * RATE)
        write_wav(folder / name, left, right)
        print(f"{name}: {seconds} s")


if __name__ == "__main__":
    main()
