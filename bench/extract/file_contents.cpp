/*
 * Generates the deterministic bytes of the benchmark's sample files. FastRandom spreads one seed
 * over four state words, and every generator draws from the FastRandom passed in, so the same seed
 * and the same order of calls give the same bytes. Text is built from a vocabulary of 4000 made-up
 * words, made once from seed 7. SampleText appends whole lines of one format, and two fillers
 * write binary data straight from Next.
 */
#include "extract/file_contents.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace bench {
namespace {

std::uint64_t Rotate(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// A vocabulary of made-up words, the same in every run.
const std::vector<std::string>& Words() {
    // Built on first use from its own seed-7 generator, so the list is the same whatever other
    // generators have drawn. It holds 4000 words of 2 to 10 letters from a to z, and duplicates
    // are not removed.
    static const std::vector<std::string> words = [] {
        FastRandom random(7);
        std::vector<std::string> made;
        for (int i = 0; i < 4000; ++i) {
            std::string word;
            for (auto n = random.Between(2, 10); n > 0; --n) word += static_cast<char>('a' + random.Between(0, 25));
            made.push_back(word);
        }
        return made;
    }();
    return words;
}

const std::string& Word(FastRandom& random) { return MadeUpWord(random); }

std::string Number(FastRandom& random, std::uint64_t high) { return std::to_string(random.Between(0, high)); }

// `line` numbers the line: it gives the Json and Xml ids and places the Ini section headers.
void AppendLine(std::string& text, TextKind kind, FastRandom& random, std::uint64_t line) {
    switch (kind) {
        case TextKind::Json:
            text += "  {\"id\": " + std::to_string(10000 + line) + ", \"name\": \"" + Word(random) + "_" +
                    Word(random) + "\", \"level\": " + Number(random, 99) + ", \"weight\": " + Number(random, 999) +
                    ".5, \"tags\": [\"" + Word(random) + "\", \"" + Word(random) +
                    "\"], \"enabled\": " + (random.Between(0, 1) ? "true" : "false") + "},\n";
            return;
        case TextKind::Ini:
            text += line % 12 == 0 ? "\n[" + Word(random) + "]\n"
                                   : Word(random) + "_" + Word(random) + "=" + Number(random, 4096) + "\n";
            return;
        case TextKind::Xml:
            text += "  <entry id=\"" + std::to_string(line) + "\" key=\"" + Word(random) + "\" value=\"" +
                    Number(random, 100000) + "\" text=\"" + Word(random) + " " + Word(random) + "\"/>\n";
            return;
        case TextKind::Lua:
            text += "local function " + Word(random) + "_" + Word(random) + "(self, " + Word(random) +
                    ")\n    if self." + Word(random) + " > " + Number(random, 100) +
                    " then\n        return self:" + Word(random) + "(" + Number(random, 10) + ")\n    end\nend\n\n";
            return;
        case TextKind::Csv:
            text += std::to_string(line) + "," + Word(random) + "," + Number(random, 5000) + "," + Number(random, 100) +
                    ",0." + Number(random, 99) + "," + Word(random) + " " + Word(random) + "\n";
            return;
        case TextKind::Plain:
            // One sentence of 6 to 16 words, with a period and newline after the last word (when n
            // is 1).
            for (auto n = random.Between(6, 16); n > 0; --n) text += Word(random) + (n == 1 ? ".\n" : " ");
            return;
    }
}

}  // namespace

// Words are drawn with a skew, as in real text: a few are frequent.
const std::string& MadeUpWord(FastRandom& random) {
    const auto& words = Words();
    // The smaller of two even draws is skewed toward low indices. Index i comes out with
    // probability (2(4000−i)−1)/4000², so index 0 about once in 2000 draws and index 3999 once in
    // 16 million.
    const std::uint64_t a = random.Between(0, words.size() - 1), b = random.Between(0, words.size() - 1);
    return words[a < b ? a : b];
}

FastRandom::FastRandom(std::uint64_t seed) {
    // splitmix64 spreads the seed over the state.
    for (std::uint64_t& word : state_) {
        seed += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
}

std::uint64_t FastRandom::Next() {
    // The output comes from state_[1] before the state advances. Each later step reads words that
    // the steps before it changed, so their order matters.
    const std::uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = Rotate(state_[3], 45);
    return result;
}

// Maps Next onto the span by remainder: Between(2, 10) is 2 + Next() % 9.
std::uint64_t FastRandom::Between(std::uint64_t low, std::uint64_t high) { return low + Next() % (high - low + 1); }

std::uint64_t FastRandom::LogSize(std::uint64_t low, std::uint64_t high) {
    // The top 53 bits divided by 2^53 give a fraction in [0, 1).
    const double fraction = static_cast<double>(Next() >> 11) / static_cast<double>(1ull << 53);
    // Computes low × (high/low)^fraction and truncates it. With low 100, high 10000 and fraction
    // 0.5 this gives 1000. low must be above 0 for the logarithm.
    const double value = std::exp(std::log(static_cast<double>(low)) + fraction * (std::log(static_cast<double>(high)) -
                                                                                   std::log(static_cast<double>(low))));
    return static_cast<std::uint64_t>(value);
}

std::string SampleText(TextKind kind, size_t size, FastRandom& random) {
    std::string text;
    text.reserve(size + 256);
    if (kind == TextKind::Json) text += "[\n";
    if (kind == TextKind::Xml) text += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<table>\n";
    // Any Json or Xml header counts toward size. The last whole line usually runs past size, and
    // resize cuts it so the result is exactly size bytes.
    for (std::uint64_t line = 0; text.size() < size; ++line) AppendLine(text, kind, random, line);
    text.resize(size);
    return text;
}

void FillIncompressible(std::string& bytes, size_t size, FastRandom& random) {
    bytes.resize(size);
    size_t at = 0;
    // Fills whole 8-byte words first, then the remaining 0 to 7 bytes take one Next each. For size
    // 13, one word fills bytes 0 to 7 and five draws fill bytes 8 to 12.
    for (; at + 8 <= size; at += 8) {
        const std::uint64_t value = random.Next();
        std::memcpy(bytes.data() + at, &value, 8);
    }
    for (; at < size; ++at) bytes[at] = static_cast<char>(random.Next());
}

void FillPartlyCompressible(std::string& bytes, size_t size, FastRandom& random) {
    constexpr size_t kBlock = 4096;
    bytes.resize(size);
    // Each 4096-byte block gets a kind from a draw of 0 to 99: 38 random, 25 code-like, 20 tables,
    // 10 repeats and 7 padding. The last block may be shorter. Block 0 has nothing to repeat, so
    // for it the repeat band falls to padding.
    for (size_t at = 0; at < size; at += kBlock) {
        const size_t length = std::min(kBlock, size - at);
        char* block = bytes.data() + at;
        const std::uint64_t kind = random.Between(0, 99);
        if (kind < 38) {  // random: embedded compressed data, keys, hashes
            for (size_t i = 0; i < length; ++i) block[i] = static_cast<char>(random.Next());
        } else if (kind < 63) {  // code-like: a small alphabet, skewed
            for (size_t i = 0; i < length; ++i) {
                const std::uint64_t r = random.Next();
                // One byte in four (when the low two bits are zero) takes any value. The others
                // are one of 24 codes from 0x40 up.
                block[i] = static_cast<char>((r & 3) == 0 ? r >> 8 : (r >> 8) % 24 + 0x40);
            }
        } else if (kind < 83) {  // tables of 32-bit numbers that change in small steps
            std::uint32_t value = static_cast<std::uint32_t>(random.Next());
            for (size_t i = 0; i + 4 <= length; i += 4) {
                value += static_cast<std::uint32_t>(random.Between(0, 300));
                std::memcpy(block + i, &value, 4);
            }
        } else if (kind < 93 && at >= kBlock) {  // an earlier block again, a few bytes changed
            // Picks the start of a whole earlier block; at offset 8192 that is block 0 or block 1.
            const size_t from = random.Between(0, at / kBlock - 1) * kBlock;
            std::memmove(block, bytes.data() + from, length);
            // Overwrites 16 random positions, and a position may be hit twice.
            for (int n = 0; n < 16; ++n) block[random.Between(0, length - 1)] = static_cast<char>(random.Next());
        } else {  // padding
            std::memset(block, 0, length);
        }
    }
}

}  // namespace bench
