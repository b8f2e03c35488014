"""Writes small 7z archives whose headers claim far more than they hold: huge
counts of files, folders, pack streams, streams and the like, most of them
inside a compressed header that decodes to many megabytes of zeros (as a
hostile package would), plus one sound archive built the same way and
archives whose entries are odd rather than oversized.

    make_hostile_7z.py CASE OUT
    make_hostile_7z.py --list

Every case of CASES must be refused as damaged, quickly and without
taking memory in proportion to its claims; the cases of ODD say below what
they hold.
"""
import lzma
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lzma_symbols  # noqa: E402

MiB = 1 << 20


def number(value):
    """The 7z variable-length number."""
    for extra in range(9):
        if extra == 8:
            return b'\xff' + value.to_bytes(8, 'little')
        if value < 1 << (8 * extra + 7 - extra):
            high = value >> (8 * extra)
            first = (0xFF00 >> extra) & 0xFF | high
            return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, 'little')
    raise ValueError(value)


def signature_header(next_offset, next_header):
    start = struct.pack('<QQI', next_offset, len(next_header), zlib.crc32(next_header))
    return b'7z\xbc\xaf\x27\x1c\x00\x04' + struct.pack('<I', zlib.crc32(start)) + start


def archive(packed, header):
    return signature_header(len(packed), header) + packed + header


def lzma2(data):
    return lzma.compress(data, format=lzma.FORMAT_RAW,
                         filters=[{'id': lzma.FILTER_LZMA2, 'preset': 0, 'dict_size': MiB}])


LZMA2_1MIB = 16  # the property byte of a 1 MiB dictionary


def streams_info(pack_sizes, folder_unpack_size, crc=None, coder=b'\x21\x21\x01' + bytes([LZMA2_1MIB])):
    """Pack info and one folder of one coder (flags, id and properties in `coder`)."""
    info = b'\x06' + number(0) + number(len(pack_sizes)) + b'\x09'
    info += b''.join(number(size) for size in pack_sizes) + b'\x00'
    info += b'\x07\x0b' + number(1) + b'\x00' + number(1) + coder
    info += b'\x0c' + number(folder_unpack_size)
    if crc is not None:
        info += b'\x0a\x01' + struct.pack('<I', crc)
    return info + b'\x00\x00'


def encoded(header, declared_size=None):
    """An archive whose header is `header`, packed with LZMA2."""
    packed = lzma2(header)
    size = len(header) if declared_size is None else declared_size
    crc = zlib.crc32(header) if declared_size is None else None
    return archive(packed, b'\x17' + streams_info([len(packed)], size, crc))


def zeros(size):
    return bytes(size)


def bcj2_folder(main_dictionary, target_dictionary):
    """A folder as 7-Zip writes x86 code at its highest levels: BCJ2's four
    inputs, fed by LZMA2 (the main stream), LZMA (the call and the jump
    targets) and a pack stream of its own (the range coder's bits)."""
    lzma = b'\x23\x03\x01\x01' + number(5) + b'\x5d' + struct.pack('<I', target_dictionary)
    folder = number(4) + b'\x14\x03\x03\x01\x1b' + number(4) + number(1)
    folder += b'\x21\x21' + number(1) + bytes([main_dictionary]) + lzma + lzma
    folder += number(0) + number(1) + number(1) + number(2) + number(2) + number(3)  # bind pairs
    return folder + number(4) + number(5) + number(6) + number(3)  # the inputs that read pack streams


def bcj2_claims(output_sizes, pack_size=16):
    """One file in a BCJ2 folder whose outputs claim `output_sizes` (the
    filter's, then the main, call and jump streams') over pack streams of
    zeros."""
    header = b'\x01\x04\x06' + number(0) + number(4) + b'\x09' + number(pack_size) * 4 + b'\x00'
    header += b'\x07\x0b' + number(1) + b'\x00' + bcj2_folder(40, 0xFFFFFFFF)
    header += b'\x0c' + b''.join(number(size) for size in output_sizes) + b'\x00\x00'
    body = b'\x00' + 'game.exe'.encode('utf-16-le') + b'\x00\x00'
    header += b'\x05' + number(1) + b'\x11' + number(len(body)) + body + b'\x00\x00'
    return archive(zeros(4 * pack_size), header)


