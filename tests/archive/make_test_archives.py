"""Writes the archives the archiver tests need that the usual tools will not
make: zip entries whose names are raw GBK bytes without the UTF-8 flag, and
hostile zip and tar archives whose entries try to leave the output folder.

    make_test_archives.py gbk-zip OUT
    make_test_archives.py hostile-zip OUT OUTSIDE
    make_test_archives.py hostile-tar OUT OUTSIDE
    make_test_archives.py link-tar FORM OUT
    make_test_archives.py duplicate-zip OUT
    make_test_archives.py odd-zip OUT
    make_test_archives.py damage-zip KIND IN OUT
    make_test_archives.py zeros-zip OUT MIB
    make_test_archives.py long-deflate64-zip OUT

OUTSIDE is an absolute folder outside the output folder that entries aim at.
damage-zip copies a zip made by a real tool with a few bytes changed, as
KIND says (see DAMAGES); the entry it damages is named "readme.txt".
"""
import io
import struct
import sys
import tarfile
import zipfile
import zlib


class RawName(zipfile.ZipInfo):
    """A zip entry whose name is written as the given bytes, flagged UTF-8 or not."""

    def __init__(self, raw, utf8=False, mode=0o644, directory=False, kind=0o100000):
        super().__init__(raw.decode('latin-1'), date_time=(2001, 2, 3, 4, 5, 6))
        self.raw = raw
        self.utf8 = utf8
        self.create_system = 3  # made on Unix: the high half of the attributes is the mode
        self.external_attr = ((0o040000 if directory else kind) | mode) << 16
        if directory:
            self.external_attr |= 0x10

    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits | (0x800 if self.utf8 else 0)


