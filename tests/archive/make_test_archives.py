"""Writes the archives the archiver tests need that the usual tools will not
make: zip entries whose names are raw GBK bytes without the UTF-8 flag, and
hostile zip and tar archives whose entries try to leave the output folder.

    make_test_archives.py gbk-zip OUT
    make_test_archives.py hostile-zip OUT OUTSIDE
    make_test_archives.py hostile-tar OUT OUTSIDE
    make_test_archives.py duplicate-zip OUT

OUTSIDE is an absolute folder outside the output folder that entries aim at.
"""
import io
import sys
import tarfile
import zipfile


class RawName(zipfile.ZipInfo):
    """A zip entry whose name is written as the given bytes, flagged UTF-8 or not."""

    def __init__(self, raw, utf8=False, mode=0o644, directory=False):
        super().__init__(raw.decode('latin-1'), date_time=(2001, 2, 3, 4, 5, 6))
        self.raw = raw
        self.utf8 = utf8
        self.create_system = 3  # made on Unix: the high half of the attributes is the mode
        self.external_attr = ((0o040000 if directory else 0o100000) | mode) << 16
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
        z.writestr(RawName(b'inside/ok2.txt'), b'fine too')


def duplicate_zip(out):
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(RawName(b'same.txt'), b'first' * 100000, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(RawName(b'other.txt'), b'other')
        z.writestr(RawName(b'same.txt'), b'second', compress_type=zipfile.ZIP_DEFLATED)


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


if __name__ == '__main__':
    command, out = sys.argv[1], sys.argv[2]
    if command == 'gbk-zip':
        gbk_zip(out)
    elif command == 'hostile-zip':
        hostile_zip(out, sys.argv[3])
    elif command == 'duplicate-zip':
        duplicate_zip(out)
    elif command == 'hostile-tar':
        hostile_tar(out, sys.argv[3])
    else:
        sys.exit('unknown command ' + command)
