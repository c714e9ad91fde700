#!/usr/bin/env python3
"""Writes the TOML sources of the generated shipped levels (hall, funnel, canyon, marks, caves,
mirage, gauntlet, stairs). The others (runway, hills, rafters, easy, ledges, arches, doors,
locks, quarry, terraces, gates) are written by hand.

The TOML files are committed; run this only to change them, then build, `check` and fly them.
Long halls and rows of walls are many boxes alike, which is easier to get right as a loop than
by hand, and the boxes whose picture differs from their collision bounds need the raw form's
explicit corners.

Remember while designing: the game tests only height and distance, never x; the speed rises by
0.5 at each 350-unit mark; holding space climbs 0.5 a tick, so at speed s a climb rises 0.5 / s
per unit ahead.
"""
import math
import random

SPEED_MARK = 350


def fmt(value):
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def pair(values):
    return "[" + ", ".join(fmt(v) for v in values) + "]"


def hex_colour(rgb):
    return "#" + "".join("%02x" % round(c * 255) for c in rgb)


def rgb(text):
    return tuple(int(text[i:i + 2], 16) / 255 for i in (1, 3, 5))


# How each generated level is eased to its place on the pack's curve: (room, far end). `room`
# units are taken from the inner edge of every floor and ceiling piece's collision bounds (the
# picture of a raw box is left as drawn, a little larger), so that every gap is that much taller;
# a far end cuts the course short there, leaving out the boxes beyond it. Each is measured by
# `check`'s share of wins under slipped timing: tune here, build and check again.
TUNE = {"hall": (4, 1850), "funnel": (3, 1800), "canyon": (2, 2500), "marks": (3, 1800),
        "caves": (3, 1600), "gauntlet": (8, None), "stairs": (4, 1200)}


class Level:
    def __init__(self, name, title, about, x, height, distance, color, shade="true"):
        self.room, far = TUNE.get(name, (0, None))
        if far is not None:
            distance = (distance[0], far)
        self.name = name
        self.lines = ["# %s: %s" % (title, about[0])]
        self.lines += ["# " + line for line in about[1:]]
        self.lines += ["# Written by design_levels.py: change the script and run it again.", ""]
        # Lighting baked into the plain boxes' and the course's corner colours, so that floors,
        # walls and the tops of boxes read apart; raw and textured boxes keep their own look.
        self.lines += ["shade = %s" % shade, ""]
        self.lines += ["[course]", "x = " + pair(x), "height = " + pair(height),
                       "distance = " + pair(distance), 'color = "%s"' % color]
        self.x = x
        self.height = height
        self.distance = distance

    def note(self, text):
        self.lines += ["", "# " + text]

    def eased(self, height, distance):
        """The collision height of a box after the level's easing, or None when the box lies
        beyond the course's (cut) far end."""
        if distance[0] >= self.distance[1]:
            return None
        low, high = height
        if high - low <= 2 * self.room:
            return (low, high)  # a stripe or a thin slab stays as it is
        if low <= self.height[0] and high < self.height[1]:
            high -= self.room
        elif high >= self.height[1] and low > self.height[0]:
            low += self.room
        return (low, high)

    def box(self, height, distance, color=None, texture=None, x=None, note=None):
        """A plain box: its picture is its collision shape."""
        height = self.eased(height, distance)
        if height is None:
            return
        distance = (distance[0], min(distance[1], self.distance[1]))
        self.lines += ["", "[[box]]" + ("  # " + note if note else "")]
        self.lines += ["x = " + pair(x or self.x), "height = " + pair(height),
                       "distance = " + pair(distance)]
        if texture:
            self.lines.append('texture = "%s"' % texture)
        else:
            self.lines.append('color = "%s"' % color)

    def raw(self, bounds, picture, colors=None, texture=None, note=None, ease=True):
        """A box drawn as `picture` (corners from `shape`) that collides with `bounds`:
        (x0, x1, height0, height1, distance0, distance1). `colors` gives each corner a colour
        from its corner (a function of the corner's x, y and distance)."""
        x0, x1, y0, y1, d0, d1 = bounds
        eased = self.eased((y0, y1), (d0, d1))
        if eased is None:
            return
        if ease:
            y0, y1 = eased
        d1 = min(d1, self.distance[1])
        self.lines += ["", "[[box]]" + ("  # " + note if note else "")]
        self.lines.append("header = 0x%02X" % (0x40 if texture else 0x80))
        self.lines.append("bounds = " + pair((x0, x1, y0, y1, d0, d1)))
        self.lines.append("corners = [")
        for face in picture:
            self.lines.append("  [" + ", ".join(pair(c) for c in face) + "],")
        self.lines.append("]")
        self.lines.append("colors = [")
        for face in picture:
            shades = [colors(c) if colors else (1, 1, 1) for c in face]
            shades = [pair(round(v, 4) for v in shade) for shade in shades]
            self.lines.append("  [" + ", ".join(shades) + "],")
        self.lines.append("]")
        if texture:
            self.lines.append('texture = "%s"' % texture)

    def gap_wall(self, low, high, distance, color=None, texture=None, note=None):
        """A wall across the course from floor to ceiling with one gap from `low` to `high`."""
        self.box((self.height[0], low), distance, color, texture, note=note)
        self.box((high, self.height[1]), distance, color, texture)

    def write(self):
        with open(self.name + ".toml", "w") as out:
            out.write("\n".join(self.lines) + "\n")


