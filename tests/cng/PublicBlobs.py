# Converts between the system's public key blobs and PEM, and between raw and DER signatures, for the
# tests that cross signatures with the openssl command:
#   pem BLOB OUT | blob PEM OUT | der RAW OUT | WIDTH DER OUT (r and s of WIDTH bytes each)
import sys, struct
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec, dsa, utils
CURVES = {0x33534345: (ec.SECP384R1(), 48), 0x35534345: (ec.SECP521R1(), 66)}
MAGIC = {'secp384r1': 0x33534345, 'secp521r1': 0x35534345}
big = lambda b: int.from_bytes(b, 'big')
def pem_of_blob(blob):
    magic, cb = struct.unpack_from('<II', blob)
    if magic in CURVES:
        curve, n = CURVES[magic]
        key = ec.EllipticCurvePublicNumbers(big(blob[8:8 + n]), big(blob[8 + n:8 + 2 * n]), curve).public_key()
    elif magic == 0x32425044:
        _, cb, _, _, seed, group = struct.unpack_from('<6I', blob)
        at = 28 + seed
        q = blob[at:at + group]; at += group
        p, g, y = (blob[at + i * cb:at + (i + 1) * cb] for i in range(3))
        key = dsa.DSAPublicNumbers(big(y), dsa.DSAParameterNumbers(big(p), big(q), big(g))).public_key()
    else:
        raise SystemExit('unknown blob')
    return key.public_bytes(serialization.Encoding.PEM, serialization.PublicFormat.SubjectPublicKeyInfo)
def blob_of_pem(pem):
    key = serialization.load_pem_public_key(pem)
    if isinstance(key, ec.EllipticCurvePublicKey):
        n = (key.curve.key_size + 7) // 8
        nums = key.public_numbers()
        return struct.pack('<II', MAGIC[key.curve.name], n) + nums.x.to_bytes(n, 'big') + nums.y.to_bytes(n, 'big')
    nums = key.public_numbers(); par = nums.parameter_numbers
    cb, group = (par.p.bit_length() + 7) // 8, (par.q.bit_length() + 7) // 8
    head = struct.pack('<6I', 0x32425044, cb, 1 if group == 32 else 2, 1, group, group) + b'\xff' * 4
    return (head + b'\xff' * group + par.q.to_bytes(group, 'big') + par.p.to_bytes(cb, 'big') +
            par.g.to_bytes(cb, 'big') + nums.y.to_bytes(cb, 'big'))
command, source, target = sys.argv[1:4]
data = open(source, 'rb').read()
if command == 'pem':
    out = pem_of_blob(data)
elif command == 'blob':
    out = blob_of_pem(data)
elif command == 'der':
    half = len(data) // 2
    out = utils.encode_dss_signature(big(data[:half]), big(data[half:]))
else:
    r, s = utils.decode_dss_signature(data)
    width = int(command)
    out = r.to_bytes(width, 'big') + s.to_bytes(width, 'big')
open(target, 'wb').write(out)