def gbk_zip(out):
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(RawName('中文目录/'.encode('gbk'), directory=True, mode=0o755), b'')
        z.writestr(RawName('中文目录/说明文件.txt'.encode('gbk')), '说明'.encode('utf-8') * 1000,
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(RawName('游戏.sh'.encode('gbk'), mode=0o755), b'#!/bin/sh\necho run\n',
                   compress_type=zipfile.ZIP_STORED)
        z.writestr(RawName('标记为UTF-8.txt'.encode('utf-8'), utf8=True), b'flagged',
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(RawName(b'plain/ascii.bin'), bytes(range(256)) * 64, compress_type=zipfile.ZIP_DEFLATED)


def hostile_zip(out, outside):
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(RawName(b'ok.txt'), b'fine')
        z.writestr(RawName(b'../zip-escaped.txt'), b'escaped')
        z.writestr(RawName(b'..\\zip-backslash.txt'), b'escaped')
        z.writestr(RawName(b'deep/../../zip-deep.txt'), b'escaped')
        z.writestr(RawName((outside + '/zip-absolute.txt').encode()), b'escaped')
        z.writestr(RawName(b'C:/zip-drive.txt'), b'escaped')
        # A zero byte ends a name where the system reads it: "..", then a step.
        z.writestr(RawName(b'..\x00hidden/zip-zero.txt'), b'escaped')
        z.writestr(RawName(b'inside/ok2.txt'), b'fine too')


def duplicate_zip(out):
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(RawName(b'same.txt'), b'first' * 100000, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(RawName(b'other.txt'), b'other')
        z.writestr(RawName(b'same.txt'), b'second', compress_type=zipfile.ZIP_DEFLATED)


def odd_zip(out):
    """Entries whose data a careless reader drops: one with the type bits of
    a pipe, one named after the output folder itself."""
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(RawName(b'pipe.txt', kind=0o010000), b'piped data')
        z.writestr(RawName(b'.'), b'data without a place')
        z.writestr(RawName(b'ok.txt'), b'fine')


def add(tar, name, data=None, link=None, kind=tarfile.REGTYPE):
    info = tarfile.TarInfo(name)
    info.mtime = 981173106
    if link is not None:
        info.type = kind
        info.linkname = link
        tar.addfile(info)
    else:
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))


def hostile_tar(out, outside):
    with tarfile.open(out, 'w:gz', format=tarfile.GNU_FORMAT) as tar:
        add(tar, 'safe/ok.txt', b'fine')
        add(tar, '../tar-escaped.txt', b'escaped')
        add(tar, outside + '/tar-absolute.txt', b'escaped')
        add(tar, 'safe/in', link='ok.txt', kind=tarfile.SYMTYPE)
        add(tar, 'safe/up', link='../safe/ok.txt', kind=tarfile.SYMTYPE)
        add(tar, 'safe/out', link='../../outside-link', kind=tarfile.SYMTYPE)
        add(tar, 'safe/abs', link=outside, kind=tarfile.SYMTYPE)
        add(tar, 'safe/climb', link='in/../../..', kind=tarfile.SYMTYPE)
        # A link to the folder itself, then an entry through it.
        add(tar, 'here', link='.', kind=tarfile.SYMTYPE)
        add(tar, 'here/through.txt', b'through a link')
        # A link out, then an entry written through it.
        add(tar, 'gate', link=outside, kind=tarfile.SYMTYPE)
        add(tar, 'gate/tar-gate.txt', b'escaped')
        add(tar, 'safe/hard', link='safe/ok.txt', kind=tarfile.LNKTYPE)
        add(tar, 'safe/hard-out', link='../tar-escaped.txt', kind=tarfile.LNKTYPE)


# Hard links to symbolic links, by form: (name, data or None, link target,
# kind). A hard link to a symbolic link is that link again at another place,
# where its target may lead elsewhere.
SYMLINK, HARDLINK = tarfile.SYMTYPE, tarfile.LNKTYPE
LINK_FORMS = {
    # From a/b/, "../.." is the output folder; from the folder itself, above it.
    'gnu-up-two': (tarfile.GNU_FORMAT, [('a/b/l', '../..', SYMLINK), ('h', 'a/b/l', HARDLINK)]),
    'pax-up-one': (tarfile.PAX_FORMAT, [('a/l', '..', SYMLINK), ('h', 'a/l', HARDLINK)]),
    # A hard link to a hard link (harmless where it is) to the symbolic link.
    'chain': (tarfile.GNU_FORMAT, [('a/b/l', '../..', SYMLINK), ('a/b/h1', 'a/b/l', HARDLINK),
                                   ('h2', 'a/b/h1', HARDLINK)]),
    # A symbolic link that is in the output folder before (not the archive's).
    'existing': (tarfile.PAX_FORMAT, [('h', 'a/l', HARDLINK)]),
    # Hard links to a symbolic link whose target stays inside from there too.
    'inside': (tarfile.PAX_FORMAT, [('a/x', 'x', None), ('a/l', 'x', SYMLINK), ('a/h', 'a/l', HARDLINK),
                                    ('b/h', 'a/l', HARDLINK)]),
}


def link_tar(form, out):
    tar_format, entries = LINK_FORMS[form]
    with tarfile.open(out, 'w', format=tar_format) as tar:
        for name, target, kind in entries:
            if kind is None:
                add(tar, name, target.encode())
            else:
                add(tar, name, link=target, kind=kind)


def zeros_zip(out, mib):
    """One entry of MIB mebibytes of zeros: long to inflate, quick to make."""
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open('zeros.bin', 'w') as entry:
            block = bytes(1 << 20)
            for _ in range(mib):
                entry.write(block)


class BitWriter:
    """Deflate's bits: values lowest bit first, Huffman codes highest first."""

    def __init__(self):
        self.bits = []

    def value(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, code, count):
        self.bits += [(code >> (count - 1 - i)) & 1 for i in range(count)]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(padded[i + b] << b for b in range(8)) for i in range(0, len(padded), 8))


def long_deflate64_zip(out):
    """One Deflate64 entry of a fixed-code block whose matches use length
    code 285 with its 16 extra bits (65,538 bytes, and 1,003), which 7-Zip's
    own encoder never writes."""
    bits = BitWriter()
    bits.value(1, 1)  # the last block
    bits.value(1, 2)  # fixed codes
    for literal, extra in ((ord('a'), 65535), (ord('b'), 1000)):
        bits.code(0x30 + literal, 8)
        bits.code(0xC0 + 285 - 280, 8)
        bits.value(extra, 16)
        bits.code(0, 5)  # distance 1
    bits.code(0, 7)  # the end of the block
    stream = bits.bytes()
    data = b'a' * 65539 + b'b' * 1004
    name = b'long.bin'
    crc = zlib.crc32(data)
    fields = struct.pack('<HHHHHIII', 21, 0, 9, 0, 0x21, crc, len(stream), len(data))
    local = b'PK\x03\x04' + fields + struct.pack('<HH', len(name), 0) + name
    central = (b'PK\x01\x02' + struct.pack('<H', 21) + fields + struct.pack('<HHHHHII', len(name), 0, 0, 0, 0, 0o100644 << 16, 0) +
               name)
    end = b'PK\x05\x06' + struct.pack('<HHHHIIH', 0, 0, 1, 1, len(central), len(local) + len(stream), 0)
    open(out, 'wb').write(local + stream + central + end)


