/*
 * Gives one of the editor's faces a per-character fallback to the fonts installed on the machine.
 * SystemFontFallback builds an ordered list of candidate typefaces on its first look-up. It
 * remembers, for each character, the first candidate with a real glyph, or null. FallbackTypeface
 * consults it only for characters from 0x100 upward that the primary face cannot draw, and keeps
 * its own per-character choice. Text that maps wholly to the primary is measured and laid out by
 * the primary in one piece; other text is split into runs of one typeface each. Both caches are
 * guarded by their own locks.
 */
#include "FallbackTypeface.h"

namespace ostria::gui
{
namespace
{
// A code point no font maps: what a face draws for it is what it draws for anything it lacks.
constexpr juce::juce_wchar unmapped = 0x10fffd;

// Families that cover the scripts and symbols a Latin face lacks, tried before all the others.
const char* const preferredFamilies[] = {"Noto Sans CJK JP",    "Noto Sans CJK SC",    "Noto Sans CJK TC",
                                         "Noto Sans CJK KR",    "Droid Sans Fallback", "WenQuanYi Zen Hei",
                                         "WenQuanYi Micro Hei", "Noto Sans",           "DejaVu Sans",
                                         "Noto Sans Symbols2",  "Noto Sans Symbols",   "Symbola"};

// Takes "Regular" when the family offers it, else the family's first listed style. A family that
// reports no styles gives null, which the caller drops from the candidates.
juce::Typeface::Ptr typefaceOfFamily(const juce::String& family)
{
    const auto styles = juce::Font::findAllTypefaceStyles(family);
    if (styles.isEmpty()) return nullptr;
    const auto style = styles.contains("Regular") ? juce::String("Regular") : styles[0];
    return juce::Font(family, style, 10.0f).getTypefacePtr();
}
} // namespace

bool SystemFontFallback::draws(juce::Typeface& typeface, juce::juce_wchar c)
{
    // Control characters and whitespace count as drawn, since they have no outline and would
    // otherwise be sent looking for a fallback.
    if (c < 0x20 || juce::CharacterFunctions::isWhitespace(c)) return true;
    juce::Path glyph, missing;
    typeface.getOutlineForGlyph(int(c), glyph);
    if (glyph.isEmpty()) return false;
    // A face that lacks a glyph draws its substitute shape for both c and the unmapped code point,
    // so equal outlines mean c is missing. A face whose missing glyph is empty is already caught
    // by the empty check above.
    typeface.getOutlineForGlyph(int(unmapped), missing);
    return glyph != missing;
}

void SystemFontFallback::listCandidates()
{
    // Set first, so the list is built once even if no family yields a typeface.
    listed = true;
    juce::StringArray families;
    const auto installed = juce::Font::findAllTypefaceNames();
    // Preferred families come first, in array order, and only when installed.
    for (const char* name : preferredFamilies)
        if (installed.contains(name)) families.add(name);
    // Then every other installed family whose name does not begin with "Inter", skipping those
    // already added.
    for (const auto& name : installed)
        if (!name.startsWith("Inter")) families.addIfNotAlreadyThere(name);
    for (const auto& family : families)
        if (auto typeface = typefaceOfFamily(family)) candidates.push_back(typeface);
}

juce::Typeface::Ptr SystemFontFallback::find(juce::juce_wchar c)
{
    // One lock covers the lazy listing and the cache.
    const juce::ScopedLock scope(lock);
    // A cached null counts as a hit too, so a character no installed font draws is never searched
    // for again.
    if (const auto known = found.find(c); known != found.end()) return known->second;
    if (!listed) listCandidates();
    juce::Typeface::Ptr result;
    for (auto& candidate : candidates)
        if (draws(*candidate, c))
        {
            result = candidate;
            break;
        }
    // Stored even when null.
    found[c] = result;
    return result;
}

// Presents the primary's name and style. With a null fallback, typefaceFor always answers with the
// primary.
FallbackTypeface::FallbackTypeface(juce::Typeface::Ptr face, std::shared_ptr<SystemFontFallback> systemFonts)
    : juce::Typeface(face->getName(), face->getStyle()), primary(std::move(face)),
      fallback(std::move(systemFonts))
{
}

juce::Typeface* FallbackTypeface::typefaceFor(juce::juce_wchar c)
{
    // Inter covers all of Latin-1; the look-up below is for everything else.
    if (c < 0x100) return primary.get();
    const juce::ScopedLock scope(lock);
    auto known = chosen.find(c);
    if (known == chosen.end())
    {
        // Starts from the primary and switches only when the primary lacks c and the shared
        // fallback finds a face. Otherwise the primary stays and draws its box. Either way the
        // answer is cached for c.
        juce::Typeface::Ptr choice = primary;
        if (!SystemFontFallback::draws(*primary, c))
            if (auto other = fallback != nullptr ? fallback->find(c) : nullptr) choice = other;
        known = chosen.emplace(c, choice).first;
    }
    return known->second.get();
}

bool FallbackTypeface::coversAll(const juce::String& text)
{
    // Stops at the first character routed away from the primary. An empty string counts as
    // covered.
    for (auto t = text.getCharPointer(); !t.isEmpty();)
        if (typefaceFor(t.getAndAdvance()) != primary.get()) return false;
    return true;
}

float FallbackTypeface::getStringWidth(const juce::String& text)
{
    // Wholly covered text keeps the primary's own measurement, kerning included.
    if (coversAll(text)) return primary->getStringWidth(text);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions(text, glyphs, offsets);
    // The last offset is the end of the last run, which is the total width. No offsets gives 0.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                         juce::Array<float>& xOffsets)
{
    if (coversAll(text))
    {
        primary->getGlyphPositions(text, glyphs, xOffsets);
        return;
    }
    // Runs of characters drawn by one typeface, each laid out by that typeface.
    xOffsets.add(0.0f);
    float x = 0.0f;
    auto t = text.getCharPointer();
    while (!t.isEmpty())
    {
        auto* typeface = typefaceFor(*t);
        const auto start = t;
        // A run grows while consecutive characters map to the same typeface. Repeated typefaceFor
        // calls hit its cache.
        while (!t.isEmpty() && typefaceFor(*t) == typeface)
            t.getAndAdvance();
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        typeface->getGlyphPositions(juce::String(start, t), runGlyphs, runOffsets);
        glyphs.addArray(runGlyphs);
        for (int i = 1; i < runOffsets.size(); ++i)
            xOffsets.add(x + runOffsets[i]);
        if (!runOffsets.isEmpty()) x += runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph(int glyphNumber, juce::Path& path)
{
    // The glyph number is taken as a character code to pick the typeface that would draw it.
    return typefaceFor(juce::juce_wchar(glyphNumber))->getOutlineForGlyph(glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph(int glyphNumber,
                                                        const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    return typefaceFor(juce::juce_wchar(glyphNumber))
        ->getEdgeTableForGlyph(glyphNumber, transform, fontHeight);
}

} // namespace ostria::gui
