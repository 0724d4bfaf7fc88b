#!/usr/bin/env python3
"""Makes a damaged copy of a signed PE file, for the checks that must refuse it.

    damage-pe.py MODE IN OUT

MODE is one of
  tamper              one byte in the middle of the first section's code changed after signing
  truncate-signature  the PKCS#7 signature cut to half its length; the certificate table and its
                      directory entry are shortened to match, so only the signature itself is broken
  truncate-header     the file cut in the middle of its optional header
  append              bytes appended after the certificate table, which no digest covers
  stuff               bytes added inside the certificate table after the signature, with the table's
                      lengths grown to match
"""
import struct
import sys


def headers(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    return pe, optional, optional + optional_size, sections, directories + 4 * 8


def tamper(data):
    _, _, section_table, sections, _ = headers(data)
    for index in range(sections):
        raw_size, raw_offset = struct.unpack_from("<II", data, section_table + 40 * index + 16)
        if raw_size:
            data[raw_offset + raw_size // 2] ^= 0xFF
            return data
    sys.exit("no section with content")


def truncate_signature(data):
    _, _, _, _, entry = headers(data)
    table, size = struct.unpack_from("<II", data, entry)
    if data[table + 8 : table + 10] != b"\x30\x82":
        sys.exit("the signature is not a DER SEQUENCE with a two-byte length")
    der_length = struct.unpack_from(">H", data, table + 10)[0] + 4
    signature = bytes(data[table + 8 : table + 8 + der_length // 2])
    padded = signature + b"\0" * (-(8 + len(signature)) % 8)
    new_size = 8 + len(padded)
    struct.pack_into("<II", data, entry, table, new_size)
    return data[:table] + struct.pack("<IHH", new_size, 0x0200, 0x0002) + padded


def truncate_header(data):
    _, optional, _, _, _ = headers(data)
    return data[: optional + 40]


PAYLOAD = b"unsigned payload that rides along with a signed file".ljust(64, b"!")


def append(data):
    return data + PAYLOAD


def stuff(data):
    _, _, _, _, entry = headers(data)
    table, size = struct.unpack_from("<II", data, entry)
    new_size = size + len(PAYLOAD)
    struct.pack_into("<II", data, entry, table, new_size)
    struct.pack_into("<I", data, table, new_size)
    return data + PAYLOAD


def main():
    modes = {"tamper": tamper, "truncate-signature": truncate_signature, "truncate-header": truncate_header,
             "append": append, "stuff": stuff}
    if len(sys.argv) != 4 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    with open(sys.argv[2], "rb") as source:
        data = bytearray(source.read())
    damaged = modes[sys.argv[1]](data)
    with open(sys.argv[3], "wb") as target:
        target.write(damaged)


if __name__ == "__main__":
    main()
