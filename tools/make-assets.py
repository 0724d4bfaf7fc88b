#!/usr/bin/env python3
"""Draws and composes the launcher's own assets under assets/.

Every picture, the background video and the menu music are generated here from geometry, noise
with a fixed seed and plain synthesis, so the output is the same on every run and owes nothing to
anyone else's material. The output is committed; building the launcher does not run this.

Needs python3, ImageMagick's convert, ffmpeg (libx264, libmp3lame) and the DejaVu fonts.
Usage: tools/make-assets.py [logo|icons|video|music ...]   (no argument: everything)
"""

import array
import colorsys
import math
import os
import random
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# The mission and character keys are the game's identifiers, spelled exactly as the launcher asks
# for the icon files. A mission icon shows its number; a character icon the display name's initials.
MISSIONS = [
    ("PvE_Prologue_P", "STORY", "0"),
    ("Caverns_P", "STORY", "1"),
    ("Portal_P", "STORY", "2"),
    ("Captains_P", "STORY", "3"),
    ("Evacuation_P", "STORY", "4"),
    ("Ruins_P", "STORY", "5"),
    ("Observatory_p", "STORY", "6"),
    ("Refinery_P", "STORY", "7"),
    ("Cathedral_P", "STORY", "8"),
    ("Slums_P", "OPERATION", "1"),
    ("Toby_Raid_P", "OPERATION", "2"),
    ("CullingFacility_P", "OPERATION", "3"),
    ("TallTales_P", "OPERATION", "4"),
    ("Heart_Ekkunar_P", "OPERATION", "5"),
]

CHARACTERS = [
    ("WaterMonk", "Alani"), ("SunPriestess", "Ambra"), ("SoulCollector", "Attikus"),
    ("PlagueBringer", "Beatrix"), ("RocketHawk", "Benedict"), ("DwarvenWarrior", "Boldur"),
    ("AssaultJump", "Caldarius"), ("DarkAssassin", "Deande"), ("LeapingLuchador", "El Dragon"),
    ("Bombirdier", "Ernest"), ("Blackguard", "Galilea"), ("PapaShotgun", "Ghalt"),
    ("SpiritMech", "ISIC"), ("IceGolem", "Kelvin"), ("SideKick", "Kid Ultra"),
    ("TacticalBuilder", "Kleese"), ("GentSniper", "Marquis"), ("MutantFist", "Mellka"),
    ("TribalHealer", "Miko"), ("MachineGunner", "Montana"), ("ChaosMage", "Orendi"),
    ("ModernSoldier", "Oscar Mike"), ("CornerSneaker", "Pendles"), ("MageBlade", "Phoebe"),
    ("DeathBlade", "Rath"), ("RogueCommander", "Reyna"), ("BoyAndDjinn", "Shayne & Aurox"),
    ("DarkElf", "Thorn"), ("PenguinMech", "Toby"), ("RogueSoldier", "Whiskey Foxtrot"),
]

# Character icons are drawn at twice the 88-pixel tile, which scales them down to fit, so they stay
# sharp on high-density screens.
CHARACTER_ICON_SIZE = 176
MISSION_ICON_SIZE = 192

VIDEO_SIZE = (480, 270)
VIDEO_FPS = 15
VIDEO_SECONDS = 16

MUSIC_RATE = 44100
MUSIC_SECONDS = 32
SEAM_SECONDS = 0.75


def run(*command):
    subprocess.run(command, check=True)


def png_options():
    # No time stamps, so that an unchanged picture gives an unchanged file.
    return ["-depth", "8", "-strip", "-define", "png:exclude-chunks=date,time", "-define", "png:compression-level=9"]


def hex_colour(hue, saturation, value):
    r, g, b = colorsys.hsv_to_rgb(hue % 1.0, saturation, value)
    return "#%02X%02X%02X" % (round(r * 255), round(g * 255), round(b * 255))


def polygon(points):
    return "polygon " + " ".join("%.1f,%.1f" % p for p in points)


def hexagon(cx, cy, radius):
    return [(cx + radius * math.sin(math.pi / 3 * i), cy - radius * math.cos(math.pi / 3 * i)) for i in range(6)]


# --- logo -------------------------------------------------------------------------------------------

