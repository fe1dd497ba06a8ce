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

// A face at a height: the editor's texts use one of the named styles below.
struct TextStyle
{
    int face;
    float height;
    // The same size in SemiBold: what is lit, chosen or ticked.
    constexpr TextStyle strong() const { return {Faces::semiBold, height}; }
};

inline juce::Font makeFont(TextStyle style)
{
    return makeFont(style.face, style.height);
}

namespace styles
{
inline constexpr TextStyle wordmark{Faces::light, 22.0f};
inline constexpr TextStyle presetName{Faces::regular, 16.0f};
inline constexpr TextStyle body{Faces::regular, 14.0f}; // menus, typed values, knob captions
inline constexpr TextStyle notice = body.strong();
inline constexpr TextStyle message{Faces::regular, 13.0f}; // tips, the other-copy notice, string names
inline constexpr TextStyle control{Faces::regular, 12.5f}; // pill buttons, the settings' labels
inline constexpr TextStyle panelTitle{Faces::regular, 12.0f};
inline constexpr TextStyle settingValue{Faces::regular, 11.5f};
inline constexpr TextStyle value{Faces::regular, 11.0f}; // knob values, the mod control's words
inline constexpr TextStyle heading = value.strong();     // the settings' columns, "OUTPUT"
inline constexpr TextStyle hint{Faces::regular, 10.5f};
inline constexpr TextStyle smallHeading = hint.strong(); // menu sections, the wheels' names
inline constexpr TextStyle label{Faces::regular, 10.0f};
inline constexpr TextStyle panelHeading = label.strong();
inline constexpr TextStyle endLabel{Faces::regular, 9.5f}; // knob ends, contact zones, switch words
inline constexpr TextStyle wheelValue{Faces::regular, 9.0f};
inline constexpr TextStyle headerCaption{Faces::semiBold, 8.5f};
} // namespace styles

} // namespace ostria::gui