def shape(distance, near, far=None):
    """The six faces of a box whose near end spans `near` = (x0, x1, y0, y1) and whose far end
    spans `far` (the same when left out)."""
    far = far or near
    zn, zf = -distance[0], -distance[1]

    def at(end, xi, yi):
        x0, x1, y0, y1 = near if end == 0 else far
        return ((x0, x1)[xi], (y0, y1)[yi], (zn, zf)[end])

    return solid(at)


def solid(at):
    """The six faces of a solid with eight corners, `at(end, xi, yi)` giving the corner at the
    near (end 0) or far (1) end, left (xi 0) or right, low (yi 0) or high, in the order the level
    tool gives a plain box: each face counter-clockwise seen from outside, from its top-left
    corner, so textures stand upright."""
    return [
        [at(0, 0, 1), at(0, 0, 0), at(0, 1, 0), at(0, 1, 1)],  # near
        [at(1, 1, 1), at(1, 1, 0), at(1, 0, 0), at(1, 0, 1)],  # far
        [at(1, 0, 1), at(1, 0, 0), at(0, 0, 0), at(0, 0, 1)],  # left
        [at(0, 1, 1), at(0, 1, 0), at(1, 1, 0), at(1, 1, 1)],  # right
        [at(1, 0, 1), at(0, 0, 1), at(0, 1, 1), at(1, 1, 1)],  # top
        [at(1, 1, 0), at(0, 1, 0), at(0, 0, 0), at(1, 0, 0)],  # bottom
    ]


def spike(distance, half_width, base, tip):
    """A tapering spike from a base at height `base` (floor or ceiling) to a blunt tip at height
    `tip`, centred on x = 0 where the flight is; a quarter of its base's size at the tip."""
    d0, d1 = distance
    mid, half = (d0 + d1) / 2, (d1 - d0) / 2

    def at(end, xi, yi):
        at_base = (yi == 1) == (base > tip)
        scale = 1 if at_base else 0.25
        x = (-half_width, half_width)[xi] * scale
        z = -(mid + (-half, half)[end] * scale)
        return (x, base if at_base else tip, z)

    return solid(at)


def vertical(low_colour, high_colour, low, high):
    """Corner colours from `low_colour` at height `low` to `high_colour` at `high`."""
    a, b = rgb(low_colour), rgb(high_colour)

    def colour(corner):
        t = min(1.0, max(0.0, (corner[1] - low) / (high - low)))
        return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))

    return colour


def slope(lv, side, distance, ends, pieces, colour, note):
    """A floor (`side` "floor") or ceiling ("ceiling") whose surface runs in a straight line
    from height ends[0] to ends[1] over `distance`, in `pieces` boxes. Each piece is drawn
    sloped but collides as a block up to its lower edge (floor) or down to its higher edge
    (ceiling): the picture is a little bigger than what stops you."""
    x0, x1 = lv.x
    d0, d1 = distance
    for i in range(pieces):
        a = d0 + (d1 - d0) * i / pieces
        b = d0 + (d1 - d0) * (i + 1) / pieces
        ya = ends[0] + (ends[1] - ends[0]) * i / pieces
        yb = ends[0] + (ends[1] - ends[0]) * (i + 1) / pieces
        if side == "floor":
            base = lv.height[0]
            bounds = (x0, x1, base, min(ya, yb), a, b)
            picture = shape((a, b), (x0, x1, base, ya), (x0, x1, base, yb))
        else:
            top = lv.height[1]
            bounds = (x0, x1, max(ya, yb), top, a, b)
            picture = shape((a, b), (x0, x1, ya, top), (x0, x1, yb, top))
        lv.raw(bounds, picture, colour, note=note if i == 0 else None)


