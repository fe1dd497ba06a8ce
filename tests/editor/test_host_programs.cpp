#include "ProcessorFixture.h"

#include "editor/PresetMenu.h"

#include <gtest/gtest.h>

namespace ostria
{
namespace
{
using HostPrograms = testing::ProcessorFixture;

std::vector<std::string> menuIds(const OstriaViolinProcessor& processor)
{
    juce::PopupMenu menu;
    return gui::buildPresetMenu(processor.presetLibrary, processor.currentPresetId, menu);
}

std::vector<std::string> programNames(OstriaViolinProcessor& processor)
{
    std::vector<std::string> names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.push_back(processor.getProgramName(i).toStdString());
    return names;
}

std::string nameOf(const std::string& id)
{
    return id.substr(id.find('/') + 1);
}

TEST_F(HostPrograms, ListTheMenusPresetsInItsOrderAndChoosingOneIsChoosingItInTheMenu)
{
    temp.write("z.violinpreset", R"({"name": "Zither/Like", "category": "Room", "params": {"glide": 300}})");
    temp.write("a.violinpreset", R"({"name": "Airy", "category": "Classic", "params": {"reverb": 0.9}})");
    build();

    const auto ids = menuIds(*processor);
    ASSERT_EQ(ids.size(), 29u);
    EXPECT_EQ(processor->programIds(), ids);
    std::vector<std::string> names;
    for (const auto& id : ids)
        names.push_back(nameOf(id));
    EXPECT_EQ(programNames(*processor), names);
    EXPECT_EQ(names.back(), "Zither/Like");

    // The start-up preset is the current program; each program applies its preset as the menu would.
    EXPECT_EQ(processor->getCurrentProgram(), 10);
    for (const int index : {0, 17, 27, 28})
    {
        SCOPED_TRACE(index);
        set("glide", 555.0f);
        processor->setCurrentProgram(index);
        EXPECT_EQ(processor->currentPresetId, ids[size_t(index)]);
        EXPECT_FALSE(processor->presetDirty.load());
        EXPECT_EQ(processor->getCurrentProgram(), index);
        EXPECT_NEAR(get("glide"),
                    processor->presetLibrary.findPreset(ids[size_t(index)])->params.count("glide")
                        ? processor->presetLibrary.findPreset(ids[size_t(index)])->params.at("glide")
                        : defaultOf("glide"),
                    0.5f);
    }

    // Outside the list, or a program whose preset was deleted since: nothing changes.
    set("glide", 555.0f);
    const auto before = allValues();
    processor->setCurrentProgram(-1);
    processor->setCurrentProgram(29);
    ASSERT_EQ(processor->deleteUserPreset(processor->presetLibrary.findPreset("user/Airy")->file), "");
    processor->setCurrentProgram(27);
    EXPECT_EQ(allValues(), before);
    EXPECT_EQ(processor->getProgramName(29), "");
    EXPECT_EQ(processor->getProgramName(-1), "");
}

TEST_F(HostPrograms, AnLv2InstanceOffersTheFactoryPresetsOnly)
{
    // The LV2 bundle's presets are written when it is built and name programs by index: the builder's
    // own presets must not end up in the bundle, nor shift what an index means.
    temp.write("a.violinpreset", R"({"name": "Airy", "category": "Classic"})");
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    OstriaViolinProcessor lv2(temp.folder);
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    auto ids = menuIds(lv2);
    ASSERT_EQ(ids.back(), "user/Airy");
    ids.pop_back();
    EXPECT_EQ(lv2.programIds(), ids);
    EXPECT_EQ(lv2.getNumPrograms(), 27);
}

} // namespace
} // namespace ostria
