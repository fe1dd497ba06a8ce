#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

namespace ostria::gui
{

class SystemFontFallback;

// The editor's four Inter faces, parsed from the embedded font files. One object exists at a time:
// whoever holds the pointer from shared() keeps it alive, and the files are parsed again only after the
// last holder let go.
class Faces
{
  public:
    enum Face
    {
        light = 0,
        regular = 1,
        semiBold = 2,
        bold = 3
    };

    static std::shared_ptr<Faces> shared();

    // Face index 0..3 (Light, Regular, SemiBold, Bold); an index outside that range gives Regular.
    juce::Typeface::Ptr typeface(int face) const;

    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;

  private:
    Faces();
    explicit Faces(const std::shared_ptr<SystemFontFallback>& fallback);

    std::array<juce::Typeface::Ptr, 4> typefaces;
};

// A font of the given face (0 Light, 1 Regular, 2 SemiBold, 3 Bold) and height in logical pixels.
juce::Font makeFont(int face, float height);

} // namespace ostria::gui
