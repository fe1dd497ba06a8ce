/*
 * Produces reproducible pseudo-random test input from a xorshift32 generator whose single state
 * every helper advances, so the same seed and the same order of calls always yield the same texts.
 * `next` steps the state with three shift-and-xor steps and `below` reduces it to a range. The
 * other helpers build random bytes, flip bits, cut a tail off, splice dictionary pieces in or out,
 * or repeat a piece.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostria::testing
{

// Deterministic mutations of text and bytes for the fuzz-style tests (xorshift32, fixed seed).
class Mutator
{
  public:
    // A zero state would stay zero under the shifts and xors, so a zero seed is replaced by 1.
    explicit Mutator(uint32_t seed) : state(seed != 0 ? seed : 1) {}

    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Returns 0 for n == 0, so callers can pass an empty size without dividing by zero.
    size_t below(size_t n) { return n == 0 ? 0 : next() % n; }

    std::string randomBytes(size_t maxLength)
    {
        std::string out(below(maxLength + 1), '\0');
        for (auto& c : out)
            c = char(next() & 0xFF);
        return out;
    }

    std::string flipBits(std::string s, int flips)
    {
        if (s.empty()) return s;
        for (int i = 0; i < flips; ++i)
            s[below(s.size())] ^= char(1u << (next() % 8));
        return s;
    }

    std::string truncate(const std::string& s) { return s.substr(0, below(s.size() + 1)); }

    // Inserts, replaces or deletes a piece somewhere; pieces come from `dictionary` or are random.
    std::string splice(std::string s, const std::vector<std::string>& dictionary)
    {
        const size_t at = below(s.size() + 1);
        // Three draws in four (the low two bits not both zero) take a dictionary piece. The rest
        // take up to 8 random bytes.
        const std::string piece = (next() & 3) != 0 ? dictionary[below(dictionary.size())] : randomBytes(8);
        switch (next() % 3)
        {
        case 0:
            return s.insert(at, piece);
        case 1:
            // std::string clamps the count at the end, so replacing up to 15 or erasing up to 31
            // characters near the end only removes what is there.
            return s.replace(at, below(16), piece);
        default:
            return s.erase(at, below(32));
        }
    }

    std::string repeat(const std::string& piece, size_t times)
    {
        std::string out;
        out.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    }

  private:
    uint32_t state;
};

} // namespace ostria::testing
