#include "EditorTestSupport.h"

#include "editor/PresetMenu.h"
#include "editor/ViolinLook.h"

namespace ostria::testing
{
namespace
{

// One line of the menu as a reader sees it: "# Section" for a header, "Name" or "Name *" (ticked) with
// its result number for an item.
struct Line
{
    std::string text;
    int result = 0;
    bool operator==(const Line& o) const { return text == o.text && result == o.result; }
};

std::vector<Line> lines(const juce::PopupMenu& menu)
{
    std::vector<Line> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            out.push_back({"# " + item.text.toStdString(), 0});
        else
            out.push_back(
                {item.text.toStdString() + (item.isTicked ? " *" : "") + (item.isEnabled ? "" : " (off)"),
                 item.itemID});
    }
    return out;
}

class PresetMenuTest : public EditorFixture
{
  protected:
    std::vector<Line> menuLines(std::vector<std::string>* ids = nullptr) const
    {
        juce::PopupMenu menu;
        auto made = gui::buildPresetMenu(processor->presetLibrary, processor->currentPresetId, menu);
        if (ids != nullptr) *ids = made;
        return lines(menu);
    }
    int resultOf(const std::string& name) const
    {
        for (const auto& l : menuLines())
            if (l.text == name || l.text == name + " *") return l.result;
        return 0;
    }
    void rebuildWithUserPresets()
    {
        temp.write("a.violinpreset", R"({"name": "Twin", "category": "Room", "params": {"glide": 300}})");
        temp.write("b.violinpreset", R"({"name": "Twin", "category": "Classic", "params": {"glide": 200}})");
        temp.write("c.violinpreset", R"({"name": "Airy", "category": "Room", "params": {"reverb": 0.9}})");
        rebuild();
    }
};

TEST_F(PresetMenuTest, FactoryPresetsInTheirSectionsWithTheStartUpPresetTicked)
{
    std::vector<std::string> ids;
    const std::vector<Line> expected{{"# Classic", 0},
                                     {"Natural Bow", 1},
                                     {"Concert", 2},
                                     {"Keyboard", 3},
                                     {"Mod Wheel Bow", 4},
                                     {"Expression Bow", 5},
                                     {"Pizzicato", 6},
                                     {"# Tone", 0},
                                     {"Steel Strings", 7},
                                     {"Steel Live Player", 8},
                                     {"Bright Wood", 9},
                                     {"Bright and Clean", 10},
                                     {"Bright Live Player *", 11},
                                     {"Mellow Wood", 12},
                                     {"Mellow Classic", 13},
                                     {"Mellow Live Player", 14},
                                     {"# Character", 0},
                                     {"Sul Tasto", 15},
                                     {"Sul Ponticello", 16},
                                     {"Pressed", 17},
                                     {"Flautando", 18},
                                     {"Harmonics", 19},
                                     {"Muted Strings", 20},
                                     {"# Indian", 0},
                                     {"Carnatic Slides", 21},
                                     {"Carnatic Keyboard", 22},
                                     {"Hindustani Drone Strings", 23},
                                     {"# Fiddle", 0},
                                     {"Fiddle", 24},
                                     {"Fiddle Keyboard", 25},
                                     {"# Room", 0},
                                     {"Close and Dry", 26},
                                     {"Concert Hall", 27}};
    EXPECT_EQ(menuLines(&ids), expected);
    ASSERT_EQ(ids.size(), 27u);
    EXPECT_EQ(ids[10], "factory/Bright Live Player");
    EXPECT_EQ(ids[0], "factory/Natural Bow");
}

TEST_F(PresetMenuTest, TickFollowsTheCurrentIdNotTheChangedMark)
{
    set("grit", 0.9f);
    ASSERT_TRUE(processor->presetDirty.load());
    EXPECT_EQ(resultOf("Bright Live Player *"), 11); // still ticked while changed

    processor->currentPresetId = std::string(); // as after restoring a state with no preset
    for (const auto& l : menuLines())
        EXPECT_EQ(l.text.find(" *"), std::string::npos) << l.text;
}

TEST_F(PresetMenuTest, UserPresetsFollowUnderUserAndSameNamesShareTheTick)
{
    rebuildWithUserPresets();
    processor->applyPreset(*processor->presetLibrary.findPreset("user/Twin"));
    const auto all = menuLines();
    ASSERT_EQ(all.size(), 33u + 4u);
    // The Room section keeps the factory presets only; "User" comes last, in the library's order. Two
    // presets of one name are told apart by their files.
    std::vector<Line> tail{{"# Room", 0}, {"Close and Dry", 26}, {"Concert Hall", 27}, {"# User", 0},
                           {"Airy", 28},  {"Twin  (a) *", 29},   {"Twin  (b) *", 30}};
    if (processor->presetLibrary.userPresets[1].file.getFileName() == "b.violinpreset")
        std::swap(tail[5].text, tail[6].text); // the order of equal names is the sort's
    EXPECT_EQ(std::vector<Line>(all.end() - 7, all.end()), tail);
}

TEST_F(PresetMenuTest, ChosenItemIsAppliedAndNothingElseIs)
{
    rebuildWithUserPresets();
    juce::TextButton button;
    std::vector<std::string> ids;
    menuLines(&ids);

    struct Case
    {
        int result;
        const char* expectedId;
        float expectedGlide;
    };
    // 0 is a dismissed menu; 31 and -1 lie outside the list; 30 is the second "Twin", which resolves to
    // the first of that name; 11 applies the current preset again and clears the changed mark.
    const auto& firstTwin = processor->presetLibrary.userPresets[1]; // "Airy", then the two "Twin"
    ASSERT_EQ(firstTwin.name, "Twin");
    const float twinGlide = firstTwin.params.at("glide");
    const Case cases[] = {{0, "factory/Bright Live Player", 555.0f},
                          {-1, "factory/Bright Live Player", 555.0f},
                          {31, "factory/Bright Live Player", 555.0f},
                          {30, "user/Twin", twinGlide},
                          {11, "factory/Bright Live Player", 116.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        processor->applyPreset(*processor->presetLibrary.findPreset("factory/Bright Live Player"));
        set("glide", 555.0f);
        gui::presetMenuResultHandler(*processor, button, ids)(c.result);
        EXPECT_EQ(processor->currentPresetId, c.expectedId);
        EXPECT_NEAR(get("glide"), c.expectedGlide, 0.5f);
        EXPECT_EQ(processor->presetDirty.load(), c.expectedGlide == 555.0f);
    }
}

TEST_F(PresetMenuTest, ResultAfterTheButtonIsGoneChangesNothing)
{
    auto button = std::make_unique<juce::TextButton>();
    std::vector<std::string> ids;
    menuLines(&ids);
    auto handler = gui::presetMenuResultHandler(*processor, *button, ids);
    button.reset(); // the editor closed while the menu was open
    handler(1);
    EXPECT_EQ(processor->currentPresetId, "factory/Bright Live Player");
}

// The whole path through a real click: the button opens the menu (here inside a headless window, as the
// look hands the menu a parent), the menu takes the editor's look, and closing it without a choice, or
// after the button is gone, changes nothing.
struct MenuInWindowLook : gui::ViolinLook
{
    juce::Component* parent = nullptr;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override
    {
        return parent;
    }
};

class PresetMenuClickTest : public EditorFixture
{
  protected:
    void SetUp() override
    {
        look.parent = &window;
        window.setSize(600, 800);
        window.setLookAndFeel(&look);
        button = std::make_unique<juce::TextButton>();
        button->setBounds(200, 10, 200, 30);
        button->getProperties().set("menuLook", true);
        window.addAndMakeVisible(*button);
        window.show();
        gui::setUpPresetMenu(*processor, *button);
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        deliverCallbacks();
        button.reset();
        window.setLookAndFeel(nullptr);
    }
    static void deliverCallbacks() { dispatchPendingMessages(); }
    juce::Component* openMenu() const
    {
        for (auto* child : window.getChildren())
            if (child != button.get()) return child;
        return nullptr;
    }

    MenuInWindowLook look;
    OnScreen<juce::Component> window;
    std::unique_ptr<juce::TextButton> button;
};

TEST_F(PresetMenuClickTest, ClickOpensTheMenuInTheEditorsLookAndDismissingChangesNothing)
{
    set("glide", 555.0f);
    button->onClick(); // what a click on the button runs
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(&menu->getLookAndFeel(), &look);
    EXPECT_GE(menu->getWidth(), button->getWidth());

    juce::PopupMenu::dismissAllActiveMenus();
    deliverCallbacks();
    EXPECT_NEAR(get("glide"), 555.0f, 0.5f);
    EXPECT_TRUE(processor->presetDirty.load());
}

TEST_F(PresetMenuClickTest, ClosingTheEditorWithTheMenuOpenChangesNothing)
{
    button->onClick();
    ASSERT_NE(openMenu(), nullptr);
    button.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    deliverCallbacks();
    EXPECT_EQ(processor->currentPresetId, "factory/Bright Live Player");
    EXPECT_FALSE(processor->presetDirty.load());
}

TEST_F(PresetMenuClickTest, HiddenButtonOpensNothing)
{
    button->setVisible(false);
    button->onClick();
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(PresetMenuClickTest, AVeryLongNameLeavesTheMenuNoWiderThanItsCap)
{
    const std::string longName(300, 'W');
    temp.write("long.violinpreset",
               R"({"name": ")" + longName + R"(", "category": "Room", "params": {"glide": 300}})");
    rebuild();
    ASSERT_EQ(processor->presetLibrary.userPresets.size(), 1u);
    gui::setUpPresetMenu(*processor, *button);
    // Room for the whole name, were the menu to take it, and for every item in one column.
    window.setSize(3000, 1200);
    button->onClick();
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const int border = 2 * look.getPopupMenuBorderSize();
    EXPECT_LE(menu->getWidth(), gui::ViolinLook::maxMenuItemWidth + border + 4);
    EXPECT_GE(menu->getWidth(), button->getWidth()) << menu->getWidth();
}

} // namespace
} // namespace ostria::testing
