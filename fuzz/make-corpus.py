#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/: a handful of small
valid and near-valid inputs per reader. Deterministic; run it again after changing it and
commit the result. Uses only the standard library (PNG and JPEG are written by hand)."""

import math
import os
import shutil
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# --- PNG ---------------------------------------------------------------------------------

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, rows, colour_type, depth=8, extra=b""):
    """rows: one bytes object per row, already packed for the colour type and depth."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def gradient_rgb(width, height):
    return [bytes(v for x in range(width) for v in
                  ((x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1),
                   (x * 37 + y * 91) % 256))
            for y in range(height)]


def hald_rows(level):
    """Identity HaldCLUT of a level: level^3 square, entries in pixel order, red fastest."""
    side = level ** 3
    edge = level * level
    pixels = []
    for i in range(side * side):
        r, g, b = i % edge, (i // edge) % edge, i // (edge * edge)
        pixels.append(bytes(round(c * 255 / (edge - 1)) for c in (r, g, b)))
    return [b"".join(pixels[y * side:(y + 1) * side]) for y in range(side)]


# --- JPEG (baseline, 8x8 blocks, no subsampling) -----------------------------------------

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37,
          44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
QUANT = 8


def dct_block(samples):
    out = [0] * 64
    for v in range(8):
        for u in range(8):
            total = 0.0
            for y in range(8):
                for x in range(8):
                    total += ((samples[y * 8 + x] - 128) *
                              math.cos((2 * x + 1) * u * math.pi / 16) *
                              math.cos((2 * y + 1) * v * math.pi / 16))
            cu = math.sqrt(0.5) if u == 0 else 1.0
            cv = math.sqrt(0.5) if v == 0 else 1.0
            out[v * 8 + u] = int(round(total * cu * cv / 4 / QUANT))
    return out


def category(value):
    return 0 if value == 0 else abs(value).bit_length()


def magnitude_bits(value, size):
    return value if value >= 0 else value + (1 << size) - 1


def block_symbols(coefficients, previous_dc):
    """(table class, symbol, extra value, extra size) for one block."""
    zz = [coefficients[i] for i in ZIGZAG]
    diff = zz[0] - previous_dc
    size = category(diff)
    symbols = [(0, size, magnitude_bits(diff, size), size)]
    run = 0
    last = max([i for i in range(1, 64) if zz[i] != 0], default=0)
    for i in range(1, last + 1):
        if zz[i] == 0:
            run += 1
            continue
        while run > 15:
            symbols.append((1, 0xF0, 0, 0))
            run -= 16
        size = category(zz[i])
        symbols.append((1, (run << 4) | size, magnitude_bits(zz[i], size), size))
        run = 0
    if last < 63:
        symbols.append((1, 0x00, 0, 0))
    return symbols


def flat_table(symbols):
    """A canonical Huffman table giving every used symbol a code of one length, never all ones."""
    used = sorted(set(symbols))
    length = max(1, (len(used) + 1 - 1).bit_length())
    while (1 << length) - 1 < len(used):
        length += 1
    codes = {symbol: (index, length) for index, symbol in enumerate(used)}
    counts = [0] * 16
    counts[length - 1] = len(used)
    return codes, bytes(counts) + bytes(used)


def jpeg(width, height, planes):
    """planes: one list of rows of samples per component (1 for grey, 3 for YCbCr)."""
    blocks_x, blocks_y = width // 8, height // 8
    previous = [0] * len(planes)
    stream = []
    for by in range(blocks_y):
        for bx in range(blocks_x):
            for index, plane in enumerate(planes):
                samples = [plane[by * 8 + y][bx * 8 + x] for y in range(8) for x in range(8)]
                coefficients = dct_block(samples)
                stream.extend(block_symbols(coefficients, previous[index]))
                previous[index] = coefficients[0]
    dc_codes, dc_table = flat_table([s for c, s, _, _ in stream if c == 0])
    ac_codes, ac_table = flat_table([s for c, s, _, _ in stream if c == 1])

    bits = []
    for table_class, symbol, extra, size in stream:
        code, length = (dc_codes if table_class == 0 else ac_codes)[symbol]
        bits.extend((code >> (length - 1 - i)) & 1 for i in range(length))
        bits.extend((extra >> (size - 1 - i)) & 1 for i in range(size))
    bits.extend([1] * (-len(bits) % 8))
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        data.append(byte)
        if byte == 0xFF:
            data.append(0)

    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

    count = len(planes)
    frame = struct.pack(">BHHB", 8, height, width, count) + b"".join(
        bytes([i + 1, 0x11, 0]) for i in range(count))
    scan = bytes([count]) + b"".join(bytes([i + 1, 0x00]) for i in range(count)) + b"\x00\x3f\x00"
    return (b"\xff\xd8" + segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0") +
            segment(0xDB, b"\x00" + bytes([QUANT] * 64)) + segment(0xC0, frame) +
            segment(0xC4, b"\x00" + dc_table) + segment(0xC4, b"\x10" + ac_table) +
            segment(0xDA, scan) + bytes(data) + b"\xff\xd9")


def grey_plane(width, height):
    return [[(x * 16 + y * 8) % 256 for x in range(width)] for y in range(height)]


def ycbcr_planes(width, height):
    return [grey_plane(width, height),
            [[128 + (x - 8) * 4 for x in range(width)] for _ in range(height)],
            [[128 + (y - 4) * 8 for _ in range(width)] for y in range(height)]]


# --- the targets -------------------------------------------------------------------------

def sprite_documents():
    keyframe = ('{"animationId":1,"blendingMode":"screen","center":[0.8,0.4],"imageId":1,'
                '"opacity":0.7,"rotation":0.0,"scale":0.6,"timeInMS":%d,"visibility":%s}')
    animation = ",".join(keyframe % (t, "true" if t < 1200 else "false") for t in (500, 525, 1200))
    sprite = ('{"spriteId":1,"imageList":[{"imageId":1,"path":"textures/zorbel_01.png"}],'
              '"maxWidth":0.1,"maxHeight":0.1,"repeat":true,"animation":[%s]}' % animation)
    write("spritesjson", "valid.json",
          '{"version":"1.0","platform":"android-portrait","sprites":[%s]}' % sprite)
    write("spritesjson", "lenient.json",
          '{"sprites":[{"spriteId":"12abc","maxWidth":"0.25","repeat":2,"animation":[{'
          '"animationId":2.5,"blendingMode":"Screen","center":["0.5",1],"imageId":true,'
          '"opacity":1,"rotation":90,"scale":"1e3","timeInMS":-2.5,"visibility":"false"}]},'
          '{"spriteId":4294967295},{"repeat":1.0},7]}')
    write("spritesjson", "truncated.json", '{"version":"1.0","sprites":[{"spriteId":1,"anim')
    write("spritesjson", "array-root.json", "[]")
    write("spritesjson", "sprites-number.json", '{"sprites":3,"version":7,"platform":"x"}')


def seed_strings(target):
    seeds = {
        "valid": '{"s":1500,"g":-7}',
        "extremes": '{"s":-9223372036854775808,"g":-2147483648}',
        "glitch": '{"s":0,"g":4352}',
        "fraction": '{"s":1.5,"g":0}',
        "missing": '{"g":0}',
        "glitch-range": '{"s":1,"g":3000000000}',
        "array": "[1,2]",
        "spaced": ' { "g" : 12 , "s" : 600 , "x" : [ null , true ] } ',
    }
    for name, text in seeds.items():
        write(target, name + ".txt", text)


def lut_files():
    for edge in (2, 4, 8):
        write("lutfile", "identity-%d.bin" % edge, bytes(
            v for b in range(edge) for g in range(edge) for r in range(edge)
            for v in (r * 255 // (edge - 1), g * 255 // (edge - 1), b * 255 // (edge - 1), 255)))
    write("lutfile", "short.bin", b"\x01\x02\x03")
    write("lutfile", "not-a-cube.bin", bytes(range(33)))


def zipped_bitmaps():
    def header(width, height):
        return struct.pack("<HH", width, height)

    pixels = bytes((i * 37 + i // 4) % 256 for i in range(4 * 3 * 4))
    stream = zlib.compress(pixels, 9)
    write("zipreader", "exact.bin", header(4, 3) + stream)
    write("zipreader", "shorter.bin", header(4, 4) + stream)
    write("zipreader", "longer.bin", header(4, 2) + stream)
    write("zipreader", "bad-checksum.bin", header(4, 3) + stream[:-1] + bytes([stream[-1] ^ 1]))
    write("zipreader", "empty-image.bin", header(0, 3) + stream)
    # The top bit of the second byte asks for an image beyond 32-bit sizes.
    write("zipreader", "huge-image.bin", header(0x8004, 3) + stream)


def cube_files():
    def table(edge):
        return "".join("%.6f %.6f %.6f\n" % (r / (edge - 1), g / (edge - 1), b / (edge - 1))
                       for b in range(edge) for g in range(edge) for r in range(edge))

    write("cubereader", "identity.cube", 'TITLE "identity # 2"\nLUT_3D_SIZE 2\n' + table(2))
    write("cubereader", "domain.cube",
          "\ufeff# comment\r\nLUT_3D_SIZE 3\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 2 2 2\r\n\r\n" +
          table(3).replace("\n", "\r\n"))
    write("cubereader", "input-range.cube", "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE -0.5 1.5\n" +
          table(2) + "# end\n")
    write("cubereader", "one-d.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n")
    write("cubereader", "missing-entries.cube", "LUT_3D_SIZE 3\n" + table(2))
    write("cubereader", "bad-numbers.cube", "LUT_3D_SIZE 2\n0 0 +0\n1e999 nan 0x1\n")


def hald_images():
    write("haldreader", "level-2.png", png(8, 8, hald_rows(2), 2))
    grey = [bytes((x * 32 + y) % 256 for x in range(8)) for y in range(8)]
    write("haldreader", "level-2-grey.png", png(8, 8, grey, 0))
    write("haldreader", "not-square.png", png(8, 4, gradient_rgb(8, 4), 2))
    rows16 = [b"".join(struct.pack(">HHH", v * 257, 0, 65535 - v * 257) for v in row[::3])
              for row in hald_rows(2)]
    write("haldreader", "level-2-16bit.png", png(8, 8, rows16, 2, depth=16))


def photos(target, prefix=b""):
    write(target, "rgb.png", prefix + png(5, 3, gradient_rgb(5, 3), 2))
    palette = png_chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255]))
    transparency = png_chunk(b"tRNS", bytes([255, 128]))
    indexed = [bytes([0b00011011, 0b11100100]) for _ in range(4)]
    write(target, "palette-2bit.png", prefix + png(8, 4, indexed, 3, depth=2,
                                                   extra=palette + transparency))
    write(target, "grey-1bit.png", prefix + png(9, 2, [b"\xaa\x80", b"\x55\x00"], 0, depth=1))
    rgba16 = [b"".join(struct.pack(">HHHH", x * 4000, y * 9000, 300, 65535) for x in range(4))
              for y in range(4)]
    write(target, "rgba-16bit.png", prefix + png(4, 4, rgba16, 6, depth=16))
    write(target, "grey.jpg", prefix + jpeg(16, 8, [grey_plane(16, 8)]))
    write(target, "colour.jpg", prefix + jpeg(16, 8, ycbcr_planes(16, 8)))


def frame_inputs():
    # Header: extension index, layout | 4 (--format given) | 8 (--size given), width, height,
    # stride, scanline; the extensions are .yuv .raw .nv21 .nv12 .yv12 .png .jpg .NV12 and none.
    def frame(stride, scanline):
        return bytes((i * 13) % 256 for i in range(stride * scanline * 3 // 2))

    write("frameinput", "nv21.bin", bytes([2, 8, 4, 4, 0, 0]) + frame(4, 4))
    write("frameinput", "nv12-padded.bin", bytes([3, 8 | 4 | 1, 4, 4, 6, 6]) + frame(6, 6))
    write("frameinput", "yv12.bin", bytes([4, 8, 4, 4, 0, 0]) + frame(4, 4))
    write("frameinput", "raw-no-size.bin", bytes([0, 0, 4, 4, 0, 0]) + frame(4, 4))
    write("frameinput", "unnamed-raw.bin", bytes([8, 8 | 4 | 2, 8, 4, 8, 4]) + frame(8, 4))
    write("frameinput", "photo.bin", bytes([5, 0, 0, 0, 6, 0]) +
          png(5, 3, gradient_rgb(5, 3), 2))
    write("frameinput", "photo-yv12.bin", bytes([6, 4 | 2, 0, 0, 0, 8]) +
          jpeg(16, 8, ycbcr_planes(16, 8)))
    write("frameinput", "text.bin", bytes([8, 0, 0, 0, 0, 0]) + b"not a frame\n")
    write("frameinput", "raw-frames.bin", bytes([2, 8, 4, 4, 0, 0]) + frame(4, 4) * 3)
    planar = bytes((x * 29 + 7) % 256 for x in range(8 * 4 + 2 * 4 * 2))
    write("frameinput", "y4m.bin", bytes([9, 0, 0, 0, 0, 0]) +
          b"YUV4MPEG2 W8 H4 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n" +
          (b"FRAME\n" + planar) * 2)
    write("frameinput", "y4m-padded-range.bin", bytes([8, 1 | 4 | 16 | 32, 0, 0, 10, 6]) +
          b"YUV4MPEG2 W8 H4 F30000:1001 I? A0:0 C420mpeg2 XYSCSS=420MPEG2\n" +
          b"FRAME Ixyz\n" + planar + b"FRAME\n" + planar[:5])
    write("frameinput", "y4m-interlaced.bin", bytes([9, 0, 0, 0, 0, 0]) +
          b"YUV4MPEG2 W8 H4 F25:1 It C444\nFRAME\n" + planar)


def command_lines():
    lines = {
        "photo": ["-i", "in.png", "-o", "out.png", "--filter", "warm.bin", "--intensity", "0.5",
                  "--orientation", "1", "--vignette", "-0.4,1,0.5,0,0,1"],
        "raw": ["--input=in.nv12", "--output=out.png", "--filter=x.bin", "--size", "64x48",
                "--stride", "72", "--scanline", "50", "--format", "nv12", "--two-buffers"],
        "effects": ["-i", "a.jpg", "-o", "%03d.png", "--filter", "f", "--sprites", "--bloom",
                    "--frames", "3", "--fps", "24", "--zorbel-seed", '{"s":1500,"g":7}',
                    "--glitch-seed", "4352", "--flags", "6", "--optimization", "1"],
        "help": ["--help", "--verbose"],
        "bad": ["-i", "--size", "63x", "--intensity", "1e999", "--unknown"],
    }
    for name, arguments in lines.items():
        write("filteroptions", name + ".args", "\0".join(arguments))


def main():
    if os.path.isdir(ROOT):
        shutil.rmtree(ROOT)
    sprite_documents()
    seed_strings("seedstring")
    seed_strings("zorbelseed")
    lut_files()
    zipped_bitmaps()
    cube_files()
    hald_images()
    photos("imagefile")
    frame_inputs()
    command_lines()
    return 0


if __name__ == "__main__":
    sys.exit(main())
