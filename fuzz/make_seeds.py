#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora and the dictionary of the fuzz targets.

Run from anywhere; rewrites fuzz/corpus/ and fuzz/dict/ beside this script.
The logs are UTF-32LE as the uninstaller reads them: valid ones and one for
each kind of fault the reader must reject.
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
SIG = "Install Log File, v2.2\n"


def u32(text):
    return text.encode("utf-32-le")


def log(name="Product", aux="", hook="", reserved="", language="2", items=(), count=None):
    lines = [name, aux, hook, reserved, str(language),
             str(len(items) if count is None else count)]
    body = SIG + "\n".join(lines) + "\n" + "".join(f"{k} {p}\n" for k, p in items)
    return body


LOGS = {
    "valid_empty": log(),
    "valid_items": log(items=[("file", "/opt/p/a"), ("file", "/opt/p/b c"),
                              ("directory", "/opt/p/sub"), ("recursivedirectory", "/opt/p/r"),
                              ("directory", "/opt/p")]),
    "valid_hook": log(name="Café Pro", hook="lib/hook.so", language="1",
                      items=[("file", "bin/app"), ("directory", "bin")]),
    "valid_other_kinds": log(items=[("file", "/a"), ("registrykey", "HKLM\\x"),
                                    ("ntservice", "svc"), ("pathentry", "/p")]),
    "valid_duplicates": log(items=[("file", "/x"), ("file", "/x"), ("directory", "/x")]),
    "valid_language_words": log(language="3 Russian"),
    "valid_no_final_lf": (SIG + "P\n\n\n\n2\n0"),
    "valid_extra_lines": log(count=1, items=[("file", "/a"), ("file", "/b")]),
    "valid_long_path": log(items=[("file", "/" + "d" * 700)]),
    "corrupt_empty": "",
    "corrupt_signature": "Install Log File, v2.1\nP\n\n\n\n2\n0\n",
    "corrupt_header": SIG + "P\n\n",
    "corrupt_language": log(language="x"),
    "corrupt_count": log(count="many"),
    "corrupt_missing_item": log(count=2, items=[("file", "/a")]),
    "corrupt_keyword": log(items=[("File", "/a")]),
    "corrupt_no_space": SIG + "P\n\n\n\n2\n1\nfile\n",
    "corrupt_no_lf": SIG + "P\n\n\n\n2\n1\nfile /a",
    "corrupt_empty_path": log(items=[("file", "")]),
}

KEYWORDS = ["file", "directory", "recursivedirectory", "registrykey", "ntservice", "pathentry"]


def esc(data):
    return "".join(f"\\x{b:02x}" for b in data)


def main():
    corpus = os.path.join(HERE, "corpus")
    shutil.rmtree(corpus, ignore_errors=True)
    for target in ("logger_load", "normalize_path", "format_wide", "native_text"):
        os.makedirs(os.path.join(corpus, target))
    for name, text in LOGS.items():
        with open(os.path.join(corpus, "logger_load", name), "wb") as f:
            f.write(u32(text))
    # Three stray bytes after the signature.
    with open(os.path.join(corpus, "logger_load", "corrupt_stray_bytes"), "wb") as f:
        f.write(u32(SIG) + b"\x50\x00\x00")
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

    os.makedirs(os.path.join(HERE, "dict"), exist_ok=True)
    with open(os.path.join(HERE, "dict", "install_log.dict"), "w") as f:
        f.write("# Keywords and the signature of the install log, in UTF-32LE.\n")
        f.write(f'signature="{esc(u32(SIG))}"\n')
        for k in KEYWORDS:
            f.write(f'kw_{k}="{esc(u32(k + " "))}"\n')
        f.write(f'lf="{esc(u32(chr(10)))}"\n')
        f.write(f'space="{esc(u32(" "))}"\n')
        for n in ("0", "1", "2", "10", "-1", "2147483648"):
            f.write(f'num_{n.lstrip("-")}{"_neg" if n.startswith("-") else ""}="{esc(u32(n + chr(10)))}"\n')


if __name__ == "__main__":
    main()