def hall():
    """Long brick and steel halls whose passage moves up and down and narrows."""
    lv = Level("hall", "The Long Hall",
               ["brick and steel corridors, one after another. Each hall's passage",
                "sits at its own height and is narrower than the last, so climb or drop in",
                "the open stretch between halls, then hold your height with short taps of",
                "space."],
               (-20, 20), (-30, 30), (0, 2900), "#1e1a24")
    # (start, end, passage low, passage high, texture): segments of 50 units keep the
    # textures' bricks and plates at their size.
    halls = [(120, 620, -10, 10, "brick.rgb"),
             (720, 1220, 2, 18, "metal.rgb"),
             (1320, 1820, -18, -4, "brick.rgb"),
             (1970, 2420, 2, 13, "metal.rgb"),
             (2520, 2820, -9, 1, "brick.rgb")]
    for number, (start, end, low, high, texture) in enumerate(halls, 1):
        if start >= lv.distance[1]:
            break
        lv.note("Hall %d: the passage from height %s to %s, distance %d to %d."
                % (number, fmt(low - lv.room), fmt(high + lv.room), start, end))
        for d in range(start, end, 50):
            lv.box((-30, low), (d, d + 50), texture=texture,
                   note="floor" if d == start else None)
            lv.box((high, 30), (d, d + 50), texture=texture,
                   note="ceiling" if d == start else None)
    lv.write()


def funnel():
    """Walls with one gap each, the gaps ever narrower and the walls ever thicker."""
    lv = Level("funnel", "Funnel",
               ["a row of walls, each with one gap, each gap narrower than the last",
                "and each wall thicker. The gaps swing high and low; by the end they are fifteen",
                "units tall and you cross them at four units a tick."],
               (-20, 20), (-40, 40), (0, 3300), "#14202a")
    # (distance of the wall's near face, its thickness, gap low, gap high)
    walls = [(150, 10, -12, 12), (380, 12, 0, 20), (600, 14, -24, -6), (820, 16, -2, 14),
             (1040, 18, 12, 26), (1270, 20, -14, -2), (1500, 24, 6, 16), (1730, 28, -20, -11),
             (1960, 32, 4, 12), (2200, 36, -10, -3), (2450, 40, 14, 20), (2720, 44, -4, 1),
             (3000, 60, -22, -17)]
    colours = ["#3aa0c8", "#3a90c8", "#3a80c8", "#4070c8", "#5060c0", "#6058b8", "#7050b0",
               "#8048a8", "#9040a0", "#a03890", "#b03080", "#c02870", "#d02060"]
    for (near, thick, low, high), colour in zip(walls, colours):
        lv.gap_wall(low, high, (near, near + thick), colour,
                    note="gap %s to %s, %s tall" % (fmt(low - lv.room), fmt(high + lv.room),
                                                    fmt(high - low + 2 * lv.room)))
    lv.write()


def canyon():
    """A tall canyon: terraces and slopes to climb, overhangs to dive under."""
    lv = Level("canyon", "Canyon",
               ["a tall canyon of long climbs and steep dives. Terraces and slopes",
                "rise from the floor, overhangs drop from the sky; start every climb early, since",
                "each speed rise flattens it, and dive late but hard. The slopes are drawn smooth",
                "and collide in steps, a little below their picture."],
               (-20, 20), (-80, 80), (0, 3600), "#2a1c16")
    rock = vertical("#4a2a1a", "#c87848", -80, 80)
    sky = vertical("#c89060", "#503020", -80, 80)

    def floor(height, distance, note=None):
        x0, x1 = lv.x
        lv.raw((x0, x1, -80, height, *distance), shape(distance, (x0, x1, -80, height)), rock,
               note=note)

    def ceiling(height, distance, note=None):
        x0, x1 = lv.x
        lv.raw((x0, x1, height, 80, *distance), shape(distance, (x0, x1, height, 80)), sky,
               note=note)

    for piece in CANYON:
        kind, args, note = piece[0], piece[1:-1], piece[-1]
        if kind == "floor":
            floor(*args, note=note)
        elif kind == "ceiling":
            ceiling(*args, note=note)
        else:
            slope(lv, kind.split()[0], *args, rock if kind.startswith("floor") else sky, note)
    lv.write()


