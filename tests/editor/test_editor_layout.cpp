// The face's one layout: every part lies inside the area that holds it, and no two controls that can be
// seen together overlap, so a control moved in the layout cannot slip under a neighbour or off its panel.
#include "EditorLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostria
{
namespace
{
using layout::Rect;

struct Area
{
    std::string name;
    Rect bounds;
    std::vector<Rect> controls; // must not overlap each other
    std::vector<Rect> others;   // painted texts and notices that only need to lie inside
};

void expectHeld(const Area& area)
{
    SCOPED_TRACE(area.name);
    for (size_t i = 0; i < area.controls.size(); ++i)
    {
        EXPECT_TRUE(area.bounds.contains(area.controls[i])) << area.controls[i].toString();
        for (size_t j = i + 1; j < area.controls.size(); ++j)
            EXPECT_FALSE(area.controls[i].intersects(area.controls[j]))
                << area.controls[i].toString() << " and " << area.controls[j].toString();
    }
    for (const auto& r : area.others)
        EXPECT_TRUE(area.bounds.contains(r)) << r.toString();
}

TEST(EditorLayout, EveryAreaHoldsItsPartsAndItsControlsDoNotOverlap)
{
    const Rect face{0, 0, layout::width, layout::heightWithoutKeyboard};
    const Rect keyboardRow =
        Rect(0, 0, layout::width, layout::heightWithKeyboard).withTop(layout::heightWithoutKeyboard);
    const std::vector<Area> areas = {
        {"face", face, {layout::header, layout::artBand, layout::keyboardButton}, {}},
        {"header",
         layout::header,
         {layout::previousPreset, layout::presetName, layout::nextPreset, layout::allNotesOff,
          layout::volumeKnob, layout::settingsButton},
         {layout::presetPill, layout::wordmarkMaker, layout::wordmarkName, layout::volumeCaption}},
        {"preset pill",
         layout::presetPill,
         {layout::previousPreset, layout::presetName, layout::nextPreset},
         {}},
        {"art band",
         layout::artBand,
         {layout::bowingPanel, layout::modControl, layout::stringView, layout::outputNotice},
         {layout::copyWarningOnMainPage, layout::copyWarningOnSettingsPage, layout::settingsPage}},
        {"bowing panel",
         layout::bowingPanel,
         {layout::bowingSlider, layout::bowControlBox, layout::articulationButton(0),
          layout::articulationButton(1), layout::articulationButton(2)},
         {layout::bowingTitle, layout::bowingEnds, layout::bowingDivider, layout::bowFollowsTitle,
          layout::playTitle}},
        {"keyboard row", keyboardRow, {layout::pitchWheel, layout::modulationWheel, layout::keyboard}, {}},
    };
    for (const auto& area : areas)
        expectHeld(area);
}

// The header's painted texts keep clear of the preset pill and of each other; the version's box runs
// past the header's foot, so only its centre line must lie in the header. The chevron lies on the
// preset name's button, which opens the menu it points to.
TEST(EditorLayout, HeaderTextsKeepClearOfThePresetPill)
{
    const Rect texts[] = {layout::wordmarkMaker, layout::wordmarkName, layout::version};
    for (const auto& r : texts)
    {
        SCOPED_TRACE(r.toString());
        EXPECT_FALSE(r.intersects(layout::presetPill));
        EXPECT_GT(r.getCentreY(), layout::header.getY());
        EXPECT_LT(r.getCentreY(), layout::header.getBottom());
    }
    EXPECT_FALSE(layout::version.intersects(layout::wordmarkMaker.getUnion(layout::wordmarkName)));
    EXPECT_TRUE(layout::presetName.toFloat().contains(layout::presetChevron));
    EXPECT_FALSE(layout::presetChevron.intersects(layout::nextPreset.toFloat()));
}

// The knobs share the width in equal columns: each knob and its texts stay inside its own column, for
// the face's four knobs and for one more or fewer.
TEST(EditorLayout, KnobColumnsShareTheWidth)
{
    for (int count : {3, 4, 5})
        for (int i = 0; i < count; ++i)
        {
            SCOPED_TRACE(std::to_string(i) + " of " + std::to_string(count));
            const auto c = layout::knobColumn(i, count);
            const Rect column = c.caption.withTop(c.knob.getY()).withBottom(c.value.getBottom());
            EXPECT_EQ(column.getX(), i * (layout::width / count));
            EXPECT_LE(column.getRight(), layout::width);
            for (const auto& part : {c.knob, c.leftEnd, c.rightEnd, c.rule})
                EXPECT_TRUE(column.contains(part)) << part.toString();
            EXPECT_EQ(c.knob.getCentreX(), column.getCentreX());
            EXPECT_FALSE(c.leftEnd.intersects(c.rightEnd));
            EXPECT_TRUE(layout::knobTexts.contains(c.caption.getUnion(c.value)));
        }
}

} // namespace
} // namespace ostria