def make_logo():
    size = 512
    c = size / 2
    # A "K" built from three bars: the stem and two arms meeting it just right of its middle.
    stem = [(176, 150), (230, 150), (230, 362), (176, 362)]
    upper_arm = [(226, 268), (318, 150), (384, 150), (262, 300)]
    lower_arm = [(252, 236), (384, 362), (318, 362), (218, 268)]
    with tempfile.TemporaryDirectory() as tmp:
        shield = os.path.join(tmp, "shield.png")
        letter = os.path.join(tmp, "letter.png")
        # Outer hexagon in an amber-to-orange sweep, a dark inner plate, and a thin light bevel.
        run("convert", "-size", "%dx%d" % (size, size), "gradient:#FFCA28-#E65100",
            "(", "-size", "%dx%d" % (size, size), "xc:black", "-fill", "white",
            "-draw", polygon(hexagon(c, c, 246)), ")",
            "-alpha", "off", "-compose", "CopyOpacity", "-composite",
            "-compose", "Over",
            "-fill", "#2A1B10", "-draw", polygon(hexagon(c, c, 204)),
            "-fill", "none", "-stroke", "#FFE0B2", "-strokewidth", "3",
            "-draw", polygon(hexagon(c, c, 214)),
            shield)
        run("convert", "-size", "%dx%d" % (size, size), "gradient:#FFE082-#FF9800",
            "(", "-size", "%dx%d" % (size, size), "xc:black", "-fill", "white",
            "-draw", polygon(stem), "-draw", polygon(upper_arm), "-draw", polygon(lower_arm), ")",
            "-alpha", "off", "-compose", "CopyOpacity", "-composite", letter)
        run("convert", shield, letter, "-compose", "Over", "-composite", *png_options(),
            os.path.join(ASSETS, "logo.png"))


# --- icons ------------------------------------------------------------------------------------------

def ridge_line(rng, width, base, roughness, steps):
    points = []
    height = base
    for i in range(steps + 1):
        height += rng.uniform(-roughness, roughness)
        points.append((width * i / steps, height))
    return points


def make_mission_icon(index, key, kind, number):
    s = MISSION_ICON_SIZE
    rng = random.Random(1000 + index)
    # Story missions in the warm half of the wheel, operations in the cool half.
    hue = (0.02 + index * 0.061) if kind == "STORY" else (0.45 + (index - 9) * 0.07)
    sky_top = hex_colour(hue, 0.55, 0.45)
    sky_bottom = hex_colour(hue + 0.04, 0.75, 0.95)
    far = hex_colour(hue - 0.03, 0.6, 0.45)
    near = hex_colour(hue - 0.06, 0.7, 0.22)
    # The sun keeps to one side, clear of the number in the middle.
    sun_x = (rng.uniform(0.14, 0.24) if index % 2 else rng.uniform(0.76, 0.86)) * s
    sun_y = rng.uniform(0.16, 0.3) * s
    far_ridge = ridge_line(rng, s, s * 0.62, 9, 12)
    near_ridge = ridge_line(rng, s, s * 0.76, 7, 9)
    with tempfile.TemporaryDirectory() as tmp:
        art = os.path.join(tmp, "art.png")
        run("convert", "-size", "%dx%d" % (s, s), "gradient:%s-%s" % (sky_top, sky_bottom),
            "-fill", hex_colour(hue + 0.08, 0.25, 1.0),
            "-draw", "circle %.1f,%.1f %.1f,%.1f" % (sun_x, sun_y, sun_x + s * 0.09, sun_y),
            "-fill", far, "-draw", polygon(far_ridge + [(s, s), (0, s)]),
            "-fill", near, "-draw", polygon(near_ridge + [(s, s), (0, s)]),
            # The number and the kind of mission, white on a soft shadow so they read on any sky.
            "-font", FONT, "-gravity", "center",
            "-fill", "#00000080", "-pointsize", "92", "-annotate", "+3-3", number,
            "-fill", "white", "-annotate", "+0-6", number,
            "-fill", "#00000080", "-pointsize", "19", "-annotate", "+1+69", kind,
            "-fill", "white", "-annotate", "+0+68", kind,
            art)
        run("convert", art,
            "(", "-size", "%dx%d" % (s, s), "xc:black", "-fill", "white",
            "-draw", "roundrectangle 6,6 %d,%d 22,22" % (s - 7, s - 7), ")",
            "-alpha", "off", "-compose", "CopyOpacity", "-composite", *png_options(),
            os.path.join(ASSETS, "mapIcons", key + ".png"))


def initials(name):
    # Two initials for a two-word name; otherwise the name's first three letters (or a whole short
    # acronym), which keeps names with the same first letters apart.
    words = name.replace("&", " ").split()
    if len(words) >= 2:
        return (words[0][0] + words[1][0]).upper()
    if name.isupper():
        return name
    return name[:3]


