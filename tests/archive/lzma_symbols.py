"""An LZMA encoder that writes exactly the symbols it is given (literals,
matches and repeats, with their distances), so that tests can make the
streams no real encoder writes: a match that reaches before the data's
start, a range coder that ends with bits left over, chunks whose data are
zeros. Its model is the decoder's: the same probabilities, states and coding.

    lzma_symbols.py CASE OUT     writes the raw LZMA2 stream of CASE
    lzma_symbols.py --list

A case's stream decodes to its `size` bytes when it is sound; every case of
CASES is one that a decoder must refuse. WIDE_CASES are LZMA streams (no
LZMA2 chunks) whose literal coders take lc 8 and lp 4, which liblzma
refuses: each gives the stream and the size its coder claims.
"""
import sys

MODEL_BITS, MOVE_BITS, TOP = 11, 5, 1 << 24
STATES, POS_STATES_MAX, END_POS_MODEL, FULL_DISTANCES, ALIGN_BITS = 12, 16, 14, 128, 4
IS_MATCH = 0
IS_REP = IS_MATCH + STATES * POS_STATES_MAX
IS_REP_G0 = IS_REP + STATES
IS_REP_G1 = IS_REP_G0 + STATES
IS_REP_G2 = IS_REP_G1 + STATES
IS_REP0_LONG = IS_REP_G2 + STATES
POS_SLOT = IS_REP0_LONG + STATES * POS_STATES_MAX
SPEC_POS = POS_SLOT + (4 << 6)
ALIGN = SPEC_POS + FULL_DISTANCES - END_POS_MODEL
LENGTH_LOW, LENGTH_MIDDLE = 2, 2 + POS_STATES_MAX * 8
LENGTH_HIGH = LENGTH_MIDDLE + POS_STATES_MAX * 8
LENGTH_CODER = LENGTH_HIGH + 256
MATCH_LENGTH = ALIGN + (1 << ALIGN_BITS)
REP_LENGTH = MATCH_LENGTH + LENGTH_CODER
LITERAL = REP_LENGTH + LENGTH_CODER


