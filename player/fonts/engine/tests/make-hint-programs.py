#!/usr/bin/python3
"""Writes the interpreter tests' TrueType programs: each one does one thing,
written in TrueType assembly and encoded by fontTools' instruction
assembler, so that the bytes the interpreter runs come from an outside
encoder.

    make-hint-programs.py OUTFILE CORPUSDIR

OUTFILE holds one program a line: its name, a space, its bytes in hex.
CORPUSDIR gets the seeds of fuzz_font_tt_bytecode: a 16-byte header of
limits, then font, control value and glyph programs (these programs, and
those of DejaVu Sans when it is installed).
"""
import os
import struct
import subprocess
import sys

from fontTools.ttLib.tables.ttProgram import Program


def assemble(text):
    p = Program()
    p.fromAssembly(text.strip().replace(";", "\n"))
    return p.getBytecode()


def backward_jump(body):
    """body, then a PUSHW and JMPR back to the start."""
    code = assemble(body)
    return code + assemble("PUSHW[ ] %d; JMPR[ ]" % -(len(code) + 3))


S8 = "MPPEM[ ]; EQ[ ]; IF[ ]; SHPIX[ ]; ELSE[ ]; POP[ ]; POP[ ]; EIF[ ]"
S12 = "MPPEM[ ]; GTEQ[ ]; SWAP[ ]; MPPEM[ ]; LTEQ[ ]; AND[ ]; IF[ ]; SHPIX[ ]; ELSE[ ]; POP[ ]; POP[ ]; EIF[ ]"
C21 = ("PUSHB[ ] 0; RCVT[ ]; PUSHB[ ] 10; MAX[ ]; ELSE[ ]; PUSHB[ ] 0; EIF[ ]; PUSHB[ ] 33 1; GETINFO[ ]; GT[ ]; "
       "IF[ ]; PUSHB[ ] 8; MUL[ ]; EIF[ ]; WS[ ]")

PROGRAMS = {
    # Set-up runs.
    "fpgm_defs": "PUSHB[ ] 0; FDEF[ ]; PUSHB[ ] 1; POP[ ]; ENDF[ ]; PUSHB[ ] 1; FDEF[ ]; ENDF[ ]; PUSHW[ ] 300",
    "fpgm_svtca": "PUSHB[ ] 0; FDEF[ ]; ENDF[ ]; SVTCA[0]",
    "fpgm_recursive": "PUSHB[ ] 0; FDEF[ ]; PUSHB[ ] 0 0; RS[ ]; PUSHB[ ] 1; ADD[ ]; WS[ ]; PUSHB[ ] 0; CALL[ ]; ENDF[ ]",
    "fpgm_idefs": ("PUSHB[ ] 123; IDEF[ ]; PUSHB[ ] 0 5; WS[ ]; ENDF[ ]; "
                   "PUSHB[ ] 145; IDEF[ ]; PUSHB[ ] 1 6; WS[ ]; ENDF[ ]"),
    "fpgm_s8": "PUSHB[ ] 0; FDEF[ ]; " + S8 + "; ENDF[ ]",
    "fpgm_s12": "PUSHB[ ] 0; FDEF[ ]; " + S12 + "; ENDF[ ]",
    "fpgm_r22": ("PUSHB[ ] 0; FDEF[ ]; PUSHB[ ] 22; RS[ ]; IF[ ]; ENDF[ ]; "
                 "PUSHB[ ] 1; FDEF[ ]; PUSHB[ ] 22; RS[ ]; IF[ ]; PUSHB[ ] 1 7; WS[ ]; EIF[ ]; ENDF[ ]"),
    "prep_cutin": "PUSHB[ ] 100; SCVTCI[ ]; PUSHB[ ] 7 7 7 7 7",
    "prep_cutin_kept": "PUSHB[ ] 100; SCVTCI[ ]; PUSHB[ ] 2 2; INSTCTRL[ ]",
    "prep_c21": "PUSHB[ ] 5 0 100; WCVTF[ ]; " + C21,
    "prep_round_down": "RDTG[ ]",
    # Glyph programs.
    "store_9": "PUSHB[ ] 0 9; WS[ ]",
    "depth": "PUSHB[ ] 0; DEPTH[ ]; WS[ ]",
    "jump_past_end": "PUSHB[ ] 100; JMPR[ ]; PUSHB[ ] 0 9; WS[ ]",
    "jump_before_start": "PUSHW[ ] -5; JMPR[ ]",
    "call_0": "PUSHB[ ] 0; CALL[ ]",
    "call_1": "PUSHB[ ] 1; CALL[ ]",
    "swap_one": "PUSHB[ ] 7; SWAP[ ]",
    "rcvt_200": "PUSHB[ ] 0 200; RCVT[ ]; WS[ ]",
    "rcvt_300": "PUSHW[ ] 300; RCVT[ ]",
    "md": "PUSHB[ ] 0 1 0; MD[1]; WS[ ]; PUSHB[ ] 1 1 0; MD[0]; WS[ ]",
    "odd_round_down": "RDTG[ ]; PUSHB[ ] 0 40; ODD[ ]; WS[ ]; PUSHB[ ] 1 40; ROUND[00]; WS[ ]",
    "deltap_descending": "PUSHB[ ] 79 0 63 0 2; DELTAP1[ ]",
    "deltap_ascending": "PUSHB[ ] 63 0 79 0 2; DELTAP1[ ]",
    "ip_x": "SVTCA[1]; PUSHB[ ] 0; SRP1[ ]; PUSHB[ ] 2; SRP2[ ]; PUSHB[ ] 1; IP[ ]",
    "project_diagonal": "PUSHW[ ] 4970 15612; SPVFS[ ]; PUSHB[ ] 1; GC[0]; PUSHB[ ] 0; SWAP[ ]; WS[ ]",
    "sdpvtl_rotated": "PUSHB[ ] 1 0; SDPVTL[1]; GPV[ ]; PUSHB[ ] 1; SWAP[ ]; WS[ ]; PUSHB[ ] 0; SWAP[ ]; WS[ ]",
    "sround_c0": "PUSHB[ ] 192; SROUND[ ]; PUSHB[ ] 0 100; ROUND[00]; WS[ ]",
    "s8_shift": "PUSHB[ ] 0 64 12 0; CALL[ ]",
    "s12_y80": "SVTCA[0]; PUSHB[ ] 0 80 10 14 0; CALL[ ]",
    "s12_y40": "SVTCA[0]; PUSHB[ ] 0 40 10 14 0; CALL[ ]",
    "s12_diagonal": "PUSHW[ ] 11585 11585; SFVFS[ ]; PUSHB[ ] 0 40 10 14 0; CALL[ ]",
    "mdrp_minimum": "PUSHB[ ] 0; SRP0[ ]; PUSHB[ ] 1; MDRP[01000]",
    "deltap_eighth": "SVTCA[0]; PUSHB[ ] 56 0 1; DELTAP1[ ]",
    "rtg_70": "SVTCA[1]; PUSHB[ ] 0 70; ROUND[00]; WS[ ]; SVTCA[0]; PUSHB[ ] 1 70; ROUND[00]; WS[ ]",
    "mdap_round": "PUSHB[ ] 0; MDAP[1]",
    "mirp_round": "SVTCA[1]; PUSHB[ ] 0; SRP0[ ]; PUSHB[ ] 1 3; MIRP[00100]",
    "iup_x": "PUSHB[ ] 0; MDAP[1]; PUSHB[ ] 2; MDAP[1]; IUP[1]",
    "isect": "PUSHB[ ] 4 0 1 2 3; ISECT[ ]",
}