def make_character_icon(index, key, name):
    s = CHARACTER_ICON_SIZE
    c = s / 2
    # Golden-ratio hue steps keep neighbouring tiles apart on the colour wheel.
    hue = (index * 0.618034) % 1.0
    inner = hex_colour(hue, 0.55, 0.95)
    outer = hex_colour(hue, 0.85, 0.45)
    ring = hex_colour(hue, 0.25, 1.0)
    figure = hex_colour(hue, 0.9, 0.3) + "90"
    label = initials(name)
    with tempfile.TemporaryDirectory() as tmp:
        art = os.path.join(tmp, "art.png")
        run("convert", "-size", "%dx%d" % (s, s), "radial-gradient:%s-%s" % (inner, outer),
            # A faint head-and-shoulders figure behind the initials.
            "-fill", figure,
            "-draw", "circle %.1f,%.1f %.1f,%.1f" % (c, s * 0.40, c, s * 0.23),
            "-draw", "ellipse %.1f,%.1f %.1f,%.1f 180,360" % (c, s * 0.98, s * 0.36, s * 0.36),
            "-fill", "none", "-stroke", ring, "-strokewidth", "6",
            "-draw", "circle %.1f,%.1f %.1f,%.1f" % (c, c, c, 7),
            "-stroke", "none", "-font", FONT, "-gravity", "center",
            "-pointsize", "68" if len(label) <= 2 else "54",
            "-fill", "#00000070", "-annotate", "+3+5", label,
            "-fill", "white", "-annotate", "+0+2", label,
            art)
        run("convert", art,
            "(", "-size", "%dx%d" % (s, s), "xc:black", "-fill", "white",
            "-draw", "circle %.1f,%.1f %.1f,%.1f" % (c - 0.5, c - 0.5, c - 0.5, 4), ")",
            "-alpha", "off", "-compose", "CopyOpacity", "-composite", *png_options(),
            os.path.join(ASSETS, "characterIcons", "CharSelIcon_" + key + ".png"))


def make_icons():
    os.makedirs(os.path.join(ASSETS, "mapIcons"), exist_ok=True)
    os.makedirs(os.path.join(ASSETS, "characterIcons"), exist_ok=True)
    for index, (key, kind, number) in enumerate(MISSIONS):
        make_mission_icon(index, key, kind, number)
    for index, (key, name) in enumerate(CHARACTERS):
        make_character_icon(index, key, name)


# --- background video -------------------------------------------------------------------------------

def make_video():
    # Slow drifting bands of dusk colours. Every term is periodic in t with the clip's length, so
    # the frame after the last is the first again and the loop has no seam.
    w, h = VIDEO_SIZE
    phase = "(2*PI*T/%d)" % VIDEO_SECONDS
    wave_a = "sin(X/97+3*sin(Y/131+%s)+%s)" % (phase, phase)
    wave_b = "sin(Y/53-2*cos(X/173-%s)+2*%s)" % (phase, phase)
    wave_c = "sin((X+Y)/151+cos(%s)*2)" % phase
    mix = "(%s+%s+%s)/3" % (wave_a, wave_b, wave_c)
    glow = "(0.5+0.5*%s)" % mix
    shade = "(0.55+0.45*Y/%d)" % h
    red = "clip(255*%s*(0.20+0.55*%s*%s),0,255)" % (shade, glow, glow)
    green = "clip(255*%s*(0.07+0.22*%s*%s),0,255)" % (shade, glow, glow)
    blue = "clip(255*%s*(0.16+0.14*(1-%s)),0,255)" % (shade, glow)
    frames = VIDEO_FPS * VIDEO_SECONDS
    run("ffmpeg", "-v", "error", "-y",
        "-f", "lavfi", "-i", "color=black:s=%dx%d:r=%d,format=rgb24" % (w, h, VIDEO_FPS),
        "-vf", "geq=r='%s':g='%s':b='%s',format=yuv420p" % (red, green, blue),
        "-frames:v", str(frames),
        "-c:v", "libx264", "-profile:v", "main", "-preset", "veryslow", "-crf", "24",
        "-tune", "animation", "-g", str(frames), "-x264-params", "threads=1",
        "-bitexact", "-map_metadata", "-1", "-movflags", "+faststart", "-an",
        os.path.join(ASSETS, "background.mp4"))


# --- menu music -------------------------------------------------------------------------------------

def note_frequency(midi_note):
    # Rounded to a whole number of cycles over the loop, so every tone meets itself at the seam.
    frequency = 440.0 * 2 ** ((midi_note - 69) / 12)
    return round(frequency * MUSIC_SECONDS) / MUSIC_SECONDS