CASES = {
    # The package of the report: 2^30 files in a header of 128 MiB of zeros.
    'files-2^30': lambda: encoded(b'\x01\x05' + number(1 << 30) + zeros(128 * MiB)),
    # 2^26 files in a 1.3 KB package.
    'files-2^26': lambda: encoded(b'\x01\x05' + number(1 << 26) + zeros(8 * MiB)),
    # 2^26 folders in a 20 KB package.
    'folders-2^26': lambda: encoded(b'\x01\x04\x07\x0b' + number(1 << 26) + zeros(64 * MiB)),
    # 2^26 pack streams, sizes and all.
    'pack-streams-2^26': lambda: encoded(b'\x01\x04\x06\x00' + number(1 << 26) + b'\x09' + zeros(64 * MiB)),
    # A folder of 2^30 coders, and one whose coder claims 2^20 streams.
    'coders-2^30': lambda: encoded(b'\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0b\x01\x00' + number(1 << 30) +
                                   zeros(MiB)),
    'coder-streams-2^20': lambda: encoded(b'\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0b\x01\x00\x01\x13\x03\x01\x01' +
                                          number(1 << 20) + number(1 << 20) + zeros(MiB)),
    # 64 coders of 64 outputs each, and bind pairs that run out.
    'bind-pairs': lambda: encoded(b'\x01\x04\x06\x00\x01\x09\x01\x00\x07\x0b\x01\x00\x40' +
                                  (b'\x11\x21\x40\x40') * 64 + zeros(MiB)),
    # One folder claiming 2^40 streams, and one stream count per folder beyond the bytes.
    'substreams-2^40': lambda: encoded(b'\x01\x04' + streams_info([1], 1 << 40)[:-1] + b'\x08\x0d' +
                                       number(1 << 40) + b'\x09' + zeros(4 * MiB)),
    # 2^20 streams in one folder, with their sizes; checksums for all of
    # them ("all defined"), then too few bytes.
    'digests-2^20': lambda: encoded(b'\x01\x04' + streams_info([1], 1 << 26)[:-1] + b'\x08\x0d' + number(1 << 20) +
                                    b'\x09' + zeros((1 << 20) - 1) + b'\x0a\x01' + zeros(MiB)),
    # 2^26 files, all empty (the empty-stream bits all set) and named in too few bytes.
    'empty-stream-bits': lambda: encoded(b'\x01\x05' + number(1 << 26) + b'\x0e' + number(8 * MiB) +
                                         b'\xff' * (8 * MiB) + b'\x11' + number(4 * MiB) + zeros(4 * MiB) + b'\x00'),
    # Names for 2^24 files whose block claims 2^40 bytes.
    'names-2^40': lambda: encoded(b'\x01\x05' + number(1 << 24) + b'\x11' + number(1 << 40) + zeros(32 * MiB)),
    # Attributes and times "all defined" for 2^24 files that have no room for them.
    'attributes-2^24': lambda: encoded(b'\x01\x05' + number(1 << 24) + b'\x0e' + number(2 * MiB) +
                                       b'\xff' * (2 * MiB) + b'\x11' + number(32 * MiB + 1) + zeros(32 * MiB + 1) +
                                       b'\x15' + number(6) + b'\x01\x00' + zeros(4) + b'\x00'),
    'times-2^24': lambda: encoded(b'\x01\x05' + number(1 << 24) + b'\x0e' + number(2 * MiB) +
                                  b'\xff' * (2 * MiB) + b'\x11' + number(32 * MiB + 1) + zeros(32 * MiB + 1) +
                                  b'\x14' + number(10) + b'\x01\x00' + zeros(8) + b'\x00'),
    # A BCJ2 folder of 4 GiB dictionaries whose streams claim 2^50 bytes
    # (and streams that disagree with the filter's output), over 64 bytes of zeros.
    'bcj2-sizes-2^50': lambda: bcj2_claims([1 << 50, 1 << 50, 1 << 50, 1 << 50]),
    'bcj2-short-main': lambda: bcj2_claims([1 << 40, 5, 1 << 30, 1 << 30]),
    # A packed header of 60 bytes that declares 256 MiB.
    'header-size-claim': lambda: encoded(b'\x01\x00', declared_size=256 * MiB),
}


def sound(names=('hello.txt',), attributes=None):
    """Files of 11 bytes each, "hello world", in one folder; `attributes`
    (one 32-bit value for every file) when given."""
    data = b'hello world'
    packed = lzma2(data * len(names))
    header = b'\x01\x04' + streams_info([len(packed)], len(data) * len(names))[:-1]
    header += b'\x08\x0d' + number(len(names)) + b'\x09' + number(len(data)) * (len(names) - 1)
    header += b'\x0a\x01' + struct.pack('<I', zlib.crc32(data)) * len(names) + b'\x00\x00'
    body = b'\x00' + b''.join(name.encode('utf-16-le') + b'\x00\x00' for name in names)
    header += b'\x05' + number(len(names)) + b'\x11' + number(len(body)) + body
    if attributes is not None:
        values = b'\x01\x00' + b''.join(struct.pack('<I', value) for value in attributes)
        header += b'\x15' + number(len(values)) + values
    return archive(packed, header + b'\x00\x00')


ODD = {
    # One file, "hello.txt".
    'sound': lambda: sound(),
    # "hello.txt" holds data but carries the folder attribute.
    'folder-attribute-with-data': lambda: sound(attributes=[0x10]),
    # A file named after the output folder itself, then "hello.txt".
    'dot-name': lambda: sound(names=('.', 'hello.txt')),
}


