// MIDI Tuning Standard messages: what they retune, and malformed ones changing nothing.
#include "Tuning.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace ostria
{
namespace
{
using Bytes = std::vector<uint8_t>;

// A real-time single-note tuning change of (key, semitone, fraction MSB, fraction LSB) entries.
Bytes singleNote(const std::vector<std::array<uint8_t, 4>>& entries, uint8_t device = 0x7F)
{
    // Bytes in order: F0, 7F for real-time, device, 08 for tuning, 02 for single-note change, 00
    // for the tuning program, then the entry count. The count is cast to one byte.
    Bytes m = {0xF0, 0x7F, device, 0x08, 0x02, 0x00, uint8_t(entries.size())};
    for (const auto& e : entries)
        m.insert(m.end(), e.begin(), e.end());
    m.push_back(0xF7);
    return m;
}

// A bulk dump: every key a semitone and `cents` above its own equal-tempered pitch (0..99), key 0 left
// unchanged (7F 7F 7F).
Bytes bulkDump(int cents)
{
    // 7E marks a non-real-time message, 01 is a bulk dump, and 05 is the program number. A 16-byte
    // name follows, then 128 three-byte entries.
    Bytes m = {0xF0, 0x7E, 0x00, 0x08, 0x01, 0x05};
    for (char c : std::string("Test tuning     "))
        m.push_back(uint8_t(c));
    // A 14-bit fraction of a semitone. For 25 cents, 25 * 16384 / 100 = 4096, which splits into
    // MSB 32 and LSB 0.
    const int fraction = cents * 16384 / 100;
    for (int k = 0; k < 128; ++k)
    {
        if (k == 0)
            m.insert(m.end(), {0x7F, 0x7F, 0x7F});
        else
            m.insert(m.end(),
                     {uint8_t(std::min(k + 1, 127)), uint8_t(fraction >> 7), uint8_t(fraction & 0x7F)});
    }
    uint8_t sum = 0;
    // XOR of every byte after F0, masked to 7 bits. The total is 6 + 16 + 384 + 1 + 1 = 408 bytes.
    for (size_t i = 1; i < m.size(); ++i)
        sum ^= m[i];
    m.push_back(sum & 0x7F);
    m.push_back(0xF7);
    return m;
}

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

TEST(TuningMessages, SingleNoteChangesRetuneTheirKeys)
{
    TuningChanges changes;
    // Key 60 to A4 plus 50 cents, key 61 to semitone 0 (8.18 Hz), key 62 "no change".
    const Bytes m = singleNote({{60, 69, 0x40, 0x00}, {61, 0, 0, 0}, {62, 0x7F, 0x7F, 0x7F}}, 0x10);
    ASSERT_TRUE(readTuningMessage(m.data(), int(m.size()), changes));
    ASSERT_EQ(changes.count, 2);
    EXPECT_EQ(changes.key[0], 60);
    EXPECT_NEAR(cents(changes.hz[0], 440.0), 50.0, 1e-6);
    EXPECT_EQ(changes.key[1], 61);
    EXPECT_NEAR(changes.hz[1], 440.0 * std::pow(2.0, -69.0 / 12.0), 1e-9);

    TuningTable table = equalTemperament();
    // Changed keys hold absolute frequencies, but untouched key 62 still follows the 415 Hz
    // reference.
    table.referenceHz = 415.0;
    applyTuningChanges(changes, table);
    EXPECT_NEAR(cents(table.hz(60, 440.0), 440.0), 50.0, 1e-6);
    EXPECT_NEAR(table.hz(62, 440.0), 415.0 * std::pow(2.0, -7.0 / 12.0), 1e-9); // untouched
}

TEST(TuningMessages, BulkDumpRetunesEveryKeyButTheUnchangedOnes)
{
    TuningChanges changes;
    const Bytes m = bulkDump(25);
    ASSERT_EQ(m.size(), 408u);
    ASSERT_TRUE(readTuningMessage(m.data(), int(m.size()), changes));
    // Key 0 sends 7F 7F 7F, leaving 127 of the 128 entries.
    ASSERT_EQ(changes.count, 127);
    TuningTable table = equalTemperament();
    table.referenceHz = 440.0;
    table.mapped[0] = false;
    applyTuningChanges(changes, table);
    EXPECT_FALSE(table.mapped[0]);
    // Key 69 becomes semitone 70 plus 25 cents, which is 125 cents above 440 Hz.
    EXPECT_NEAR(cents(table.hz(69, 440.0), 440.0), 125.0, 0.01);
    EXPECT_NEAR(cents(table.hz(126, 440.0), 440.0 * std::pow(2.0, 57.0 / 12.0)), 125.0, 0.01);
    // The cap leaves key 127 only 25 cents above its own tempered pitch.
    EXPECT_NEAR(cents(table.hz(127, 440.0), 440.0 * std::pow(2.0, 58.0 / 12.0)), 25.0, 0.01); // semitone 127
}

TEST(TuningMessages, MalformedMessagesChangeNothing)
{
    const Bytes good = singleNote({{60, 69, 0, 0}});
    const Bytes dump = bulkDump(10);
    struct Case
    {
        const char* why;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"too short", {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0xF7}},
        {"no F0", Bytes(good.begin() + 1, good.end())},
        {"no F7", Bytes(good.begin(), good.end() - 1)},
        {"a count above the entries",
         [&]
         {
             Bytes b = good;
             // Byte 6 is the count. Bytes 7 and 8 are the first entry's key and semitone, and byte
             // 3 is the sub-ID.
             b[6] = 2;
             return b;
         }()},
        {"a count below the entries",
         [&]
         {
             Bytes b = singleNote({{60, 69, 0, 0}, {61, 70, 0, 0}});
             b[6] = 1;
             return b;
         }()},
        {"a data byte with its top bit",
         [&]
         {
             Bytes b = good;
             b[8] = 0x85;
             return b;
         }()},
        {"a key with its top bit",
         [&]
         {
             Bytes b = good;
             b[7] = 0xBC;
             return b;
         }()},
        {"another sub-ID",
         [&]
         {
             Bytes b = good;
             b[3] = 0x09;
             return b;
         }()},
        {"a real-time bulk dump",
         [&]
         {
             Bytes b = dump;
             b[1] = 0x7F;
             return b;
         }()},
        {"a non-real-time single note",
         [&]
         {
             Bytes b = good;
             b[1] = 0x7E;
             return b;
         }()},
        {"a dump request", {0xF0, 0x7E, 0x00, 0x08, 0x00, 0x00, 0x00, 0xF7}},
        {"a wrong checksum",
         [&]
         {
             Bytes b = dump;
             // Byte 406 is the checksum, just before the closing F7.
             b[406] ^= 0x01;
             return b;
         }()},
        {"a dump one entry short",
         [&]
         {
             Bytes b = dump;
             // Removes exactly one three-byte entry from the dump.
             b.erase(b.begin() + 30, b.begin() + 33);
             return b;
         }()},
        {"a dump with a byte more",
         [&]
         {
             Bytes b = dump;
             b.insert(b.begin() + 30, 0x00);
             return b;
         }()},
        {"a dump name byte with its top bit",
         [&]
         {
             Bytes b = dump;
             // In the dump, bytes 6 to 21 hold the name.
             b[8] = 0xC1;
             return b;
         }()},
        {"a note-on", {0x90, 60, 100}},
    };
    for (const auto& c : cases)
    {
        TuningChanges changes;
        EXPECT_FALSE(readTuningMessage(c.bytes.data(), int(c.bytes.size()), changes)) << c.why;
        // A refused message must leave the count at zero.
        EXPECT_EQ(changes.count, 0) << c.why;
    }
    TuningChanges changes;
    // A null buffer is refused even with a nonzero length.
    EXPECT_FALSE(readTuningMessage(nullptr, 12, changes));
}
} // namespace
} // namespace ostria
