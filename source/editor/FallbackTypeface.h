#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <vector>

namespace ostria::gui
{

// Finds, among the fonts installed on the machine, one that draws a character: the usual CJK and symbol
// families first, then every other family. Shared by the four faces; safe to use from any thread.
class SystemFontFallback
{
  public:
    // A typeface with a real glyph for c, or null when no installed font has one.
    juce::Typeface::Ptr find(juce::juce_wchar c);

    // Whether the typeface has a glyph of its own for c (not the box it draws for what it lacks).
    static bool draws(juce::Typeface& typeface, juce::juce_wchar c);

  private:
    void listCandidates();

    juce::CriticalSection lock;
    bool listed = false;
    std::vector<juce::Typeface::Ptr> candidates;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> found;
};

// One of the editor's faces that hands every character it has no glyph for to a system font that has
// one, so that names in any script draw as text rather than as empty boxes. Text the face covers
// entirely is laid out by the face itself, kerning included.
class FallbackTypeface : public juce::Typeface
{
  public:
    FallbackTypeface(juce::Typeface::Ptr primary, std::shared_ptr<SystemFontFallback> fallback);

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                           juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                          float fontHeight) override;
    bool isHinted() const override { return primary->isHinted(); }

  private:
    // The typeface that draws c: the face itself when it can, else a system font that can, else the
    // face (which then draws its box).
    juce::Typeface* typefaceFor(juce::juce_wchar c);
    bool coversAll(const juce::String& text);

    juce::Typeface::Ptr primary;
    std::shared_ptr<SystemFontFallback> fallback;
    juce::CriticalSection lock;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> chosen;
};

} // namespace ostria::gui
