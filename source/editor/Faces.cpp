#include "Faces.h"

#include "FallbackTypeface.h"
#include "OstriaData.h"

#include <mutex>

namespace ostria::gui
{
namespace
{
juce::SpinLock sharedLock;
std::weak_ptr<Faces> sharedFaces;

// Characters Inter lacks (CJK, many symbols) are drawn by a system font that has them.
juce::Typeface::Ptr load(const char* data, int size, const std::shared_ptr<SystemFontFallback>& fallback)
{
    return new FallbackTypeface(juce::Typeface::createSystemTypefaceFor(data, size_t(size)), fallback);
}
} // namespace

Faces::Faces() : Faces(std::make_shared<SystemFontFallback>()) {}

Faces::Faces(const std::shared_ptr<SystemFontFallback>& fallback)
    : typefaces{load(OstriaData::InterLight_ttf, OstriaData::InterLight_ttfSize, fallback),
                load(OstriaData::InterRegular_ttf, OstriaData::InterRegular_ttfSize, fallback),
                load(OstriaData::InterSemiBold_ttf, OstriaData::InterSemiBold_ttfSize, fallback),
                load(OstriaData::InterBold_ttf, OstriaData::InterBold_ttfSize, fallback)}
{
}

std::shared_ptr<Faces> Faces::shared()
{
    const juce::SpinLock::ScopedLockType lock(sharedLock);
    if (auto existing = sharedFaces.lock()) return existing;
    // Parsing and releasing the faces both happen under the lock: the font library is not safe to use
    // from two threads at once.
    std::shared_ptr<Faces> made(new Faces(),
                                [](Faces* faces)
                                {
                                    const juce::SpinLock::ScopedLockType releaseLock(sharedLock);
                                    delete faces;
                                });
    sharedFaces = made;
    return made;
}

juce::Typeface::Ptr Faces::typeface(int face) const
{
    return typefaces[size_t(face >= 0 && face < 4 ? face : regular)];
}

juce::Font makeFont(int face, float height)
{
    return juce::Font(Faces::shared()->typeface(face)).withHeight(height);
}

} // namespace ostria::gui
