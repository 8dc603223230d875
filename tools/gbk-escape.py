#!/usr/bin/env python3
"""Prints a C string literal holding the code-page-936 bytes of its argument.

Non-ASCII bytes become hex escapes; a literal is split where an escape would
otherwise swallow a following hexadecimal digit."""
import sys

def escape(text: str) -> str:
    out, prev_escape = [], False
    for b in text.encode("gbk"):
        c = chr(b)
        if b >= 0x80:
            out.append("\\x%02x" % b)
            prev_escape = True
            continue
        if prev_escape and c in "0123456789abcdefABCDEF":
            out.append('" "')
        if c in '"\\':
            out.append("\\" + c)
        else:
            out.append(c)
        prev_escape = False
    return '"' + "".join(out) + '"'

if __name__ == "__main__":
    for arg in sys.argv[1:]:
        print(escape(arg))
