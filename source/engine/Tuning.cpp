/*
 * Turns Scala scale text and keyboard-mapping text into a table of per-key frequency ratios, reads
 * tuning-standard system-exclusive messages into key/frequency changes, and places tuned pitches
 * onto string notes. readScala and readKeyboardMap both read through LineReader, which drops '!'
 * lines but keeps counting them, so every error names a real line of the file. buildTuning walks
 * each key through keyDegree and degreeCents and divides by the reference key's pitch, so the
 * reference key gets ratio 1. readTuningMessage fills a TuningChanges that applyTuningChanges then
 * writes into a table as ratios over the table's referenceHz. Every parser reports failure as
 * std::nullopt or false, with the reason in an out-string where it has one.
 */
#include "Tuning.h"

#include "StringWaveguide.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ostria
{
namespace
{
// More pitches than any real scale has; keeps a hostile file from growing memory without bound.
constexpr int kMaxPitches = 4096;
// Pitches beyond a hundred octaves are no tuning of an instrument.
constexpr double kMaxCents = 120000.0;
// How far above an open string's pitch a finger cannot stop it, cents.
constexpr double kNutCents = 15.0;

// The file's lines that are not comments, each with its line number (1-based).
struct LineReader
{
    // Holds a reference to t, so the text must outlive the reader.
    explicit LineReader(const std::string& t) : text(t) {}

    // The next non-comment line, without its line ending; false at the end of the text.
    bool next(std::string& line, int& number)
    {
        // Example: "a\n!c\nb" yields ("a", 1) then ("b", 3). Blank lines are returned, and a final
        // '\n' adds no empty line.
        while (pos < text.size())
        {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            line.assign(text, pos, end - pos);
            // Drops the carriage return of a CRLF line ending.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // On a last line with no newline this sets pos one past the size, which ends the loop.
            pos = end + 1;
            number = ++lineNumber;
            if (line.empty() || line[0] != '!') return true;
        }
        return false;
    }
    // The number of lines consumed so far; callers add 1 to name the line they expected but did
    // not find.
    int lastLine() const { return lineNumber; }

    const std::string& text;
    size_t pos = 0;
    int lineNumber = 0;
};

std::string at(int line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

bool isSpace(char c)
{
    // '\n' is absent because LineReader has already split the text at it.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

size_t skipSpace(const std::string& s, size_t i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An unsigned decimal integer at `i` (at most 18 digits); moves `i` past it.
bool readUnsigned(const std::string& s, size_t& i, uint64_t& value)
{
    const size_t start = i;
    value = 0;
    while (i < s.size() && isDigit(s[i]))
    {
        // Refuses a 19th digit, so the value stays below 10^18 and fits both uint64_t and long
        // long. Returns false with `i` already moved.
        if (i - start >= 18) return false;
        value = value * 10 + uint64_t(s[i] - '0');
        ++i;
    }
    // False when no digit stands at the start, so an empty word or a lone sign fails.
    return i > start;
}

// A signed integer that is the first word of the line; anything after whitespace is a comment.
bool readIntegerLine(const std::string& s, long long minValue, long long maxValue, long long& out)
{
    size_t i = skipSpace(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
    {
        negative = s[i] == '-';
        ++i;
    }
    uint64_t v = 0;
    if (!readUnsigned(s, i, v)) return false;
    // The number must end the line or be followed by whitespace: "12 notes" reads 12, "12abc"
    // fails.
    if (i < s.size() && !isSpace(s[i])) return false;
    // v is below 10^18, so the negation cannot overflow.
    const long long value = negative ? -(long long)v : (long long)v;
    if (value < minValue || value > maxValue) return false;
    out = value;
    return true;
}

// A pitch: cents when the value has a '.', otherwise a ratio "n/d" or a whole number "n".
bool readPitch(const std::string& s, double& cents, std::string& why)
{
    size_t i = skipSpace(s, 0);
    size_t end = i;
    while (end < s.size() && !isSpace(s[end]))
        ++end;
    // Only the first word counts, and the rest of the line is ignored. An all-blank line leaves
    // the word empty.
    const std::string word = s.substr(i, end - i);
    if (word.empty())
    {
        why = "a pitch is missing";
        return false;
    }
    // A '.' anywhere selects cents. "700." is 700 cents, while "3/2" and "2" are ratios (2 means
    // 2/1).
    if (word.find('.') != std::string::npos)
    {
        // Cents: an optional sign, digits with one '.', nothing else.
        size_t j = 0;
        if (word[j] == '-' || word[j] == '+') ++j;
        int digits = 0, dots = 0;
        for (size_t k = j; k < word.size(); ++k)
        {
            if (isDigit(word[k]))
                ++digits;
            else if (word[k] == '.')
                ++dots;
            else
            {
                why = "\"" + word + "\" is not a number of cents";
                return false;
            }
        }
        // Rejects ".", "1.2.3" and over-long digit strings. No exponent letter is allowed, so
        // strtod sees only plain decimals.
        if (digits == 0 || dots != 1 || digits > 30)
        {
            why = "\"" + word + "\" is not a number of cents";
            return false;
        }
        cents = std::strtod(word.c_str(), nullptr);
    }
    else
    {
        size_t j = 0;
        uint64_t num = 0, den = 1;
        // A sign is not accepted here, so "-3/2" fails at this point.
        if (!readUnsigned(word, j, num))
        {
            why = "\"" + word + "\" is not a ratio or a number of cents";
            return false;
        }
        if (j < word.size() && word[j] == '/')
        {
            ++j;
            if (!readUnsigned(word, j, den))
            {
                why = "\"" + word + "\" is not a ratio";
                return false;
            }
        }
        if (j != word.size())
        {
            why = "\"" + word + "\" is not a ratio or a number of cents";
            return false;
        }
        // A zero numerator would give log2 of 0, and a zero denominator would divide by zero.
        if (num == 0 || den == 0)
        {
            why = "the ratio " + word + " is not above zero";
            return false;
        }
        // Example: 3/2 gives 1200 * log2(1.5) ≈ 701.955 cents.
        cents = 1200.0 * std::log2(double(num) / double(den));
    }
    // The magnitude bound matters mainly for long cents strings. The longest ratios allowed stay
    // far inside it.
    if (!std::isfinite(cents) || std::fabs(cents) > kMaxCents)
    {
        why = "the pitch " + word + " is out of range";
        return false;
    }
    return true;
}

// Rounds toward negative infinity, so floorDiv(-1, 12) is -1 where plain division gives 0. b must
// be nonzero.
long long floorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Cents of a scale degree, any integer: degree 0 is 1/1 and the pattern repeats by the period.
double degreeCents(const ScalaScale& scale, long long degree)
{
    // n is at least 1 for scales from readScala, which requires one pitch or more.
    const long long n = (long long)scale.cents.size();
    const long long octave = floorDiv(degree, n);
    const long long step = degree - octave * n;
    // Scale files omit 1/1, so step s reads cents[s - 1]. Example for 12 pitches: degree -1 gives
    // octave -1 and step 11, so cents[10] minus the period. Degree 12 gives exactly one period.
    const double within = step == 0 ? 0.0 : scale.cents[size_t(step - 1)];
    return within + double(octave) * scale.cents.back();
}

// The degree a key plays, or false when the key plays nothing.
bool keyDegree(const KeyboardMap& map, const ScalaScale& scale, int note, long long& degree)
{
    if (note < map.firstNote || note > map.lastNote) return false;
    const long long offset = note - map.middleNote;
    // Size 0 maps keys linearly: each key one degree from the middle note.
    if (map.size == 0)
    {
        degree = offset;
        return true;
    }
    // Example: size 12, middle 60, note 59 gives offset -1, repeat -1, index 11, and degree
    // degrees[11] minus one octave.
    const long long repeat = floorDiv(offset, map.size);
    const long long index = offset - repeat * map.size;
    if (index >= (long long)map.degrees.size()) return false; // a pattern shorter than its size
    const int d = map.degrees[size_t(index)];
    if (d == KeyboardMap::kUnmapped) return false;
    // An octave degree of 0 means the scale's own period, its pitch count in degrees.
    const long long octave = map.octaveDegree != 0 ? map.octaveDegree : (long long)scale.cents.size();
    degree = d + repeat * octave;
    return true;
}
} // namespace

std::optional<ScalaScale> readScala(const std::string& text, std::string& error)
{
    LineReader lines(text);
    std::string line;
    int number = 0;
    ScalaScale scale;
    if (!lines.next(line, number))
    {
        // Names the line after the last one read, where the missing line should have been.
        error = at(lines.lastLine() + 1, "the description line is missing");
        return std::nullopt;
    }
    scale.description = line;
    if (!lines.next(line, number))
    {
        error = at(lines.lastLine() + 1, "the number of pitches is missing");
        return std::nullopt;
    }
    long long count = 0;
    if (!readIntegerLine(line, 1, kMaxPitches, count))
    {
        error = at(number,
                   "\"" + line + "\" is not a number of pitches from 1 to " + std::to_string(kMaxPitches));
        return std::nullopt;
    }
    // The reservation is bounded by kMaxPitches, whatever the file claims.
    scale.cents.reserve(size_t(count));
    while ((long long)scale.cents.size() < count)
    {
        if (!lines.next(line, number))
        {
            error = at(lines.lastLine() + 1, "the scale names " + std::to_string(count) +
                                                 " pitches but has " + std::to_string(scale.cents.size()));
            return std::nullopt;
        }
        double cents = 0.0;
        std::string why;
        if (!readPitch(line, cents, why))
        {
            error = at(number, why);
            return std::nullopt;
        }
        scale.cents.push_back(cents);
    }
    // degreeCents shifts each repeat by the period, so it must be positive for repeats to rise.
    // `number` is the line of the last pitch.
    if (!(scale.cents.back() > 0.0))
    {
        error = at(number, "the last pitch, the period, must lie above 1/1");
        return std::nullopt;
    }
    return scale;
}

std::optional<KeyboardMap> readKeyboardMap(const std::string& text, std::string& error)
{
    LineReader lines(text);
    std::string line;
    int number = 0;
    KeyboardMap map;
    struct Field
    {
        const char* name;
        long long lo, hi;
    };
    // Seven header lines, in file order. The null-named entry is the reference frequency, parsed
    // as a real number instead of an integer.
    const Field fields[] = {{"the map size", 0, 1024},
                            {"the first note", 0, 127},
                            {"the last note", 0, 127},
                            {"the middle note", 0, 127},
                            {"the reference note", 0, 127},
                            {nullptr, 0, 0},
                            {"the formal octave degree", -100000, 100000}};
    // Indexed like fields. values[5] stays 0, because the frequency goes straight into the map.
    long long values[7] = {};
    int fieldLine[7] = {};
    for (int f = 0; f < 7; ++f)
    {
        if (!lines.next(line, number))
        {
            error = at(lines.lastLine() + 1,
                       std::string(fields[f].name != nullptr ? fields[f].name : "the reference frequency") +
                           " is missing");
            return std::nullopt;
        }
        fieldLine[f] = number;
        if (fields[f].name == nullptr)
        {
            const size_t i = skipSpace(line, 0);
            size_t end = i;
            while (end < line.size() && !isSpace(line[end]))
                ++end;
            const std::string word = line.substr(i, end - i);
            char* stop = nullptr;
            // strtod must consume the whole word, so "440Hz" fails. The negated comparison also
            // rejects NaN.
            const double hz = word.empty() ? 0.0 : std::strtod(word.c_str(), &stop);
            if (word.empty() || stop != word.c_str() + word.size() || !std::isfinite(hz) || !(hz >= 1.0) ||
                hz > 100000.0)
            {
                error = at(number, "\"" + line + "\" is not a reference frequency from 1 to 100000 Hz");
                return std::nullopt;
            }
            map.referenceHz = hz;
            continue;
        }
        if (!readIntegerLine(line, fields[f].lo, fields[f].hi, values[f]))
        {
            error =
                at(number, "\"" + line + "\" is not " + fields[f].name + " (" + std::to_string(fields[f].lo) +
                               " to " + std::to_string(fields[f].hi) + ")");
            return std::nullopt;
        }
    }
    // Kept so that buildTuning can cite the file line of a reference note that maps to nothing.
    map.referenceLine = fieldLine[4];
    map.size = int(values[0]);
    map.firstNote = int(values[1]);
    map.lastNote = int(values[2]);
    map.middleNote = int(values[3]);
    map.referenceNote = int(values[4]);
    map.octaveDegree = int(values[6]);
    if (map.firstNote > map.lastNote)
    {
        error = at(fieldLine[2], "the last note lies below the first note");
        return std::nullopt;
    }
    // The pattern: one degree or "x" a line. A pattern shorter than its size leaves the remaining keys
    // unmapped.
    while ((int)map.degrees.size() < map.size && lines.next(line, number))
    {
        // "x" must stand as a whole word. "xy" falls through to the integer parse and fails there.
        const size_t i = skipSpace(line, 0);
        if (i < line.size() && (line[i] == 'x' || line[i] == 'X') &&
            (i + 1 == line.size() || isSpace(line[i + 1])))
        {
            map.degrees.push_back(KeyboardMap::kUnmapped);
            continue;
        }
        long long degree = 0;
        if (!readIntegerLine(line, -100000, 100000, degree))
        {
            error = at(number, "\"" + line + "\" is not a scale degree or x");
            return std::nullopt;
        }
        map.degrees.push_back(int(degree));
    }
    // Running out of lines before `size` entries is not an error. Keys past the read entries play
    // nothing.
    return map;
}

KeyboardMap defaultKeyboardMap()
{
    return KeyboardMap();
}

std::optional<TuningTable> buildTuning(const ScalaScale& scale, const KeyboardMap& map, std::string& error)
{
    TuningTable table;
    long long refDegree = 0;
    // Every ratio is relative to the reference key, so that key must play a degree.
    if (!keyDegree(map, scale, map.referenceNote, refDegree))
    {
        // A referenceLine of 0 or less means there is no file line to cite.
        error = map.referenceLine > 0 ? at(map.referenceLine, "the reference note plays no scale degree")
                                      : "the reference note plays no scale degree";
        return std::nullopt;
    }
    const double refCents = degreeCents(scale, refDegree);
    table.referenceHz = map.referenceHz;
    for (int n = 0; n < TuningTable::kNotes; ++n)
    {
        long long degree = 0;
        // Keys that play nothing keep the table's initial entries.
        if (!keyDegree(map, scale, n, degree)) continue;
        // Example: in 12 equal steps with reference key 69, key 81 is degree 12, 1200 cents above,
        // so its ratio is 2.
        const double ratio = std::exp2((degreeCents(scale, degree) - refCents) / 1200.0);
        // Pitches beyond any audible range are keys that play nothing.
        if (!std::isfinite(ratio) || !(ratio > 1e-6) || ratio > 1e6) continue;
        table.ratio[n] = ratio;
        table.mapped[n] = true;
    }
    return table;
}

std::optional<TuningTable> buildTuning(const TuningFiles& files, std::string& error)
{
    std::string why;
    // The scale is required, while an empty mapping text selects the default map. Each error is
    // prefixed with the file it came from.
    const auto scale = readScala(files.scl, why);
    if (!scale)
    {
        error = "scale: " + why;
        return std::nullopt;
    }
    KeyboardMap map = defaultKeyboardMap();
    if (!files.kbm.empty())
    {
        const auto read = readKeyboardMap(files.kbm, why);
        if (!read)
        {
            error = "keyboard mapping: " + why;
            return std::nullopt;
        }
        map = *read;
    }
    auto table = buildTuning(*scale, map, why);
    // Only the reference key check fails here, so the mapping is blamed.
    if (!table) error = "keyboard mapping: " + why;
    return table;
}

TuningTable equalTemperament() noexcept
{
    TuningTable table;
    for (int n = 0; n < TuningTable::kNotes; ++n)
    {
        // Relative to key 69: key 81 gives 2 and key 57 gives 0.5.
        table.ratio[n] = std::exp2((n - 69) / 12.0);
        table.mapped[n] = true;
    }
    return table;
}

namespace
{
// Semitone and a 14-bit fraction of one, as the tuning standard writes a frequency; false for 7F 7F 7F.
bool standardFrequency(const uint8_t* p, double& hz) noexcept
{
    // The all-7F triple makes the caller skip that key, leaving its table entry as it was.
    if (p[0] == 0x7F && p[1] == 0x7F && p[2] == 0x7F) return false;
    // Example: bytes 45 40 00 give 69 + 8192/16384 = 69.5 semitones, about 452.9 Hz.
    const double semitones = p[0] + double((p[1] << 7) | p[2]) / 16384.0;
    hz = 440.0 * std::exp2((semitones - 69.0) / 12.0);
    return true;
}
} // namespace

bool readTuningMessage(const uint8_t* d, int size, TuningChanges& out) noexcept
{
    // Reset first, so any rejected message reports no changes.
    out.count = 0;
    // Checks the start and end markers and the tuning sub-ID, and ensures the header bytes read
    // below exist.
    if (d == nullptr || size < 8 || d[0] != 0xF0 || d[size - 1] != 0xF7 || d[3] != 0x08) return false;
    // Every byte between the markers must be 7-bit.
    for (int i = 1; i < size - 1; ++i)
        if (d[i] >= 0x80) return false;
    if (d[1] == 0x7F && d[4] == 0x02) // real-time single-note tuning change
    {
        const int count = d[6];
        // 7 header bytes, 4 bytes per entry (key plus three frequency bytes), and the end marker.
        // Example: one entry needs 12 bytes.
        if (size != 8 + 4 * count) return false;
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* e = d + 7 + 4 * i;
            double hz = 0.0;
            // Skipped entries leave no gap in out; count only includes the kept ones.
            if (!standardFrequency(e + 1, hz)) continue;
            out.key[out.count] = e[0];
            out.hz[out.count] = hz;
            ++out.count;
        }
        return true;
    }
    if (d[1] == 0x7E && d[4] == 0x01) // bulk tuning dump
    {
        // 6 header bytes, a 16-byte name, 128 three-byte frequencies, the checksum and the end
        // marker: 408 bytes.
        constexpr int kSize = 6 + 16 + 3 * 128 + 2;
        if (size != kSize) return false;
        uint8_t sum = 0;
        // XOR of bytes 1 through kSize - 3, compared in 7 bits with the checksum byte.
        for (int i = 1; i < kSize - 2; ++i)
            sum ^= d[i];
        if ((sum & 0x7F) != d[kSize - 2]) return false;
        for (int k = 0; k < 128; ++k)
        {
            double hz = 0.0;
            if (!standardFrequency(d + 22 + 3 * k, hz)) continue;
            out.key[out.count] = uint8_t(k);
            out.hz[out.count] = hz;
            ++out.count;
        }
        return true;
    }
    return false;
}

void applyTuningChanges(const TuningChanges& changes, TuningTable& table) noexcept
{
    for (int i = 0; i < changes.count; ++i)
    {
        // Stored relative to the table's reference, so a key set to exactly referenceHz gets ratio
        // 1.
        table.ratio[changes.key[i]] = changes.hz[i] / table.referenceHz;
        table.mapped[changes.key[i]] = true;
    }
}

int tunedPlacementNote(double hz, double a4Hz) noexcept
{
    const double note = tunedNoteNumber(hz, a4Hz);
    // The negated comparisons also send NaN, such as from a non-positive hz, to -1000.
    if (!(note > -1000.0)) return -1000;
    if (!(note < 1000.0)) return 1000;
    // 5 cents: a pitch this close below a tempered note is placed as that note.
    const int place = int(std::floor(note + 0.05));
    // A finger cannot stop a string a few cents above its open pitch (it would sit on the nut): such a
    // pitch is placed below that open note, so that it is stopped on the next lower string. On the G
    // string, with nothing lower, it sounds the open string.
    for (int k = 1; k < strings::kCount; ++k)
        if (place == strings::openNote[k])
        {
            // Measured against the string's pure-fifth open pitch. With a4Hz 440, D is 293.33 Hz,
            // and 295 Hz lies about 9.8 cents above it, so the note places as 61 on G.
            const double above = 1200.0 * std::log2(hz / (a4Hz * strings::openRatio[k]));
            if (above >= 1.0 && above < kNutCents) return place - 1;
        }
    return place;
}

double tunedNoteNumber(double hz, double a4Hz) noexcept
{
    // 69 at a4Hz, plus 12 per octave. Example: 880 Hz with a4Hz 440 gives 81.
    return 69.0 + 12.0 * std::log2(hz / a4Hz);
}

} // namespace ostria
