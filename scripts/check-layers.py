#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers, lowest first: util; logging and store; detection and policy;
engine; the exported interface. A file may include headers of its own
folder and of any lower layer; a layer that shares a rank with another
(logging and store, detection and policy) may not include it either, so
that each can be built and tested without the other.

The exported interface is the public headers' implementation: the files of
src/engine that carry the exported class, the C functions and the DLL's entry
point. Nothing includes them, and they may include all of src.

The public header include/OrvaAdBlock.h is the interface's vocabulary: the
host's event types, which the judging code receives and calls. It may be
included from detection and policy up, never from util, logging or store
(those build without the Windows API and without the interface). The C
header include/OrvaAdBlockC.h belongs to the C functions alone.

tools/ is a layer of its own above store, policy and detection: the rule
tool reads and explains rule files, so it may use every layer but the
engine, which would bring the monitoring threads into a command-line tool.
tools/orva-selftest is a host of the DLL: it reaches the library only
through the C header and the DLL it loads, so of the sources it may include
util alone (its owners of handles), never a layer that carries the library's
behaviour, which it checks rather than shares.
Tests and benchmarks reach into every layer on purpose and are not checked."""
import pathlib, re, sys

RANK = {"util": 0, "logging": 1, "store": 1, "detection": 2, "policy": 2, "engine": 3, "tools": 3, "interface": 4,
        "host": 4}
# The layers of src/ a host of the DLL may include.
HOST_MAY_INCLUDE = {"util"}
INTERFACE_FILES = {"src/engine/OrvaAdBlock.cpp", "src/engine/OrvaAdBlockC.cpp", "src/engine/DllMain.cpp"}
# A public header and the lowest layer that may include it.
PUBLIC_HEADERS = {"OrvaAdBlock.h": 2, "OrvaAdBlockC.h": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp", ".hpp", ".c")


def layer_of(relative: pathlib.PurePosixPath):
    """The layer a file of the tree belongs to, or None when unchecked."""
    parts = relative.parts
    if str(relative) in INTERFACE_FILES:
        return "interface"
    if len(parts) >= 3 and parts[0] == "src" and parts[1] in RANK:
        return parts[1]
    if len(parts) >= 3 and parts[0] == "tools" and parts[1] == "orva-selftest":
        return "host"
    if len(parts) >= 2 and parts[0] == "tools":
        return "tools"
    return None


def offence(layer: str, target: str):
    """Why including target from layer goes against the order, or None."""
    if target in PUBLIC_HEADERS:
        if RANK[layer] < PUBLIC_HEADERS[target]:
            return f"{layer} includes the public header {target}"
        return None
    top = target.split("/")[0]
    if layer == "host":
        if "/" in target and top in RANK and top not in HOST_MAY_INCLUDE:
            return f"a host of the DLL includes {target}"
        return None
    if "/" in target and top in RANK and top != layer and RANK[top] >= RANK[layer]:
        return f"{layer} includes {target}"
    return None


def main(root: pathlib.Path) -> int:
    bad = []
    for path in sorted(list((root / "src").rglob("*")) + list((root / "tools").rglob("*"))):
        if path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        layer = layer_of(relative)
        if layer is None:
            continue
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            why = m and offence(layer, m.group(1))
            if why:
                bad.append(f"{relative}:{n}: {why}")
    for b in bad:
        print(b)
    print(f"layers: {len(bad)} include(s) against the layer order" if bad else "layers: every include points down")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
