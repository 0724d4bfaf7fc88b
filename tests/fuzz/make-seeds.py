#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpora: the hand-made seeds as they are, the test PKI's signed and
damaged companions as whole files, and the certificate tables cut out of them.

make-seeds.py CORPUS SEEDS COMPANIONS
"""
import pathlib
import shutil
import struct
import sys

corpus, seeds, companions = (pathlib.Path(a) for a in sys.argv[1:4])
shutil.rmtree(corpus, ignore_errors=True)

for kind in ("store", "manifest", "numbertext", "versionrecord"):
    shutil.copytree(seeds / ("number" if kind == "numbertext" else kind), corpus / kind)


def certificate_table(image):
    """The certificate table of a PE image, or None where the headers do not describe one."""
    try:
        header = struct.unpack_from("<I", image, 0x3C)[0]
        optional = header + 24
        magic = struct.unpack_from("<H", image, optional)[0]
        entry = optional + (112 if magic == 0x20B else 96) + 4 * 8
        offset, size = struct.unpack_from("<II", image, entry)
    except struct.error:
        return None
    table = image[offset:offset + size]
    return table if size and len(table) == size else None


(corpus / "authenticode").mkdir()
(corpus / "certificatetable").mkdir()
for folder in ("signed", "variants"):
    for path in sorted((companions / folder).iterdir()):
        image = path.read_bytes()
        name = f"{folder}-{path.name}"
        (corpus / "authenticode" / name).write_bytes(image)
        table = certificate_table(image)
        if table is not None:
            (corpus / "certificatetable" / name).write_bytes(table)
