"""The section order of wexec from valgrind runs of launches (wexec-layout.sh).

usage: wexec_layout.py WEXEC DIR; DIR holds callgrind.* and lackey.* files.
Prints gold's --section-ordering-file: the code of the functions callgrind
saw run in wexec, in the order first seen, then the data lackey saw touched
after start-up. With -ffunction-sections and -fdata-sections each function
and object has a section of its own, named after its symbol; the kind of
section (.text, .text.unlikely, .bss, ...) is not known from the symbol, so
every kind it may be is listed, and the linker ignores those not there.
"""
import bisect
import glob
import os
import re
import subprocess
import sys

# Where valgrind maps a position-independent main program on amd64.
VALGRIND_PIE_BASE = 0x108000

TEXT_KINDS = (".text.", ".text.startup.", ".text.unlikely.")
DATA_KINDS = (".bss.", ".data.", ".data.rel.", ".data.rel.local.", ".data.rel.ro.",
              ".data.rel.ro.local.", ".tbss.", ".tdata.")


def executed_functions(wexec, files):
    """Mangled names of the functions run in wexec, in the order first seen."""
    target = os.path.realpath(wexec)
    names, seen = [], set()
    line_pattern = re.compile(r"^(ob|fn|cob|cfn)=\((\d+)\)(?: (.*))?$")
    for path in files:
        objects, functions, current = {}, {}, None
        with open(path, errors="replace") as f:
            for line in f:
                m = line_pattern.match(line.rstrip("\n"))
                if not m:
                    continue
                kind, number, name = m.groups()
                table = objects if kind in ("ob", "cob") else functions
                if name is not None:
                    table[number] = name
                if kind == "ob":
                    current = objects[number]
                elif kind == "fn" and current and os.path.realpath(current) == target:
                    # A recursive call is named NAME'2.
                    name = re.sub(r"'\d+$", "", functions[number])
                    if name not in seen and not name.startswith(("0x", "(")):
                        seen.add(name)
                        names.append(name)
    return names


def symbols(wexec, kinds):
    """(address, size, name) of wexec's defined symbols of the nm kinds given."""
    out = subprocess.run(["nm", "-S", "--defined-only", wexec], capture_output=True,
                         text=True, check=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in kinds:
            table.append((int(parts[0], 16), int(parts[1], 16), parts[3]))
    return sorted(table)


def writable_start(wexec):
    """The address of wexec's writable load segment."""
    out = subprocess.run(["readelf", "-lW", wexec], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == "LOAD" and any("W" in flag for flag in parts[6:-1]):
            return int(parts[2], 16)
    sys.exit("wexec_layout: %s has no writable segment" % wexec)


def touched_data(wexec, files):
    """Data objects of wexec touched after its entry, in the order first seen.
    The dynamic loader's relocations touch what they touch whatever the order."""
    entry = next(a for a, _, n in symbols(wexec, "Tt") if n == "_start") + VALGRIND_PIE_BASE
    start_line = "I  %08x," % entry
    # Thread-local objects have offsets, not addresses: only what lies in
    # the writable segment counts.
    writable = writable_start(wexec)
    data = [d for d in symbols(wexec, "bBdD") if d[0] >= writable]
    starts = [a for a, _, _ in data]
    names, seen = [], set()
    for path in files:
        started = False
        with open(path, errors="replace") as f:
            for line in f:
                if not started:
                    started = line.startswith(start_line)
                    continue
                if line[:2] not in (" L", " S", " M"):
                    continue
                address = int(line[3:].split(",", 1)[0], 16) - VALGRIND_PIE_BASE
                i = bisect.bisect_right(starts, address) - 1
                if i >= 0 and address < data[i][0] + max(data[i][1], 1):
                    name = data[i][2]
                    if name not in seen:
                        seen.add(name)
                        names.append(name)
        if not started:
            sys.exit("wexec_layout: %s never reached wexec's entry at %#x" % (path, entry))
    return names


def main():
    wexec, directory = sys.argv[1], sys.argv[2]
    functions = executed_functions(wexec, sorted(glob.glob(directory + "/callgrind.*")))
    objects = touched_data(wexec, sorted(glob.glob(directory + "/lackey.*")))
    sections, seen = [], set()

    def add(name):
        if name not in seen:
            seen.add(name)
            sections.append(name)

    # Functions folded into one keep one section, named after any of them.
    at_address, address_of = {}, {}
    for address, _, name in symbols(wexec, "TtWw"):
        at_address.setdefault(address, []).append(name)
        address_of[name] = address
    for name in functions:
        if name.endswith(".cold"):
            add(".text.unlikely." + name[: -len(".cold")])
            continue
        # A complete constructor or destructor is often the base one's alias.
        forms = [name] + [name.replace(a, b, 1) for a, b in (("C1E", "C2E"), ("D1E", "D2E"))
                          if a in name]
        forms += [n for n in at_address.get(address_of.get(name), []) if n not in forms]
        for form in forms:
            for kind in TEXT_KINDS:
                add(kind + form)
    # Large objects go last, so that the small ones share as few pages as they can.
    sizes = {n: s for _, s, n in symbols(wexec, "bBdD")}
    for name in sorted(objects, key=lambda n: sizes.get(n, 0) >= 4096):
        for kind in DATA_KINDS:
            add(kind + name)
    print("\n".join(sections))


if __name__ == "__main__":
    main()
