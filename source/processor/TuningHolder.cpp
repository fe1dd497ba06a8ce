/*
 * Keeps the active tuning for the audio thread. Scala text is checked, turned into UTF-8, built
 * into a table and published under the mutex, while the audio thread reads the atomic active
 * pointer. A replaced table is parked in retired with the block count seen as it left, and reclaim
 * frees it when that count is even or has since moved on. MIDI tuning messages edit a private
 * copy, changedTable, seeded from the base table or equal temperament, never the published table.
 */
#include "TuningHolder.h"

namespace ostria
{

namespace
{
// The lead byte gives the count of continuation bytes, so 0xC3 0xA9 passes. 0xC0 and 0xC1 are
// refused, and so is a sequence cut short by the string's end.
bool isUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const auto c = static_cast<unsigned char>(s[i]);
        const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || (more == 1 && c < 0xC2) || s.size() - i <= size_t(more)) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + size_t(k)]) >> 6) != 2) return false;
        i += size_t(more) + 1;
    }
    return true;
}

// Scala files are ASCII where it matters; a description or comment in another 8-bit encoding is kept
// as Latin-1 turned into UTF-8, so that the state stores it as text.
std::string asUtf8(const std::string& s)
{
    if (isUtf8(s)) return s;
    std::string out;
    for (const char ch : s)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
        {
            // Latin-1 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

// Returns an empty string on success, else the error. The table is built before the lock is taken,
// and a failed load leaves the previous tuning and saved state as they were.
std::string TuningHolder::load(const TuningFiles& given, const std::string& givenName)
{
    for (const std::string* text : {&given.scl, &given.kbm})
        if (text->find('\0') != std::string::npos) return "not a text file (it holds a zero byte)";
    const TuningFiles files{asUtf8(given.scl), asUtf8(given.kbm)};
    const std::string name = asUtf8(givenName);
    std::string error;
    auto table = buildTuning(files, error);
    if (!table) return error;
    auto made = std::make_unique<TuningTable>(*table);
    const std::lock_guard<std::mutex> lock(mutex);
    publish(std::move(made));
    state.active = true;
    state.name = name;
    state.files = files;
    return {};
}

void TuningHolder::clear()
{
    const std::lock_guard<std::mutex> lock(mutex);
    publish(nullptr);
    state = Saved();
}

TuningHolder::Saved TuningHolder::saved() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return state;
}

const TuningTable* TuningHolder::handleSystemExclusive(const uint8_t* data, int size, double a4Hz) noexcept
{
    // Returns nullptr for anything that is not a tuning message, so the caller keeps the engine's
    // table.
    if (!readTuningMessage(data, size, changes)) return nullptr;
    if (!changed)
    {
        changedTable = base != nullptr ? *base : equalTemperament();
        if (!(changedTable.referenceHz > 0.0)) changedTable.referenceHz = a4Hz;
        changed = true;
    }
    applyTuningChanges(changes, changedTable);
    return &changedTable;
}

void TuningHolder::publish(std::unique_ptr<TuningTable> table)
{
    active.store(table.get());
    // Read after the store: a block that starts later takes the new table.
    const uint64_t count = blockCount.load();
    if (current) retired.push_back({std::move(current), count});
    current = std::move(table);
    reclaim();
}

void TuningHolder::reclaim()
{
    const uint64_t now = blockCount.load();
    for (size_t i = retired.size(); i-- > 0;)
        if (retired[i].blockCountThen % 2 == 0 || retired[i].blockCountThen != now)
            retired.erase(retired.begin() + std::ptrdiff_t(i));
}

} // namespace ostria