class Encoder:
    def __init__(self, lc=3, lp=0, pb=2):
        self.lc, self.lp, self.pb = lc, lp, pb
        self.probabilities = [1 << (MODEL_BITS - 1)] * (LITERAL + (0x300 << (lc + lp)))
        self.low, self.range, self.cache, self.cache_size = 0, 0xFFFFFFFF, 0, 1
        self.out = bytearray()
        self.state, self.reps, self.data = 0, [0, 0, 0, 0], bytearray()

    # The range coder.
    def shift_low(self):
        if self.low < 0xFF000000 or self.low >= 1 << 32:
            carry, byte = self.low >> 32, self.cache
            while True:
                self.out.append((byte + carry) & 0xFF)
                byte = 0xFF
                self.cache_size -= 1
                if self.cache_size == 0:
                    break
            self.cache = (self.low >> 24) & 0xFF
        self.cache_size += 1
        self.low = (self.low << 8) & 0xFFFFFFFF

    def normalize(self):
        while self.range < TOP:
            self.range = (self.range << 8) & 0xFFFFFFFF
            self.shift_low()

    def bit(self, index, bit):
        p = self.probabilities[index]
        bound = (self.range >> MODEL_BITS) * p
        if bit:
            self.low += bound
            self.range -= bound
            self.probabilities[index] = p - (p >> MOVE_BITS)
        else:
            self.range = bound
            self.probabilities[index] = p + (((1 << MODEL_BITS) - p) >> MOVE_BITS)
        self.normalize()

    def direct(self, value, bits):
        for i in reversed(range(bits)):
            self.range >>= 1
            if (value >> i) & 1:
                self.low += self.range
            self.normalize()

    def tree(self, base, value, bits):
        m = 1
        for i in reversed(range(bits)):
            b = (value >> i) & 1
            self.bit(base + m, b)
            m = (m << 1) | b

    def reverse_tree(self, base, value, bits):
        m = 1
        for i in range(bits):
            b = (value >> i) & 1
            self.bit(base + m, b)
            m = (m << 1) | b

    def finish(self):
        for _ in range(5):
            self.shift_low()
        return bytes(self.out)

    # The symbols.
    def pos_state(self):
        return len(self.data) & ((1 << self.pb) - 1)

    def byte_at(self, distance):
        """The byte `distance` + 1 back, or 0 before the data's start."""
        return self.data[-distance - 1] if distance < len(self.data) else 0

    def literal(self, byte):
        self.bit(IS_MATCH + (self.state << 4) + self.pos_state(), 0)
        previous = self.data[-1] if self.data else 0
        context = ((len(self.data) & ((1 << self.lp) - 1)) << self.lc) + (previous >> (8 - self.lc))
        base = LITERAL + 0x300 * context
        symbol = 1
        if self.state < 7:
            for i in reversed(range(8)):
                b = (byte >> i) & 1
                self.bit(base + symbol, b)
                symbol = (symbol << 1) | b
        else:
            match, offset = self.byte_at(self.reps[0]), 0x100
            for i in reversed(range(8)):
                b = (byte >> i) & 1
                match <<= 1
                match_bit = match & offset
                self.bit(base + offset + match_bit + symbol, b)
                symbol = (symbol << 1) | b
                offset &= match_bit if b else ~match_bit
        self.data.append(byte)
        self.state = 0 if self.state < 4 else self.state - 3 if self.state < 10 else self.state - 6

    def length(self, base, length):
        length -= 2
        if length < 8:
            self.bit(base, 0)
            self.tree(base + LENGTH_LOW + self.pos_state() * 8, length, 3)
        elif length < 16:
            self.bit(base, 1)
            self.bit(base + 1, 0)
            self.tree(base + LENGTH_MIDDLE + self.pos_state() * 8, length - 8, 3)
        else:
            self.bit(base, 1)
            self.bit(base + 1, 1)
            self.tree(base + LENGTH_HIGH, length - 16, 8)

    def copy(self, length):
        for _ in range(length):
            self.data.append(self.byte_at(self.reps[0]))

    def match(self, distance, length):
        """A match `distance` + 1 bytes back (the decoder's rep0)."""
        self.bit(IS_MATCH + (self.state << 4) + self.pos_state(), 1)
        self.bit(IS_REP + self.state, 0)
        self.length(MATCH_LENGTH, length)
        slot = distance if distance < 4 else 2 * (distance.bit_length() - 1) + ((distance >> (distance.bit_length() - 2)) & 1)
        self.tree(POS_SLOT + (min(length - 2, 3) << 6), slot, 6)
        if slot >= 4:
            direct_bits = (slot >> 1) - 1
            base = (2 | (slot & 1)) << direct_bits
            if slot < END_POS_MODEL:
                self.reverse_tree(SPEC_POS + base - slot - 1, distance - base, direct_bits)
            else:
                self.direct((distance - base) >> ALIGN_BITS, direct_bits - ALIGN_BITS)
                self.reverse_tree(ALIGN, (distance - base) & 15, ALIGN_BITS)
        self.reps = [distance] + self.reps[:3]
        self.state = 7 if self.state < 7 else 10
        self.copy(length)

    def end_mark(self):
        """The end mark: a match whose distance is all ones."""
        self.bit(IS_MATCH + (self.state << 4) + self.pos_state(), 1)
        self.bit(IS_REP + self.state, 0)
        self.length(MATCH_LENGTH, 2)
        self.tree(POS_SLOT, 63, 6)
        self.direct((1 << 26) - 1, 26)
        self.reverse_tree(ALIGN, 15, ALIGN_BITS)

    def short_rep(self):
        """One byte from rep0."""
        self.bit(IS_MATCH + (self.state << 4) + self.pos_state(), 1)
        self.bit(IS_REP + self.state, 1)
        self.bit(IS_REP_G0 + self.state, 0)
        self.bit(IS_REP0_LONG + (self.state << 4) + self.pos_state(), 0)
        self.state = 9 if self.state < 7 else 11
        self.copy(1)


def chunk(encoder, packed=None, control=0xE0):
    """One LZMA2 chunk of the encoder's symbols (`packed` in place of its
    coded bytes when given): by default it resets the dictionary and sets
    the properties."""
    packed = encoder.finish() if packed is None else packed
    unpacked = len(encoder.data) - 1
    header = bytes([control | (unpacked >> 16), (unpacked >> 8) & 0xFF, unpacked & 0xFF,
                    (len(packed) - 1) >> 8, (len(packed) - 1) & 0xFF])
    if control >= 0xC0:
        header += bytes([(encoder.pb * 5 + encoder.lp) * 9 + encoder.lc])
    return header + packed


