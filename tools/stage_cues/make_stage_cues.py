#!/usr/bin/env python3
"""Synthesises the stage's four sound cues as WAV files.

    make_stage_cues.py <output folder>

Pure Python (no packages): simple additive synthesis with envelopes. The
shell script beside this file turns the WAV files into the MP3 files that
ship in resources/Data/抽奖音乐/.
"""

import math
import random
import struct
import sys
import wave

RATE = 44100


def tone(freq, dur, amp=0.3, attack=0.01, decay=None, harmonics=(1.0, 0.35, 0.15)):
    """A bell-like tone: a few harmonics under an attack and exponential decay."""
    n = int(dur * RATE)
    decay = decay if decay is not None else dur / 4
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-t / decay)
        s = 0.0
        for k, h in enumerate(harmonics, start=1):
            s += h * math.sin(2 * math.pi * freq * k * t)
        out.append(amp * env * s)
    return out


def noise_hit(dur, amp=0.3, decay=0.05, seed=1, tone_freq=None):
    """A drum-like hit: filtered noise with a fast decay, optionally pitched."""
    rnd = random.Random(seed)
    n = int(dur * RATE)
    out = []
    prev = 0.0
    for i in range(n):
        t = i / RATE
        env = math.exp(-t / decay)
        white = rnd.uniform(-1, 1)
        prev = 0.6 * prev + 0.4 * white  # a gentle low-pass
        s = prev
        if tone_freq:
            s = 0.5 * s + 0.8 * math.sin(2 * math.pi * tone_freq * t * (1 - 0.3 * t))
        out.append(amp * env * s)
    return out


def mix(track, sound, at):
    start = int(at * RATE)
    need = start + len(sound)
    if len(track) < need:
        track.extend([0.0] * (need - len(track)))
    for i, v in enumerate(sound):
        track[start + i] += v


def silence(dur):
    return [0.0] * int(dur * RATE)


def fade_edges(track, fade_in=0.005, fade_out=0.05):
    n_in, n_out = int(fade_in * RATE), int(fade_out * RATE)
    for i in range(min(n_in, len(track))):
        track[i] *= i / n_in
    for i in range(min(n_out, len(track))):
        track[-1 - i] *= i / n_out
    return track


def write(path, track):
    peak = max(1e-9, max(abs(v) for v in track))
    scale = 0.89 / peak
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(v * scale * 32767)) for v in track))


def note(name):
    """Frequency of a note such as 'C5' or 'G#4'."""
    names = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3,
             "G": -2, "G#": -1, "A": 0, "A#": 1, "B": 2}
    pitch, octave = name[:-1], int(name[-1])
    return 440.0 * 2 ** ((names[pitch] + 12 * (octave - 4)) / 12)


def start_cue():
    """A rising pentatonic chime, about three seconds."""
    track = silence(3.2)
    for i, n in enumerate(["C5", "D5", "E5", "G5", "A5", "C6"]):
        mix(track, tone(note(n), 1.6, amp=0.28, decay=0.45), 0.16 * i)
    for n in ["C5", "E5", "G5", "C6"]:
        mix(track, tone(note(n), 2.2, amp=0.16, decay=0.8), 1.05)
    return fade_edges(track)


def rolling_cue():
    """A drum roll with a light pulse, four seconds, made to loop."""
    length = 4.0
    track = silence(length)
    step = 0.0625
    i = 0
    t = 0.0
    while t < length - 0.05:
        accent = 1.0 if i % 8 == 0 else (0.75 if i % 4 == 0 else 0.5)
        mix(track, noise_hit(0.09, amp=0.22 * accent, decay=0.028, seed=i), t)
        i += 1
        t += step
    for beat in range(8):
        mix(track, noise_hit(0.25, amp=0.35, decay=0.09, seed=100 + beat, tone_freq=85), beat * 0.5)
    for beat, n in enumerate(["G4", "A4", "C5", "A4"] * 2):
        mix(track, tone(note(n), 0.3, amp=0.09, decay=0.08), beat * 0.5 + 0.25)
    return fade_edges(track[: int(length * RATE)], fade_in=0.002, fade_out=0.01)


def stop_cue():
    """A cymbal crash over a bright major chord, about two and a half seconds."""
    track = silence(2.6)
    mix(track, noise_hit(2.4, amp=0.45, decay=0.6, seed=7), 0.0)
    mix(track, noise_hit(0.4, amp=0.6, decay=0.12, seed=8, tone_freq=70), 0.0)
    for n in ["C4", "G4", "C5", "E5", "G5"]:
        mix(track, tone(note(n), 2.4, amp=0.2, decay=0.7, harmonics=(1.0, 0.5, 0.25, 0.1)), 0.02)
    return fade_edges(track)


def result_cue():
    """A calm festive melody over soft chords, eight seconds, made to loop."""
    length = 8.0
    track = silence(length)
    melody = ["E5", "G5", "A5", "G5", "E5", "D5", "C5", "D5",
              "E5", "G5", "C6", "A5", "G5", "E5", "D5", "C5"]
    for i, n in enumerate(melody):
        mix(track, tone(note(n), 0.9, amp=0.22, decay=0.3), i * 0.5)
    chords = [["C4", "E4", "G4"], ["A3", "C4", "E4"], ["F3", "A3", "C4"], ["G3", "B3", "D4"]]
    for bar, chord in enumerate(chords):
        for n in chord:
            mix(track, tone(note(n), 2.0, amp=0.08, attack=0.08, decay=1.0, harmonics=(1.0, 0.2)), bar * 2.0)
    return fade_edges(track[: int(length * RATE)], fade_in=0.002, fade_out=0.15)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1].rstrip("/")
    write(out + "/start.wav", start_cue())
    write(out + "/rolling.wav", rolling_cue())
    write(out + "/stop.wav", stop_cue())
    write(out + "/result.wav", result_cue())


if __name__ == "__main__":
    main()
