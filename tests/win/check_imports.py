#!/usr/bin/env python3
"""Checks that a Windows program image imports only DLLs that every Windows has.

usage: check_imports.py IMAGE.exe
Prints the imported DLLs; exits 1 when one is outside the allowed set or the image is not a
program image.
"""
import struct
import sys

# DLLs present on every Windows since the 9x family and NT 4 (msvcrt included).
ALLOWED = {
    'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'ole32.dll', 'oleaut32.dll',
    'shell32.dll', 'comctl32.dll', 'winmm.dll', 'msvcrt.dll', 'msacm32.dll', 'comdlg32.dll',
    'version.dll', 'imm32.dll',
}


def imports(data):
    if data[:2] != b'MZ':
        raise ValueError('not a program image')
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        raise ValueError('no PE header')
    sections, = struct.unpack_from('<H', data, pe + 6)
    opt_size, = struct.unpack_from('<H', data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from('<H', data, opt)
    dirs = opt + (96 if magic == 0x10B else 112)
    import_rva, _ = struct.unpack_from('<II', data, dirs + 8)
    table = opt + opt_size
    secs = [struct.unpack_from('<IIII', data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for vsize, vaddr, rsize, rptr in secs:
            if vaddr <= rva < vaddr + max(vsize, rsize):
                return rva - vaddr + rptr
        raise ValueError(f'rva {rva:#x} outside the sections')

    names = []
    if import_rva == 0:
        return names
    at = offset(import_rva)
    while True:
        entry = struct.unpack_from('<IIIII', data, at)
        if entry == (0, 0, 0, 0, 0):
            break
        name_at = offset(entry[3])
        names.append(data[name_at:data.index(b'\0', name_at)].decode('ascii'))
        at += 20
    return names


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    names = imports(open(sys.argv[1], 'rb').read())
    bad = [n for n in names if n.lower() not in ALLOWED]
    print('imports:', ', '.join(names))
    if bad:
        print('not on every Windows:', ', '.join(bad), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