def synthesise_music():
    """A slow pad of four chords under a sparse bell melody, as one periodic stereo loop."""
    n = MUSIC_RATE * MUSIC_SECONDS
    left = [0.0] * n
    right = [0.0] * n
    sine = [math.sin(2 * math.pi * i / 4096) for i in range(4096)]

    def add_tone(start, length, frequency, amplitude, pan, envelope):
        step = frequency * 4096 / MUSIC_RATE
        gain_l = amplitude * math.cos(pan * math.pi / 2)
        gain_r = amplitude * math.sin(pan * math.pi / 2)
        position = (start * step) % 4096
        for k in range(length):
            i = (start + k) % n  # a tail that runs past the end sounds at the start of the loop
            e = envelope(k)
            value = sine[int(position) & 4095] * e
            left[i] += value * gain_l
            right[i] += value * gain_r
            position += step

    bar = n // 4
    chords = [[50, 57, 62, 65, 69], [46, 53, 58, 62, 65], [43, 50, 55, 58, 62], [45, 52, 57, 61, 64]]
    fade = MUSIC_RATE * 3
    pad_length = bar + fade

    def pad_envelope(k):
        # Raised-cosine swells that overlap by the fade, so the chords melt into each other.
        if k < fade:
            return 0.5 - 0.5 * math.cos(math.pi * k / fade)
        if k > bar:
            return 0.5 + 0.5 * math.cos(math.pi * (k - bar) / fade)
        return 1.0

    for c, chord in enumerate(chords):
        for v, note in enumerate(chord):
            pan = 0.2 + 0.6 * v / (len(chord) - 1)
            for detune in (-1, 1):
                frequency = note_frequency(note) + detune / MUSIC_SECONDS
                add_tone(c * bar - fade // 2, pad_length, frequency, 0.045, pan, pad_envelope)

    bell_length = MUSIC_RATE * 4

    def bell_envelope(k):
        attack = 200
        return (k / attack if k < attack else 1.0) * math.exp(-k / (MUSIC_RATE * 0.9))

    melody = [(1, 74), (2, 77), (3, 76), (6, 72), (8, 70), (10, 74), (11, 72), (14, 69),
              (16, 67), (18, 70), (19, 74), (22, 72), (24, 69), (26, 73), (27, 76), (29, 74)]
    rng = random.Random(7)
    for beat, note in melody:
        start = beat * MUSIC_RATE
        pan = rng.uniform(0.3, 0.7)
        add_tone(start, bell_length, note_frequency(note), 0.09, pan, bell_envelope)
        add_tone(start, bell_length // 2, note_frequency(note + 12), 0.025, pan, bell_envelope)

    # The player restarts the track after a short silence (the decoder's priming, the seek back), so
    # the loop breathes out and in around its seam: a cut in the middle of a chord would click.
    seam = int(MUSIC_RATE * SEAM_SECONDS)
    for k in range(seam):
        gain = 0.5 - 0.5 * math.cos(math.pi * k / seam)
        for channel in (left, right):
            channel[k] *= gain
            channel[n - 1 - k] *= gain

    peak = max(max(abs(x) for x in left), max(abs(x) for x in right))
    scale = 0.89 * 32767 / peak
    samples = array.array("h", [0] * (2 * n))
    samples[0::2] = array.array("h", (int(x * scale) for x in left))
    samples[1::2] = array.array("h", (int(x * scale) for x in right))
    return samples


def make_music():
    samples = synthesise_music()
    with tempfile.TemporaryDirectory() as tmp:
        pcm = os.path.join(tmp, "menu.wav")
        with wave.open(pcm, "wb") as out:
            out.setnchannels(2)
            out.setsampwidth(2)
            out.setframerate(MUSIC_RATE)
            out.writeframes(samples.tobytes())
        # The encoder's delay and padding go into the LAME header, which the decoder uses to cut
        # them off again, so the loop plays back exactly as long as it was made.
        run("ffmpeg", "-v", "error", "-y", "-i", pcm, "-c:a", "libmp3lame", "-b:a", "112k",
            "-bitexact", "-map_metadata", "-1", "-id3v2_version", "0", "-write_xing", "1",
            os.path.join(ASSETS, "menu.mp3"))


STEPS = {"logo": make_logo, "icons": make_icons, "video": make_video, "music": make_music}

if __name__ == "__main__":
    os.makedirs(ASSETS, exist_ok=True)
    for name in sys.argv[1:] or list(STEPS):
        STEPS[name]()