def zip_layout(data):
    """The end record's place and the central directory's entries."""
    end = data.rfind(b'PK\x05\x06')
    count, size, offset = struct.unpack_from('<HII', data, end + 10)
    if data.rfind(b'PK\x06\x06') >= 0:  # zip64: the counts and offsets are in the zip64 end record
        zip64 = data.rfind(b'PK\x06\x06')
        count, size, offset = struct.unpack_from('<QQQ', data, zip64 + 32)
    entries = []
    at = offset
    for _ in range(count):
        name_length, extra_length, comment_length = struct.unpack_from('<HHH', data, at + 28)
        name = bytes(data[at + 46:at + 46 + name_length])
        local = struct.unpack_from('<I', data, at + 42)[0]
        local_name_length, local_extra_length = struct.unpack_from('<HH', data, local + 26)
        entries.append({'at': at, 'name': name, 'local': local,
                        'data': local + 30 + local_name_length + local_extra_length,
                        'compressed': struct.unpack_from('<I', data, at + 20)[0]})
        at += 46 + name_length + extra_length + comment_length
    return end, offset, size, entries


def damage_one_local_header(data, end, entries, target):
    for entry in entries:
        struct.pack_into('<I', data, entry['at'] + 42, entries[0]['local'])


def damage_into_data(data, end, entries, target):
    # Another entry's directory record points inside the target's data.
    other = next(entry for entry in entries if entry is not target)
    struct.pack_into('<I', data, other['at'] + 42, target['data'] + 2)


def damage_local_name(data, end, entries, target):
    data[target['local'] + 30] ^= 0x01


def damage_local_crc(data, end, entries, target):
    data[target['local'] + 14] ^= 0x01


def damage_local_size(data, end, entries, target):
    data[target['local'] + 22] ^= 0x01


def damage_local_method(data, end, entries, target):
    method = struct.unpack_from('<H', data, target['local'] + 8)[0]
    struct.pack_into('<H', data, target['local'] + 8, 0 if method else 8)


def damage_data(data, end, entries, target):
    data[target['data'] + target['compressed'] // 2] ^= 0x55


def damage_count_high(data, end, entries, target):
    struct.pack_into('<HH', data, end + 8, len(entries) + 1, len(entries) + 1)


def damage_count_low(data, end, entries, target):
    struct.pack_into('<HH', data, end + 8, len(entries) - 1, len(entries) - 1)


def damage_size_low(data, end, entries, target):
    size = struct.unpack_from('<I', data, end + 12)[0]
    struct.pack_into('<I', data, end + 12, size - 1)


def damage_zip64_count(data, end, entries, target):
    zip64 = data.rfind(b'PK\x06\x06')
    struct.pack_into('<QQ', data, zip64 + 24, 1 << 40, 1 << 40)


# The last directory record is cut out; the end record is left as it was.
def damage_cut_directory(data, end, entries, target):
    del data[entries[-1]['at']:end]


DAMAGES = {
    'one-local-header': damage_one_local_header,  # every directory record names the first local header
    'into-data': damage_into_data,
    'local-name': damage_local_name,  # one byte of the local name flipped
    'local-crc': damage_local_crc,
    'local-size': damage_local_size,
    'local-method': damage_local_method,
    'data': damage_data,
    'count-high': damage_count_high,
    'count-low': damage_count_low,
    'size-low': damage_size_low,
    'zip64-count': damage_zip64_count,
    'cut-directory': damage_cut_directory,
}


def damage_zip(kind, source, out):
    data = bytearray(open(source, 'rb').read())
    end, offset, size, entries = zip_layout(data)
    target = next(entry for entry in entries if entry['name'].endswith(b'readme.txt'))
    DAMAGES[kind](data, end, entries, target)
    open(out, 'wb').write(data)


if __name__ == '__main__':
    command, out = sys.argv[1], sys.argv[2]
    if command == 'gbk-zip':
        gbk_zip(out)
    elif command == 'hostile-zip':
        hostile_zip(out, sys.argv[3])
    elif command == 'duplicate-zip':
        duplicate_zip(out)
    elif command == 'odd-zip':
        odd_zip(out)
    elif command == 'long-deflate64-zip':
        long_deflate64_zip(out)
    elif command == 'zeros-zip':
        zeros_zip(out, int(sys.argv[3]))
    elif command == 'damage-zip':
        damage_zip(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == 'link-tar':
        link_tar(sys.argv[2], sys.argv[3])
    elif command == 'hostile-tar':
        hostile_tar(out, sys.argv[3])
    else:
        sys.exit('unknown command ' + command)