def seed(flags, fpgm, prep, glyph, stack=64, storage=64, functions=32, points=20, cvt=64):
    header = bytes([flags, stack // 4, storage, functions, 4, 8, points, 2, cvt, 12])
    header += struct.pack(">HHBB", len(fpgm), len(prep), 7, 4)
    return header + fpgm + prep + glyph


def installed_font_seeds():
    try:
        path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans"], capture_output=True, text=True).stdout
        from fontTools.ttLib import TTFont
        font = TTFont(path)
    except Exception:
        return {}
    fpgm = font["fpgm"].program.getBytecode()
    prep = font["prep"].program.getBytecode()
    m = font["maxp"]
    out = {}
    for name in ("a", "g", "percent"):
        glyph = font["glyf"][name]
        code = glyph.program.getBytecode() if hasattr(glyph, "program") else b""
        for flags in (0, 1):
            out["dejavu_%s_%d" % (name, flags)] = (
                bytes([flags, min(m.maxStackElements // 4, 255), min(m.maxStorage, 255),
                       min(m.maxFunctionDefs, 255), 0, min(m.maxTwilightPoints, 255), 120, 4, 255, 16])
                + struct.pack(">HHBB", len(fpgm), len(prep), 3, 0) + fpgm + prep + code)
    return out


def main():
    out = {name: assemble(text) for name, text in PROGRAMS.items()}
    out["jump_loop"] = backward_jump("PUSHB[ ] 0 0; RS[ ]; PUSHB[ ] 1; ADD[ ]; WS[ ]")
    with open(sys.argv[1], "w") as f:
        for name in sorted(out):
            f.write("%s %s\n" % (name, out[name].hex()))
    if len(sys.argv) > 2:
        os.makedirs(sys.argv[2], exist_ok=True)
        seeds = installed_font_seeds()
        for name, code in out.items():
            fpgm = code if name.startswith("fpgm_") else out["fpgm_s12"]
            prep = code if name.startswith("prep_") else b""
            seeds[name] = seed(0 if "s8" in name else 1, fpgm, prep, code)
        for name, data in seeds.items():
            with open(os.path.join(sys.argv[2], name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
