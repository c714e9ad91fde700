"""What the game plays, recorded by openal-soft's wave back end: a config file, named in
ALSOFT_CONF, sends everything the game plays to a WAV file, in real time, as a sound card would
play it.
"""

import os
import struct

RATE = 44100  # samples a second
# Mono, 16 bits, no dither (silence stays exactly 0) and the smallest useful period: 256 samples
# (6 ms) between the moments the back end mixes.
CONFIG = """[general]
drivers = wave
channels = mono
sample-type = int16
frequency = {rate}
period_size = 256
periods = 2
dither = false
[wave]
file = {path}
"""


def recording_env(config, wav):
    """Writes the config file `config` that records into `wav`, and returns the variables that
    make openal-soft use it."""
    with open(config, "w") as file:
        file.write(CONFIG.format(rate=RATE, path=wav))
    return {"ALSOFT_CONF": config, "ALSOFT_DRIVERS": "wave"}


def read_wav(path):
    """The samples of the mono 16-bit WAV file openal-soft wrote, as parts of full scale; none
    when there is no file. Its header may be WAVE_FORMAT_EXTENSIBLE (which Python's wave module
    refuses) and, while the game still plays, tell a data length of 0: the samples then run to
    the file's end."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise AssertionError(f"{path} is no WAV file")
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = at + 8
        if kind == b"fmt ":
            channels, rate = struct.unpack("<HI", data[body + 2:body + 8])
            bits = struct.unpack("<H", data[body + 14:body + 16])[0]
            if (channels, rate, bits) != (1, RATE, 16):
                raise AssertionError(f"{path}: {channels} channels, {rate} Hz, {bits} bits")
        if kind == b"data":
            end = len(data) if size in (0, 0xFFFFFFFF) else min(len(data), body + size)
            end -= (end - body) % 2
            return [value / 32768 for (value,) in struct.iter_unpack("<h", data[body:end])]
        at = body + size + (size & 1)
    return []


def data_size(path):
    """The length of the samples the WAV file's header tells: 0 until the device stops (it rests,
    or closes at the game's end), which writes it."""
    with open(path, "rb") as file:
        data = file.read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return size
        at += 8 + size + (size & 1)
    return 0


def first_above(samples, level, start=0):
    """The index of the first sample at or after `start` louder than `level`, or None."""
    return next((i for i in range(start, len(samples)) if abs(samples[i]) > level), None)