def text(size):
    words = [b'the ', b'game ', b'client ', b'package ', b'of ', b'files\n']
    out = bytearray()
    while len(out) < size:
        out += words[(len(out) * 7 + len(out) // 5) % len(words)]
    return bytes(out[:size])


def sound(encoder=None):
    """Text, its repeats coded as matches; the stream decodes to `text(4000)`."""
    encoder, data = encoder or Encoder(), text(4000)
    at = 0
    while at < len(data):
        found = data.rfind(data[at:at + 16], 0, at) if at >= 16 else -1
        if found >= 0 and at + 16 <= len(data):
            encoder.match(at - found - 1, 16)
            at += 16
        else:
            encoder.literal(data[at])
            at += 1
    assert bytes(encoder.data) == data
    return encoder


def match_before_start():
    """A literal, then a match from two bytes back: one byte before the start."""
    encoder = Encoder()
    for byte in b'ab':
        encoder.literal(byte)
    encoder.match(2, 4)
    encoder.literal(ord('c'))
    return chunk(encoder) + b'\x00'


def short_rep_first():
    """A repeat of one byte as the very first symbol: nothing to repeat."""
    encoder = Encoder()
    encoder.short_rep()
    for byte in b'after':
        encoder.literal(byte)
    return chunk(encoder) + b'\x00'


def code_left_over():
    """A sound chunk whose last byte is one higher: every symbol decodes
    alike, but the range coder ends with a value left over."""
    packed = bytearray(sound().finish())
    assert packed[-1] != 0xFF
    packed[-1] += 1
    encoder = sound()
    return chunk(encoder, bytes(packed)) + b'\x00'


def zero_data(zero_unpacked=2 << 20, stream_size=None):
    """A sound chunk, then one that claims `zero_unpacked` bytes whose 16
    bytes of data are zeros: decoded, zeros never run out of symbols, so
    only the input's end stops it. Stored chunks between them make the
    stream `stream_size` bytes long when given, so that the zeros end where
    the reader's buffer does."""
    first = chunk(sound())
    last = bytes([0xA0 | ((zero_unpacked - 1) >> 16), ((zero_unpacked - 1) >> 8) & 0xFF, (zero_unpacked - 1) & 0xFF,
                  0x00, 0x0F]) + bytes(16) + b'\x00'
    stored = b''
    if stream_size is not None:
        left = stream_size - len(first) - len(last)
        while left > 0:
            size = min(left - 3, 1 << 16)
            if left - 3 - size in range(1, 4):  # no room left for the next one's header
                size -= 4
            stored += bytes([0x02, (size - 1) >> 8, (size - 1) & 0xFF]) + bytes(size)
            left -= 3 + size
        assert left == 0
    return first + stored + last


def unpacked_size(stream):
    """What the stream's chunk headers say it unpacks to."""
    at = size = 0
    while stream[at] != 0:
        control = stream[at]
        if control < 0x80:
            length = (stream[at + 1] << 8 | stream[at + 2]) + 1
            size, at = size + length, at + 3 + length
        else:
            size += ((control & 0x1F) << 16 | stream[at + 1] << 8 | stream[at + 2]) + 1
            at += (6 if control >= 0xC0 else 5) + (stream[at + 3] << 8 | stream[at + 4]) + 1
    return size


CASES = {
    'match-before-start': match_before_start,
    'short-rep-first': short_rep_first,
    'code-left-over': code_left_over,
    'zero-data': zero_data,
}
# The sound stream, which the cases are made like.
SOUND = {'sound': lambda: chunk(sound()) + b'\x00'}


def wide_sound(end_mark=False):
    """`text(4000)` as LZMA of lc 8 and lp 4, literals and matches, with an
    end mark after it when asked."""
    encoder = sound(Encoder(lc=8, lp=4))
    if end_mark:
        encoder.end_mark()
    return encoder.finish()


def wide_symbols(symbols):
    encoder = Encoder(lc=8, lp=4)
    symbols(encoder)
    return encoder.finish(), len(encoder.data)


def wide_code_left_over():
    packed = bytearray(wide_sound())
    assert packed[-1] != 0xFF
    packed[-1] += 1
    return bytes(packed), 4000


WIDE_CASES = {
    # A literal, then a match from two bytes back: one byte before the start.
    'match-before-start': lambda: wide_symbols(lambda e: (e.literal(ord('a')), e.match(1, 3), e.literal(0))),
    'short-rep-first': lambda: wide_symbols(lambda e: (e.short_rep(), e.literal(ord('x')))),
    'code-left-over': wide_code_left_over,
    # The end mark 100 bytes before the claimed size.
    'end-mark-early': lambda: (wide_sound(end_mark=True), 4100),
    # The size claims one byte more than the stream gives.
    'size-beyond': lambda: (wide_sound(), 4001),
    # The stream without its last bytes.
    'cut-short': lambda: (wide_sound()[:-3], 4000),
}


def command_line(cases, others):
    """CASE OUT writes the bytes of a case of `cases` or `others` to OUT;
    --list names the cases of `cases`."""
    if sys.argv[1:] == ['--list']:
        print('\n'.join(cases))
        return
    case, out = sys.argv[1:3]
    with open(out, 'wb') as file:
        file.write({**cases, **others}[case]())


if __name__ == '__main__':
    command_line(CASES, SOUND)
