#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora and the dictionary of the fuzz targets.

Usage: make_seeds.py [FUZZ_LOG_SEEDS]

Run from anywhere; rewrites fuzz/corpus/ and fuzz/dict/ beside this script.
The install logs and the dictionary come from the built fuzz_log_seeds
(default: build/tests/fuzz/fuzz_log_seeds), which makes them from the log
format module; `ctest -R FuzzCorpus.log_seeds` checks that they still match.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def u32(text):
    return text.encode("utf-32-le")


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        HERE, os.pardir, "build", "tests", "fuzz", "fuzz_log_seeds")
    corpus = os.path.join(HERE, "corpus")
    shutil.rmtree(corpus, ignore_errors=True)
    for target in ("normalize_path", "format_wide", "native_text"):
        os.makedirs(os.path.join(corpus, target))
    subprocess.run([tool, "write", os.path.join(corpus, "logger_load"),
                    os.path.join(HERE, "dict", "install_log.dict")], check=True)
    paths = ["/opt//app/./bin/../lib/", "  ~/docs\t", "~guest/x", "../x", "/a/b//", "/../..",
             "rel/./../x", "/é/ж/", "~"]
    for i, p in enumerate(paths):
        with open(os.path.join(corpus, "normalize_path", f"path{i}"), "wb") as f:
            f.write(p.encode("utf-16-le"))
    formats = [b"%d %u %x %X", b"%s and %ls", b"%c%lc%%", b"100%", b"%5d", b"%ld", b"%-s"]
    for i, fmt in enumerate(formats):
        with open(os.path.join(corpus, "format_wide", f"fmt{i}"), "wb") as f:
            f.write(bytes([0x0A]) + fmt + b"\x00text")
    natives = [b"\x01caf\xc3\xa9", b"\x01\xff\xfe", b"\x00plain", b"\x01" + "жук".encode(),
               b"\x00" + u32("é€")]
    for i, n in enumerate(natives):
        with open(os.path.join(corpus, "native_text", f"text{i}"), "wb") as f:
            f.write(n)


if __name__ == "__main__":
    main()