def marks():
    """Every climb and dive runs across a 350-unit mark, where the speed rises."""
    lv = Level("marks", "Speed Marks",
               ["the speed rises by half a unit at every 350-unit mark, painted here",
                "in warning stripes on the floor and ceiling, and every climb, dive and gap is",
                "placed across one. A climb begun before a mark rises less after it; a gap just",
                "behind a mark comes sooner than you think."],
               (-20, 20), (-40, 40), (0, 3500), "#1a1a1e")
    # A stripe goes only where a flight can touch it, so that every box is a real obstacle.
    stripes = {350: "floor", 700: "ceiling", 1050: "floor", 1400: "floor", 1750: "ceiling",
               2800: "floor ceiling", 3150: "floor"}
    for mark, sides in stripes.items():
        first = True
        for side in sides.split():
            height = (-40, -39.5) if side == "floor" else (39.5, 40)
            lv.box(height, (mark - 5, mark + 5), texture="hazard.rgb",
                   note="the stripe of mark %d" % mark if first else None)
            first = False
    lv.note("The obstacles.")
    for height, distance, colour, note in MARKS:
        if colour == "hazard":
            lv.box(height, distance, texture="hazard.rgb", note=note)
        else:
            lv.box(height, distance, colour, note=note)
    lv.write()


