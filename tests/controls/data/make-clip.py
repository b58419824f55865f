#!/usr/bin/env python3
# Writes clip.avi, the animation tests' clip: 40 x 30 pixels, 4 uncompressed frames at 10 a second,
# a square of red, green, blue, then yellow moving right on white. broken.avi is its first 400
# bytes.
import struct

W, H, N, FPS = 40, 30, 4, 10
COLOURS = [(0, 0, 255), (0, 255, 0), (255, 0, 0), (0, 255, 255)]  # blue, green, red bytes


def chunk(fcc, data):
    return fcc + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')


def lst(kind, body):
    return chunk(b'LIST', kind + body)


stride = (W * 3 + 3) // 4 * 4
frames = []
for f in range(N):
    rows = []
    for y in range(H):  # bottom-up
        top = H - 1 - y
        row = bytearray()
        for x in range(W):
            inside = 5 + f * 8 <= x < 15 + f * 8 and 10 <= top < 20
            row += bytes(COLOURS[f]) if inside else bytes((255, 255, 255))
        rows.append(bytes(row + b'\0' * (stride - W * 3)))
    frames.append(b''.join(rows))
size = stride * H
avih = struct.pack('<14I', 1000000 // FPS, size * FPS, 0, 0x10, N, 0, 1, size, W, H, 0, 0, 0, 0)
strh = b'vids' + b'DIB ' + struct.pack('<IHHIIIIIIiI4h', 0, 0, 0, 0, 1, FPS, 0, N, size, -1, 0, 0, 0, W, H)
strf = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, size, 0, 0, 0, 0)
hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))
movi, idx, off = b'', b'', 4
for fr in frames:
    c = chunk(b'00db', fr)
    idx += b'00db' + struct.pack('<III', 0x10, off, len(fr))
    movi += c
    off += len(c)
body = b'AVI ' + hdrl + lst(b'movi', movi) + chunk(b'idx1', idx)
data = b'RIFF' + struct.pack('<I', len(body)) + body
with open('clip.avi', 'wb') as out:
    out.write(data)
with open('broken.avi', 'wb') as out:
    out.write(data[:400])
