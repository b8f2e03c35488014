// The bytes of the benchmark's sample files: text that compresses as
// configuration and scripts do, binaries that compress about by half, and
// media that does not compress at all. Every generator is deterministic for
// its seed, so a package made again is the same package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// xoshiro256**: fast enough to make a gigabyte of random bytes in a second.
class FastRandom {
public:
    explicit FastRandom(std::uint64_t seed);
    std::uint64_t Next();
    // A whole number in [low, high].
    std::uint64_t Between(std::uint64_t low, std::uint64_t high);
    // A size drawn evenly on a log scale between `low` and `high`.
    std::uint64_t LogSize(std::uint64_t low, std::uint64_t high);

private:
    std::uint64_t state_[4];
};

// A made-up word from a fixed vocabulary, frequent words more often.
const std::string& MadeUpWord(FastRandom& random);

enum class TextKind { Json, Ini, Xml, Lua, Csv, Plain };

// Text of the given kind, `size` bytes long.
std::string SampleText(TextKind kind, size_t size, FastRandom& random);

// Random bytes: compressed media.
void FillIncompressible(std::string& bytes, size_t size, FastRandom& random);

// Bytes that compress to about half: code-like runs, tables of numbers with
// small steps, repeats of earlier blocks, zero padding and random stretches.
void FillPartlyCompressible(std::string& bytes, size_t size, FastRandom& random);

}  // namespace bench