def speed_at(distance):
    """The forward speed of a flight started at speed 2 when it reaches `distance`."""
    return 2 + 0.5 * int(distance // SPEED_MARK)


def caves():
    """Ice and rock spikes from floor and ceiling along a winding way that narrows."""
    rand = random.Random(11)
    lv = Level("caves", "Ice Caves",
               ["spikes of ice hang from the roof and spikes of rock rise from the",
                "floor, more and more often in pairs, leaving a winding way between their",
                "tips that narrows from twenty-one units to fifteen. A spike's blunt tip collides",
                "four units short of where it is drawn."],
               (-20, 20), (-30, 30), (0, 3200), "#101c24")
    ice = vertical("#e8f4ff", "#5a8ab0", -30, 30)
    rock = vertical("#3a3430", "#9a8a78", -30, 30)
    # The middle of the way: a slow wave whose slope stays well within a climb's at the speed
    # of each stretch.
    height = 0.0
    middle = []
    for d in range(0, 3201, 10):
        target = 18 * math.sin(d / 150) + 6 * math.sin(d / 61 + 1)
        climb = 0.5 / speed_at(d) * 10 * 0.7
        height = min(target, height + climb) if target > height else target
        middle.append(height)
    d = 140
    roof = True
    while d < 3060:
        length = 24 + int(d / 200)
        gap = max(5, 16 - d / 220)
        span = middle[int(d // 10):int((d + length) // 10) + 1]
        both = rand.random() < 0.5 + d / 3000
        if roof or both:
            tip = min(29, max(span) + gap / 2)
            lv.raw((-4, 4, tip + 1, 30, d, d + length), spike((d, d + length), 6, 30, tip), ice,
                   note="an icicle down to %s" % fmt(round(tip, 1)))
        if not roof or both:
            tip = max(-29, min(span) - gap / 2)
            lv.raw((-4, 4, -30, tip - 1, d, d + length), spike((d, d + length), 6, -30, tip), rock,
                   note="a rock up to %s" % fmt(round(tip, 1)))
        roof = not roof if rand.random() < 0.75 else roof
        d += length + int(rand.uniform(0.3, 1.0) * 4 * speed_at(d))
    lv.write()


def mirage():
    """Boxes whose picture is not what stops you."""
    lv = Level("mirage", "Mirage",
               ["nothing here is quite what it looks. Walls you can fly through,",
                "gaps smaller or elsewhere than drawn, a small block with a long invisible",
                "shadow, and posts to one side that block the whole width, since the game tests",
                "only height and distance, never x. Plain colours are honest; a box that shimmers",
                "from one colour to another lies about its shape."],
               (-20, 20), (-30, 30), (0, 2900), "#1c1428")
    x0, x1 = lv.x
    shimmer = vertical("#40e0d0", "#c040ff", -30, 30)

    def lie(picture_height, bounds_height, distance, x=None, note=None):
        px0, px1 = x or lv.x
        # A lie keeps the bounds its note states; only the honest boxes are eased.
        lv.raw((px0, px1, *bounds_height, *distance),
               shape(distance, (px0, px1, *picture_height)), shimmer, note=note, ease=False)

    for kind, *args in MIRAGE:
        if kind == "box":
            height, distance, colour, x, note = args
            lv.box(height, distance, colour, x=x, note=note)
        else:
            picture, bounds, distance, x, note = args
            lie(picture, bounds, distance, x, note)
    lv.write()


def stairs():
    """A stairwell: a corridor of steps, up, then a long way down."""
    lv = Level("stairs", "The Stairwell",
               ["a corridor of steps, floor and ceiling alike. Up a short stone",
                "flight, then down a long brick one as the speed rises and the corridor tightens",
                "from twenty-two units to seventeen: climb each step before it comes, and drop",
                "down each one without touching the ceiling of the next."],
               (-20, 20), (-60, 60), (0, 2300), "#201c1a")
    # (steps, rise of each step, length of each step)
    flights = [(6, 5, 60), (14, -5, 50), (10, 4, 100)]
    d, floor, step = 150, -4, 0
    total = sum(count for count, _, _ in flights)
    for count, rise, length in flights:
        if d >= lv.distance[1]:
            break
        texture = "stone.rgb" if rise > 0 else "brick.rgb"
        lv.note("%d steps %s by %d, each %d long." % (count, "up" if rise > 0 else "down",
                                                       abs(rise), length))
        for _ in range(count):
            room = 14 - 7 * step / (total - 1)  # before the easing of TUNE
            lv.box((-60, floor), (d, d + length), texture=texture)
            lv.box((floor + room, 60), (d, d + length), texture=texture)
            d, floor, step = d + length, floor + rise, step + 1
    lv.write()


# Mirage, in order: honest boxes ("box", height, distance, colour, x, note) and lying ones
# ("lie", picture's height, collision height, distance, x, note).
MIRAGE = [
    ("box", (-30, -14), (200, 240), "#d08030", (10, 20),
     "a post on the right, its top at -14: it blocks the whole width below that"),
    ("box", (16, 30), (200, 240), "#d08030", (-20, -12), "and one on the left, down to 16"),
    ("lie", (-30, 30), (-30, -14), (400, 440), None,
     "a wall from floor to ceiling, solid only below -14"),
    ("lie", (8, 12), (8, 30), (600, 650), (-3, 3),
     "a small block at 8 to 12 with a shadow up to the ceiling: pass below it"),
    ("lie", (-30, 0), (-30, 2), (800, 850), None,
     "a wall with a gap drawn from 0 to 16; the real gap runs from 2 to 15"),
    ("lie", (16, 30), (15, 30), (800, 850), None, None),
    ("box", (-30, -6), (1000, 1120), "#5a7060", None,
     "a floor up to -6 under a ceiling drawn down to -5: the ceiling is only at 20"),
    ("lie", (-5, 30), (20, 30), (1000, 1120), None, None),
    ("lie", (-30, -25), (-30, -8), (1250, 1400), None,
     "a low floor, drawn at -25, that stops you at -8"),
    ("box", (20, 30), (1250, 1400), "#5a7060", None, "under an honest ceiling"),
    ("box", (-30, 6), (1500, 1540), "#d08030", (-20, -14), "a tall post on the left"),
    ("lie", (-30, 14), (-30, -26), (1660, 1700), None,
     "a wall with its gap drawn at the top, from 14 to 24, but open only from -26 to -6"),
    ("lie", (24, 30), (-6, 30), (1660, 1700), None, None),
    ("box", (-30, -18), (1860, 1900), "#d08030", (14, 20), "a short post on the right"),
    ("box", (14, 30), (1860, 1900), "#d08030", (-20, -16), "and a beam on the left, down to 14"),
    ("lie", (-30, 30), (14, 30), (2060, 2110), None,
     "another wall you can fly through, this time below 14"),
    ("lie", (-14, -10), (-30, -10), (2250, 2300), (-3, 3),
     "a small block at -14 to -10, its shadow down to the floor: pass above it"),
    ("lie", (14, 18), (14, 30), (2420, 2470), (-3, 3), "and one above, its shadow up"),
    ("lie", (-30, 30), (-30, -12), (2600, 2650), None,
     "the last wall, solid below -12"),
    ("lie", (-30, 30), (20, 30), (2600, 2650), None, "and above 20"),
]


def gauntlet():
    """Everything at once, at speeds that keep rising: the longest level."""
    lv = Level("gauntlet", "Gauntlet",
               ["the longest run, with a little of every other level at speeds",
                "that keep rising: narrowing gates, a steel hall, slopes and overhangs, gaps",
                "across the speed marks, a brick hall that pinches shut, a field of spikes, and",
                "one wall that lies. By the end you cross ten units a tick."],
               (-20, 20), (-40, 40), (0, 5600), "#181820")
    rock = vertical("#3a2a22", "#b07850", -40, 40)
    sky = vertical("#a08070", "#40302a", -40, 40)
    shimmer = vertical("#40e0d0", "#c040ff", -40, 40)
    ice = vertical("#e8f4ff", "#5a8ab0", -40, 40)
    stone = vertical("#3a3430", "#9a8a78", -40, 40)

    lv.note("Gates, each gap narrower.")
    gates = ((150, -6, 8, "#c04050"), (300, 10, 20, "#c07040"), (460, -22, -12, "#b0a040"),
             (620, -2, 6, "#50a060"))
    for near, low, high, colour in gates:
        lv.gap_wall(low, high, (near, near + 12), colour,
                    note="gap %s to %s" % (fmt(low), fmt(high)))

    lv.note("Steel halls: the passage steps up, then down across mark 1050.")
    for start, end, low, high in ((760, 960, -12, 4), (1010, 1160, -2, 12), (1240, 1390, -16, -4)):
        for d in range(start, end, 50):
            lv.box((-40, low), (d, d + 50), texture="metal.rgb")
            lv.box((high, 40), (d, d + 50), texture="metal.rgb")

    lv.note("Slopes: up over a ridge, down under an overhang.")
    slope(lv, "floor", (1450, 1750), (-36, 16), 6, rock, "a slope to climb")
    lv.raw((-20, 20, -40, 16, 1750, 1850), shape((1750, 1850), (-20, 20, -40, 16)), rock,
           note="the ridge")
    slope(lv, "ceiling", (1900, 2250), (28, -22), 7, sky, "the overhang comes down")
    lv.box((-40, -34), (1900, 2250), "#6a5040", note="over a low floor")

    lv.note("Gaps on both sides of mark 2450.")
    for near, low, high in ((2380, -30, -18), (2456, -24, -13), (2680, 0, 6)):
        lv.gap_wall(low, high, (near, near + 20), texture="hazard.rgb",
                    note="gap %s to %s" % (fmt(low), fmt(high)))

    lv.note("A brick hall that pinches shut, stepping up, then down.")
    hall = ((2800, 3100, -8, 4), (3100, 3400, -2, 8), (3400, 3700, 2, 10), (3820, 4000, -9, -2))
    for start, end, low, high in hall:
        for d in range(start, end, 60):
            lv.box((-40, low), (d, d + 60), texture="brick.rgb")
            lv.box((high, 40), (d, d + 60), texture="brick.rgb")

    lv.note("A field of spikes.")
    for d, top, bottom in ((4150, 4, -6), (4300, 12, 2), (4450, 6, -4), (4600, -8, -18),
                           (4750, 0, -10)):
        lv.raw((-4, 4, top + 1, 40, d, d + 60), spike((d, d + 60), 6, 40, top), ice,
               note="an icicle down to %s over a rock up to %s" % (fmt(top), fmt(bottom)))
        lv.raw((-4, 4, -40, bottom - 1, d, d + 60), spike((d, d + 60), 6, -40, bottom), stone)

    lv.note("The wall that lies: drawn whole, solid only below -12 and above 6.")
    lv.raw((-20, 20, -40, -12, 5000, 5080), shape((5000, 5080), (-20, 20, -40, 40)), shimmer,
           ease=False)
    lv.raw((-20, 20, 6, 40, 5000, 5080), shape((5000, 5080), (-20, 20, -40, 40)), shimmer,
           ease=False)
    lv.box((-40, -20), (5250, 5500), "#c04050", note="and a last low floor to the end")
    lv.write()


# Speed Marks, in order: height, distance, colour, note.
MARKS = [
    ((-2, 40), (230, 300), "#5a6070", "low ceiling, then climb across mark 350"),
    ((-40, 17), (400, 460), "#c0a030", None),
    ((-40, 20), (560, 680), "#c0a030", "a high ledge, then dive across mark 700"),
    ((-8, 40), (760, 840), "#5a6070", None),
    ((-40, -22), (900, 1040), "#c0a030", "a gap just behind mark 1050"),
    ((-40, -16), (1056, 1076), "#d04030", None),
    ((-4, 40), (1056, 1076), "#d04030", None),
    ((-40, -25), (1200, 1380), "#c0a030", "climb across mark 1400 to a high gap"),
    ((14, 40), (1200, 1320), "#5a6070", None),
    ((-40, 10), (1470, 1520), "#d04030", None),
    ((26, 40), (1470, 1520), "#d04030", None),
    ((-40, 18), (1600, 1740), "#c0a030", "then dive across mark 1750 under a wide ceiling"),
    ((-18, 40), (1800, 1960), "#5a6070", None),
    ((-40, -30), (1800, 1960), "#c0a030", None),
    ((-40, -16), (2040, 2100), "hazard", "two gaps, one each side of mark 2100"),
    ((-4, 40), (2040, 2100), "hazard", None),
    ((-40, -9), (2104, 2160), "hazard", None),
    ((0, 40), (2104, 2160), "hazard", None),
    ((-40, -6), (2260, 2440), "#c0a030", "a long climb across mark 2450"),
    ((-40, -6), (2440, 2460), "hazard", None),
    ((22, 40), (2260, 2400), "#5a6070", None),
    ((-40, 14), (2560, 2700), "#c0a030", None),
    ((-14, 40), (2860, 3000), "#5a6070", "a dive across mark 2800 and a climb across 3150"),
    ((-40, -30), (2860, 3000), "#c0a030", None),
    ((-40, 0), (3200, 3300), "#c0a030", None),
    ((10, 40), (3200, 3300), "#5a6070", None),
    ((-40, -24), (3300, 3400), "#c0a030", "and a drop to the finish"),
    ((-12, 40), (3420, 3480), "#5a6070", None),
]


# The canyon, in order: a terrace or overhang (height, distance) or a slope (distance, the
# heights at its two ends, pieces).
CANYON = [
    ("floor", -20, (150, 250), "the first terrace"),
    ("floor", 0, (250, 350), None),
    ("floor", 20, (350, 470), None),
    ("floor", 30, (470, 560), "the top of the terraces"),
    ("ceiling", -30, (660, 860), "an overhang: dive under it"),
    ("floor", -60, (660, 860), None),
    ("floor slope", (900, 1200), (-70, 10), 6, "a slope to climb"),
    ("ceiling", 22, (900, 1200), None),
    ("floor", 10, (1200, 1300), None),
    ("ceiling slope", (1350, 1700), (45, -40), 7, "the sky comes down: dive with it"),
    ("floor", -75, (1450, 1700), None),
    ("ceiling", -40, (1700, 1850), None),
    ("floor slope", (1850, 2350), (-75, -5), 10, "the long climb"),
    ("ceiling", 12, (2000, 2350), None),
    ("ceiling", -10, (2450, 2650), "a deep dive"),
    ("floor", -60, (2450, 2650), None),
    ("floor slope", (2750, 3050), (-60, -30), 6, "and up again"),
    ("ceiling", 12, (2750, 3050), None),
    ("ceiling slope", (3100, 3550), (12, -55), 9, "the last dive, to the floor of the canyon"),
    ("floor", -75, (3100, 3550), None),
]


if __name__ == "__main__":
    hall()
    funnel()
    canyon()
    marks()
    caves()
    mirage()
    gauntlet()
    stairs()
