#!/usr/bin/env python3
# Draws copying.avi: a sheet flying from one folder to another, 16 frames at 12 a second, as an
# 8-bit run-length encoded AVI file.
import math
import struct

W, H, N, FPS = 272, 60, 16, 12
PALETTE = [(255, 255, 255), (80, 80, 80), (240, 200, 80), (150, 110, 20), (250, 220, 120), (255, 255, 255),
           (40, 90, 160)] + [(0, 0, 0)] * 249


def frame(f):
    img = [[0] * W for _ in range(H)]

    def rect(x0, y0, x1, y1, c, border=None):
        for y in range(max(0, y0), min(H, y1)):
            for x in range(max(0, x0), min(W, x1)):
                img[y][x] = c
        if border is not None:
            for x in range(max(0, x0), min(W, x1)):
                for y in (y0, y1 - 1):
                    if 0 <= y < H:
                        img[y][x] = border
            for y in range(max(0, y0), min(H, y1)):
                for x in (x0, x1 - 1):
                    if 0 <= x < W:
                        img[y][x] = border

    def folder(x):
        rect(x, 18, x + 20, 24, 2, 3)
        rect(x, 22, x + 50, 56, 2, 3)

    folder(12)
    folder(W - 62)
    t = f / (N - 1)
    sx = int(37 + (W - 37 - 37 - 24) * t)
    sy = int(24 - math.sin(t * math.pi) * 20)
    rect(sx, sy, sx + 24, sy + 30, 5, 1)
    for i in range(1, 4):
        rect(sx + 4, sy + i * 7, sx + 20, sy + i * 7 + 1, 1)
    return img


def rle8(img):
    out = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up
        row, x = img[y], 0
        while x < W:
            v, n = row[x], 1
            while x + n < W and row[x + n] == v and n < 255:
                n += 1
            out += bytes((n, v))
            x += n
        out += b'\0\0'  # end of line
    out += b'\0\1'  # end of picture
    return bytes(out)


def chunk(fcc, data):
    return fcc + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')


def lst(kind, body):
    return chunk(b'LIST', kind + body)


frames = [rle8(frame(f)) for f in range(N)]
big = max(len(x) for x in frames)
avih = struct.pack('<14I', 1000000 // FPS, big * FPS, 0, 0x10, N, 0, 1, big, W, H, 0, 0, 0, 0)
strh = b'vids' + b'RLE ' + struct.pack('<IHHIIIIIIiI4h', 0, 0, 0, 0, 1, FPS, 0, N, big, -1, 0, 0, 0, W, H)
bmi = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 8, 1, 0, 0, 0, 256, 0) + b''.join(
    bytes((b, g, r, 0)) for r, g, b in PALETTE)
hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', bmi)))
movi, idx, off = b'', b'', 4
for fr in frames:
    c = chunk(b'00dc', fr)
    idx += b'00dc' + struct.pack('<III', 0x10, off, len(fr))
    movi += c
    off += len(c)
body = b'AVI ' + hdrl + lst(b'movi', movi) + chunk(b'idx1', idx)
with open('copying.avi', 'wb') as out:
    out.write(b'RIFF' + struct.pack('<I', len(body)) + body)
