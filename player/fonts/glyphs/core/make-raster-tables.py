#!/usr/bin/env python3
"""Writes RasterTables.inc, the constant tables of the rasterizer's fixed-point
arithmetic and curve flattening, from their formulas. Run it again only when a
formula changes: the output is checked in."""
import math
import sys


def rows(values, per_line=16):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def main(path):
    clz = [8] + [7 - int(math.floor(math.log2(v))) for v in range(1, 256)]
    recip_seed = [int(math.floor(65536 / (128 + i + 0.5) + 0.5)) - 256 for i in range(128)]
    rsqrt_seed = [int(math.floor(256 * math.sqrt(128 / (i + 32.3)) + 0.5)) - 256 for i in range(96)]
    small_recip = [0] + [65536 // n for n in range(1, 512)]
    quarter_sine = [int(math.floor(65536 * math.sin(k * math.pi / 512))) for k in range(257)]
    # The segment count of a curve whose control point lies sqrt(8k / 256)
    # pixels from its chord's midpoint.
    segments = [int(math.floor(math.sqrt(5 * math.sqrt(8 * k / 256)))) + 1 for k in range(1024)]
    quarter_sine[256] = 65536
    tables = [
        ("kLeadingZeros", "int32_t", clz),
        ("kReciprocalSeed", "uint8_t", recip_seed),
        ("kRsqrtSeed", "uint8_t", rsqrt_seed),
        ("kSmallReciprocal", "int32_t", small_recip),
        ("kQuarterSine", "int32_t", quarter_sine),
        ("kCurveSegments", "uint8_t", segments),
    ]
    with open(path, "w") as fh:
        fh.write("// Written by make-raster-tables.py; do not edit.\n")
        fh.write("// clang-format off\n")
        for name, kind, values in tables:
            fh.write(f"constexpr {kind} {name}[{len(values)}] = {{\n{rows(values)}\n}};\n")
        fh.write("// clang-format on\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "RasterTables.inc")