def crafted_stream(case, x86):
    """One file, "game.bin", whose folder's LZMA2 stream is the crafted
    stream `case` of lzma_symbols, behind the x86 filter when `x86`. Its
    checksum is left out, so that only the decoder can tell the damage."""
    stream = lzma_symbols.zero_data(stream_size=256 << 10) if case == 'zero-data' else lzma_symbols.CASES[case]()
    size = lzma_symbols.unpacked_size(stream)
    lzma2_coder = b'\x21\x21\x01' + bytes([LZMA2_1MIB])
    folder = number(1) + lzma2_coder
    sizes = number(size)
    if x86:
        # The filter, then LZMA2 feeding it: one bind pair, one pack stream.
        folder = number(2) + b'\x04\x03\x03\x01\x03' + lzma2_coder + number(0) + number(1)
        sizes = number(size) * 2
    header = b'\x01\x04\x06' + number(0) + number(1) + b'\x09' + number(len(stream)) + b'\x00'
    header += b'\x07\x0b' + number(1) + b'\x00' + folder + b'\x0c' + sizes + b'\x00\x00'
    body = b'\x00' + 'game.bin'.encode('utf-16-le') + b'\x00\x00'
    header += b'\x05' + number(1) + b'\x11' + number(len(body)) + body + b'\x00\x00'
    return archive(stream, header)


# The LZMA coder of lzma_symbols' wide streams: lc 8, lp 4, pb 2, a 1 MiB
# dictionary.
WIDE_LZMA_CODER = b'\x23\x03\x01\x01' + number(5) + bytes([(2 * 5 + 4) * 9 + 8]) + struct.pack('<I', MiB)


def wide_stream(stream, size, x86, name='game.bin'):
    """One file whose folder is an LZMA coder of lc 8 and lp 4 over
    `stream`, claiming `size` bytes, behind the x86 filter when `x86`;
    without a checksum, so that only the decoder can tell damage."""
    folder, sizes = number(1) + WIDE_LZMA_CODER, number(size)
    if x86:
        folder = number(2) + b'\x04\x03\x03\x01\x03' + WIDE_LZMA_CODER + number(0) + number(1)
        sizes = number(size) * 2
    header = b'\x01\x04\x06' + number(0) + number(1) + b'\x09' + number(len(stream)) + b'\x00'
    header += b'\x07\x0b' + number(1) + b'\x00' + folder + b'\x0c' + sizes + b'\x00\x00'
    body = b'\x00' + name.encode('utf-16-le') + b'\x00\x00'
    header += b'\x05' + number(1) + b'\x11' + number(len(body)) + body + b'\x00\x00'
    return archive(stream, header)


def wide_header():
    """The sound archive whose header is packed with LZMA of lc 8 and lp 4
    (literals alone)."""
    plain = sound()
    header = plain[32 + struct.unpack_from('<Q', plain, 12)[0]:]
    packed_data = plain[32:32 + struct.unpack_from('<Q', plain, 12)[0]]
    encoder = lzma_symbols.Encoder(lc=8, lp=4)
    for byte in header:
        encoder.literal(byte)
    packed_header = encoder.finish()
    info = b'\x06' + number(len(packed_data)) + number(1) + b'\x09' + number(len(packed_header)) + b'\x00'
    info += b'\x07\x0b' + number(1) + b'\x00' + number(1) + WIDE_LZMA_CODER + b'\x0c' + number(len(header))
    info += b'\x0a\x01' + struct.pack('<I', zlib.crc32(header)) + b'\x00\x00'
    return archive(packed_data + packed_header, b'\x17' + info)


# Packages whose data a decoder must refuse, though their headers are sound:
# each crafted stream of lzma_symbols in a plain LZMA2 folder and behind the
# x86 filter, and each wide LZMA stream in a plain LZMA folder and behind it.
for crafted in lzma_symbols.CASES:
    CASES[f'lzma2-{crafted}'] = lambda crafted=crafted: crafted_stream(crafted, False)
    CASES[f'x86-{crafted}'] = lambda crafted=crafted: crafted_stream(crafted, True)
for crafted in lzma_symbols.WIDE_CASES:
    CASES[f'wide-lzma-{crafted}'] = lambda crafted=crafted: wide_stream(*lzma_symbols.WIDE_CASES[crafted](), False)
    CASES[f'wide-x86-{crafted}'] = lambda crafted=crafted: wide_stream(*lzma_symbols.WIDE_CASES[crafted](), True)
# Their sound stream, "text.txt" (lzma_symbols.text(4000)): without an end
# mark, with one, and behind the x86 filter; and a header packed so.
ODD['wide-lzma-sound'] = lambda: wide_stream(lzma_symbols.wide_sound(), 4000, False, 'text.txt')
ODD['wide-lzma-sound-end-mark'] = lambda: wide_stream(lzma_symbols.wide_sound(True), 4000, False, 'text.txt')
ODD['wide-x86-sound'] = lambda: wide_stream(lzma_symbols.wide_sound(), 4000, True, 'text.txt')
ODD['wide-header'] = wide_header


if __name__ == '__main__':
    lzma_symbols.command_line(CASES, ODD)
