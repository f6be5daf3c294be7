#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (fuzz/corpus/NAME/): small inputs that reach each reader's
main paths, so that the fuzzers start from valid files and the replay tests cover them. Run it again
after changing it; the files it writes are committed."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def write(kind, name, data):
    folder = os.path.join(HERE, "corpus", kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- text: "Pelmora.dat" ----------------------------------------------------------------------------
def text_seeds():
    with open(os.path.join(ROOT, "data", "Pelmora.dat"), "rb") as f:
        real = f.read()
    write("text", "real-crlf.dat", real)
    write("text", "real-lf.dat", real.replace(b"\r\n", b"\n"))
    write("text", "ctrl-z.dat", b"HELLO, WORLD!\r\n\x1aAFTER THE END\r\n")
    write("text", "every-glyph.dat", bytes(range(32, 127)) + b"\r\n" + b"0123456789()-.,:?!'\"+/\r\n")
    write("text", "lone-cr.dat", b"AB\rCD\r\r\nEF\n\n\n")
    write("text", "binary.dat", bytes(range(256)))
    write("text", "empty.dat", b"")


# ---- bmp: pictures in every layout the decoder takes --------------------------------------------------
def bmp(width, height, bits, rows, palette=b"", compression=0, core=False, masks=b"", top_down=False):
    """A BMP file; `rows` is the pixel data exactly as stored."""
    if core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        h = -height if top_down else height
        info = struct.pack("<IiiHHIIiiII", 40, width, h, 1, bits, compression, len(rows), 2835, 2835,
                           len(palette) // 4 if palette else 0, 0)
    offset = 14 + len(info) + len(masks) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return header + info + masks + palette + rows


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def grey_palette(n, core=False):
    return b"".join(bytes([v, v, v]) + (b"" if core else b"\0") for v in
                    (i * 255 // max(n - 1, 1) for i in range(n)))


def bmp_seeds():
    w, h = 7, 5
    rows = b"".join(padded(b"".join(bytes((x * 30, y * 50, 128)) for x in range(w))) for y in range(h))
    write("bmp", "rgb24.bmp", bmp(w, h, 24, rows))
    write("bmp", "rgb24-topdown.bmp", bmp(3, 2, 24, padded(b"\0\0\xff" * 3) + padded(b"\0\xff\0" * 3), top_down=True))
    write("bmp", "xrgb32.bmp", bmp(2, 2, 32, b"\x10\x20\x30\0" * 4))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write("bmp", "rgb565-bitfields.bmp", bmp(2, 2, 16, padded(b"\x1f\xf8" * 2) * 2, compression=3, masks=masks))
    write("bmp", "rgb555.bmp", bmp(3, 1, 16, padded(b"\x1f\x7c" * 3)))
    write("bmp", "grey8.bmp", bmp(4, 3, 8, b"".join(padded(bytes([y * 80, 1, 2, 255])) for y in range(3)),
                                  palette=grey_palette(256)))
    write("bmp", "pal4.bmp", bmp(5, 2, 4, padded(b"\x01\x23\x40") * 2, palette=grey_palette(16)))
    write("bmp", "mono1.bmp", bmp(9, 2, 1, padded(b"\xaa\x80") * 2, palette=grey_palette(2)))
    write("bmp", "core24.bmp", bmp(2, 2, 24, padded(b"\x00\x00\xff\x00\xff\x00") * 2, core=True))
    write("bmp", "core8.bmp", bmp(2, 1, 8, padded(b"\x00\x01"), palette=grey_palette(256, core=True), core=True))
    # Run-length encoded: runs, an absolute stretch, end of line, a delta, end of bitmap.
    rle8 = b"\x03\x05" + b"\x00\x03\x01\x02\x03\x00" + b"\x00\x00" + b"\x00\x02\x01\x00" + b"\x02\x07" + b"\x00\x01"
    write("bmp", "rle8.bmp", bmp(6, 3, 8, rle8, palette=grey_palette(256), compression=1))
    rle4 = b"\x04\x12" + b"\x00\x03\x34\x50" + b"\x00\x00" + b"\x06\xab" + b"\x00\x01"
    write("bmp", "rle4.bmp", bmp(7, 2, 4, rle4, palette=grey_palette(16), compression=2))
    # The program's own particle texture, as the build draws it (8 by 8, 8 bits, grey palette).
    texture = os.path.join(ROOT, "build-rel", "generated", "FIREWORK.BMP")
    if os.path.exists(texture):
        with open(texture, "rb") as f:
            write("bmp", "firework.bmp", f.read())


# ---- scenario ----------------------------------------------------------------------------------------
SCENARIOS = {
    "keys.txt": "# every key\nat 0 key escape\nat 1 key return\nat 2 key alt+return\nat 3 key space\n"
                "at 4 key f1\nat 5 key f2\nat 6 key alt+x\n",
    "actions.txt": "at 2 rclick 50 60\nat 3 close\nat 4 minimise\nat 5 restore\nat 6 resize 400 300\n"
                   "at 7 move -8 0x10\nat 8 lose-surfaces\nat 9 capture a.png\nat 10 rename a.mod b.mod\n",
    "prompts.txt": "dialog ok\ndialog cancel\ndialog choose software 800x600x32 fullscreen\n"
                   "dialog choose hardware 640x480x16 windowed\nmenu 40001\nmenu none\n",
    "faults.txt": "fail init-ddraw\nfail init-backbuffer 0x8876017C\nfail present-lost 0 5\n"
                  "fail no-resource:IDB_BITMAP1 0 0\nfail sound-startup -1 -3\n",
    "clock.txt": "clock 60000 16\r\nclock 0 0\r\nclock 4294967295 1000\r\n\tat 5 key escape # comment\r\n",
    "unordered.txt": "at 9 key escape\nat 1 capture x.png\nat 1 key return\nat 0 lose-surfaces\n",
    "broken.txt": "at x key escape\n",
    # the edges of what a screen and a clock can be, and what lies beyond them
    "edges.txt": "clock 0 1000\nat 1 move -32768 32767\nat 1 resize 32767 1\nat 1 rclick -32768 32767\n"
                 "at 2 rename Pelmora.dat .Pelmora.dat\nfail lock-busy 0 3\n",
    "beyond-screen.txt": "at 5 move 2147483647 2147483647\n",
    "beyond-clock.txt": "clock 60000 86400000\n",
    "rename-out.txt": "at 1 rename ../Pelmora.dat Pelmora.dat\n",
    "lock-forever.txt": "fail lock-busy 0 0\n",
    "nul-word.txt": "at 0 key return\0x\n",
    "long-word.txt": "at 0 key " + "k" * 200 + "\x7f\n",
    "marked.txt": "\ufeffat 1 key return\nat 2 key nothing\n",
    "busy-in-all.txt": "fail lock-busy 0 60000\nfail lock-busy 0 60000\n",
    "captures-repeated.txt": "at 1 capture c.png\n" * 20 + "at 2 capture c.png\n",
}


def scenario_seeds():
    for name, text in SCENARIOS.items():
        write("scenario", name, text.encode())


# ---- module: small tracker modules -------------------------------------------------------------------
def protracker(tag=b"M.K.", channels=4, patterns=1, sample_words=32, truncate=None):
    title = b"seed".ljust(20, b"\0")
    samples = b""
    for s in range(31):
        name = (b"tone" if s == 0 else b"").ljust(22, b"\0")
        words = sample_words if s == 0 else 0
        samples += name + struct.pack(">HBBHH", words, 0, 64, 0, words if s == 0 else 1)
    order = bytes([0] + [0] * 127) if patterns == 1 else bytes(list(range(patterns)) + [0] * (128 - patterns))
    head = title + samples + bytes([patterns, 127]) + order + tag
    notes = b""
    for row in range(64):
        for ch in range(channels):
            if row % 8 == 0 and ch == 0:
                period = 428 - row  # a rising line, sample 1
                notes += struct.pack(">BBBB", (period >> 8) & 0x0F, period & 0xFF, 0x10, 0x00)
            elif row == 32 and ch == 1:
                notes += struct.pack(">BBBB", 0x01, 0xAC, 0x10, 0x0C)  # volume effect
            else:
                notes += b"\0\0\0\0"
    sample = bytes((i * 16) & 0xFF for i in range(sample_words * 2))
    data = head + notes * patterns + sample
    return data if truncate is None else data[:truncate]


def module_seeds():
    write("module", "mk-4ch.mod", protracker())
    write("module", "flt4-2pat.mod", protracker(tag=b"FLT4", patterns=2))
    write("module", "6chn.mod", protracker(tag=b"6CHN", channels=6))
    write("module", "truncated.mod", protracker(truncate=1500))
    write("module", "header-only.mod", protracker(truncate=1084))
    write("module", "text.mod", b"this is not music\n")
    write("module", "empty.mod", b"")
    # No packed module that declares gigabytes: under clang's AddressSanitizer its allocator takes the
    # place of the load budget's operator new, and the fuzzer would ask for them (the e2e tests hold one).


def main():
    text_seeds()
    bmp_seeds()
    scenario_seeds()
    module_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
