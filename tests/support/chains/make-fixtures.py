#!/usr/bin/python3
"""Writes the certificate paths that the openssl command cannot make, as DER files beside this script.

  uid-root.der, uid-leaf.der    a root with a subject unique identifier (whose last byte has unused bits),
                                and a leaf that carries both unique identifiers, issued by it
  dsa-root.der                  a DSA root (dsa-with-SHA256)
  dsa-ca.der                    a DSA CA issued by it whose key omits its parameters: they are the root's
  dsa-leaf.der                  a leaf signed by that CA's key
  dsa-foreign-ca.der            as dsa-ca.der, for a key of another group, so the root's parameters are wrong
  dsa-foreign-leaf.der          a leaf signed by that key

Run it again to renew them; the tests read the files as they stand. Valid from 2020 for a century.
"""
import datetime
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, padding, rsa
from cryptography.x509.oid import NameOID

HERE = os.path.dirname(os.path.abspath(__file__))
START = datetime.datetime(2020, 1, 1)
END = datetime.datetime(2120, 1, 1)


def der_length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + der_length(len(content)) + content


def elements(encoded):
    """The elements of a DER sequence, each with its tag and length."""
    assert encoded[0] == 0x30
    length, at = encoded[1], 2
    if length & 0x80:
        count = length & 0x7F
        length, at = int.from_bytes(encoded[2:2 + count], "big"), 2 + count
    content, out = encoded[at:at + length], []
    while content:
        size, head = content[1], 2
        if size & 0x80:
            count = size & 0x7F
            size, head = int.from_bytes(content[2:2 + count], "big"), 2 + count
        out.append(content[:head + size])
        content = content[head + size:]
    return out


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def builder(subject, issuer, key, serial, ca):
    b = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
         .public_key(key.public_key()).serial_number(serial)
         .not_valid_before(START).not_valid_after(END))
    if ca:
        b = b.add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
    return b


def sign(tbs, key):
    if isinstance(key, rsa.RSAPrivateKey):
        return key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    if isinstance(key, dsa.DSAPrivateKey):
        return key.sign(tbs, hashes.SHA256())
    return key.sign(tbs, ec.ECDSA(hashes.SHA256()))


def resigned(cert, signer, change):
    """The certificate with its to-be-signed part changed by `change` (a list of its elements) and signed
    again by `signer` with the certificate's own signature algorithm."""
    outer = elements(cert.public_bytes(serialization.Encoding.DER))
    parts = elements(outer[0])
    tbs = tlv(0x30, b"".join(change(parts)))
    return tlv(0x30, tbs + outer[1] + tlv(0x03, b"\x00" + sign(tbs, signer)))


def with_unique_ids(issuer_id, subject_id):
    """Identifiers as (unused bits, bytes)."""
    def change(parts):
        at = 7  # version, serial, algorithm, issuer, validity, subject, key: the identifiers follow the key
        ids = []
        if issuer_id is not None:
            ids.append(tlv(0x81, bytes([issuer_id[0]]) + issuer_id[1]))
        if subject_id is not None:
            ids.append(tlv(0x82, bytes([subject_id[0]]) + subject_id[1]))
        return parts[:at] + ids + parts[at:]
    return change


def without_key_parameters(parts):
    key = elements(parts[6])
    algorithm = elements(key[0])
    parts[6] = tlv(0x30, tlv(0x30, algorithm[0]) + key[1])
    return parts


def write(file, data):
    with open(os.path.join(HERE, file), "wb") as f:
        f.write(data)


def unique_ids():
    root_key = rsa.generate_private_key(65537, 2048)
    leaf_key = ec.generate_private_key(ec.SECP256R1())
    # The root's identifier is 141 bits long: its last byte has three bits unused.
    root_id, leaf_id = (3, b"Kz root identifier"[:-1] + b"\x70"), (0, bytes(range(1, 17)))
    root = builder("Kz Identified Root", "Kz Identified Root", root_key, 0x11, True).sign(
        root_key, hashes.SHA256())
    write("uid-root.der", resigned(root, root_key, with_unique_ids(None, root_id)))
    leaf = builder("Kz Identified Leaf", "Kz Identified Root", leaf_key, 0x12, False).sign(
        root_key, hashes.SHA256())
    write("uid-leaf.der", resigned(leaf, root_key, with_unique_ids(root_id, leaf_id)))


def dsa_paths():
    group = dsa.generate_parameters(2048)
    root_key = group.generate_private_key()
    root = builder("Kz DSA Root", "Kz DSA Root", root_key, 0x21, True).sign(root_key, hashes.SHA256())
    write("dsa-root.der", root.public_bytes(serialization.Encoding.DER))
    for prefix, ca_name, ca_key, serial in (
            ("dsa", "Kz DSA CA", group.generate_private_key(), 0x22),
            ("dsa-foreign", "Kz Foreign DSA CA", dsa.generate_private_key(2048), 0x24)):
        ca = builder(ca_name, "Kz DSA Root", ca_key, serial, True).sign(root_key, hashes.SHA256())
        write(prefix + "-ca.der", resigned(ca, root_key, without_key_parameters))
        leaf_key = ec.generate_private_key(ec.SECP256R1())
        leaf = builder("Kz DSA Leaf", ca_name, leaf_key, serial + 1, False).sign(ca_key, hashes.SHA256())
        write(prefix + "-leaf.der", leaf.public_bytes(serialization.Encoding.DER))


if __name__ == "__main__":
    unique_ids()
    dsa_paths()
