/*
 * Builds the editor's settings page. Each parameter the table places on the settings face becomes
 * a row, a slider or a combo box tied to the processor's parameter tree by an attachment, and rows
 * are grouped by section into three columns. Every position comes from layout::settings, keyed by
 * section and by the row's index within its column, which indexInColumn derives from row order, so
 * resized, rowArea and paint agree. "Load..." opens an asynchronous file chooser whose results go
 * to loadTuningFiles. That function checks and reads the files, hands them to the processor's
 * tuning and leaves any refusal in tuningMessage for paint to show.
 */
#include "SettingsPage.h"

#include "EditorLayout.h"
#include "Faces.h"
#include "Palette.h"
#include "OstriaViolinProcessor.h"
#include "ParameterIds.h"
#include "files/UserFolders.h"

#include <utility>

namespace ostria
{
namespace
{
// Indexed by section 0 to 2, the same numbers rows carry in Row::section.
const char* const headings[3] = {"P L A Y I N G", "C H A R A C T E R", "T U N I N G   A N D   O U T P U T"};

// Index of a row within its column.
int indexInColumn(const std::vector<std::unique_ptr<SettingsPage::Row>>& rows, size_t n)
{
    // Counts the earlier rows of the same section. For sections [0, 1, 0, 2, 0], row 4 gets index
    // 2. Each call scans every earlier row, so a full pass over the page is quadratic in the row
    // count.
    int i = 0;
    for (size_t k = 0; k < n; ++k)
        if (rows[k]->section == rows[n]->section) ++i;
    return i;
}
} // namespace

SettingsPage::SettingsPage(OstriaViolinProcessor& processor) : owner(processor)
{
    // Rows are appended section by section in the order parametersAt returns them, and that order
    // fixes each row's place in its column.
    for (int section = 0; section < 3; ++section)
        for (const auto* def : parametersAt(FacePlace::settings, section))
            add(processor, *def);

    // Only the standalone knows its audio device manager.
    if (processor.deviceManager != nullptr)
    {
        // The selector is created only when a device manager exists, so resized and other code
        // must allow for a null outputSelector.
        outputSelector =
            std::make_unique<gui::AudioOutputSelector>(*processor.deviceManager, processor.showAudioSettings);
        addAndMakeVisible(*outputSelector);
    }

    loadTuningButton.setTooltip("Play in the tuning of a Scala scale (.scl), with its keyboard mapping "
                                "(.kbm) when you choose one too");
    clearTuningButton.setTooltip("Back to equal temperament");
    loadTuningButton.onClick = [this]
    {
        const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        // The chooser opens in the first example-tunings folder that exists, otherwise in the home
        // folder.
        const auto folder = tuningChooserFolder(
            installedTuningFolders(home, juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {})),
            home);
        // The chooser is kept as a member because launchAsync returns at once, and the chooser
        // must live until its callback runs.
        tuningChooser = std::make_unique<juce::FileChooser>("Load a tuning", folder, "*.scl;*.kbm");
        tuningChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                       juce::FileBrowserComponent::canSelectFiles |
                                       juce::FileBrowserComponent::canSelectMultipleItems,
                                   [this](const juce::FileChooser& chooser)
                                   {
                                       // Cancelling gives an empty result list, which leaves both
                                       // the tuning and the message as they were.
                                       if (chooser.getResults().isEmpty()) return;
                                       loadTuningFiles(chooser.getResults());
                                   });
    };
    clearTuningButton.onClick = [this]
    {
        // Clearing drops the tuning and any old refusal. The repaint lets tuningNameText show
        // equal temperament again.
        owner.tuning.clear();
        tuningMessage.clear();
        repaint();
    };
    addAndMakeVisible(loadTuningButton);
    addAndMakeVisible(clearTuningButton);
}

juce::File SettingsPage::tuningChooserFolder(const juce::Array<juce::File>& installed, const juce::File& home)
{
    // An empty list, or one without any existing folder, falls back to home.
    for (const auto& folder : installed)
        if (folder.isDirectory()) return folder;
    return home;
}

juce::Array<juce::File> SettingsPage::installedTuningFolders(const juce::File& home,
                                                             const juce::String& dataHome)
{
    // The order matters: tuningChooserFolder takes the first folder that exists, so the two
    // system-wide folders win over the user's own.
    const auto userShare = xdgFolder(dataHome, home.getChildFile(".local/share"));
    return {juce::File("/usr/share/quillmere-violin/tunings"),
            juce::File("/usr/local/share/quillmere-violin/tunings"),
            userShare.getChildFile("quillmere-violin/tunings")};
}

void SettingsPage::loadTuningFiles(const juce::Array<juce::File>& files)
{
    // Every file not ending in .kbm is counted as a scale, and when several of a kind are chosen
    // the last one is kept.
    juce::File scl, kbm;
    int scales = 0, maps = 0;
    for (const auto& f : files)
    {
        if (f.hasFileExtension("kbm"))
        {
            kbm = f;
            ++maps;
        }
        else
        {
            scl = f;
            ++scales;
        }
    }
    tuningMessage.clear();
    // Example: two .scl files give scales = 2 and are refused. One .scl with no .kbm passes. A
    // lone .kbm gives scales = 0 and is refused.
    if (scales != 1 || maps > 1) tuningMessage = "Choose one .scl file, and at most one .kbm with it";
    TuningFiles text;
    // Reads the scale and then the mapping into text. A pair is skipped once a message is set, or
    // when its file was never chosen (a default File, as kbm is when no mapping was picked).
    for (auto [file, into] : {std::pair<const juce::File*, std::string*>{&scl, &text.scl}, {&kbm, &text.kbm}})
    {
        if (tuningMessage.isNotEmpty() || *file == juce::File()) continue;
        juce::MemoryBlock bytes;
        // Tuning files are small text files; a megabyte is far more than any scale needs.
        if (file->getSize() > (1 << 20) || !file->loadFileAsData(bytes))
            tuningMessage = "Couldn't read " + file->getFileName();
        else
            into->assign(static_cast<const char*>(bytes.getData()), bytes.getSize());
        if (file == &kbm && into->empty()) *into = "\n"; // an empty mapping is no mapping, not none
    }
    if (tuningMessage.isEmpty())
    {
        // The scale's file name without extension becomes the tuning's name, which tuningNameText
        // later shows. A non-empty returned string is a refusal.
        const std::string error = owner.tuning.load(text, scl.getFileNameWithoutExtension().toStdString());
        const std::string scalePrefix = "scale: ", mapPrefix = "keyboard mapping: ";
        // rfind(prefix, 0) == 0 tests whether the error starts with the prefix. The prefix tells
        // which file the loader objected to, so the message names that file and drops the prefix.
        // An error with neither prefix is put on the scale.
        if (error.rfind(scalePrefix, 0) == 0)
            tuningMessage = scl.getFileName() + ": " + juce::String(error.substr(scalePrefix.size()));
        else if (error.rfind(mapPrefix, 0) == 0)
            tuningMessage = kbm.getFileName() + ": " + juce::String(error.substr(mapPrefix.size()));
        else if (!error.empty())
            tuningMessage = scl.getFileName() + ": " + juce::String(error);
    }
    // Repaints to show the new tuning name or the refusal.
    repaint();
}

juce::String SettingsPage::tuningNameText() const
{
    // Reads the tuning's saved state. A tuning without a name still shows a generic label instead
    // of a blank.
    const auto saved = owner.tuning.saved();
    if (!saved.active) return "Equal temperament";
    return saved.name.empty() ? juce::String("Scala tuning") : juce::String::fromUTF8(saved.name.c_str());
}

juce::Rectangle<int> SettingsPage::tuningArea() const
{
    // One line under the second column's rows, clear of the other-copy notice that may show below them
    // and of the third column, which the output selector fills in the standalone.
    return layout::settings::tuning(getWidth());
}

void SettingsPage::add(OstriaViolinProcessor& processor, const ParameterDef& def)
{
    // The Row is heap-held, so its components keep their addresses when rows grows. The slider
    // lambda below relies on this when it captures &slider.
    auto row = std::make_unique<Row>();
    const char* parameterId = def.id;
    row->section = def.face.section;
    row->label = def.name;

    if (def.isChoice())
    {
        row->isChoice = true;
        // Item ids start at 1 because a ComboBox reserves id 0 for no selection. The attachment
        // maps choice index i to id i + 1.
        for (int i = 0; i < def.choices.count; ++i)
            row->comboBox.addItem(def.choices.list[i].name, i + 1);
        row->comboBox.setTitle(row->label);
        row->comboBoxAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
            processor.parameterTree, parameterId, row->comboBox);
        addAndMakeVisible(row->comboBox);
    }
    else
    {
        auto& slider = row->slider;
        slider.setComponentID(parameterId);
        slider.setTitle(row->label);
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // The "slim" property is only set here; whatever draws the slider reads it.
        slider.getProperties().set("slim", true);
        row->sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            processor.parameterTree, parameterId, slider);
        auto* ranged = processor.parameterTree.getParameter(parameterId);
        // getDefaultValue is normalised, so it is converted back to the parameter's own range
        // before it becomes the slider's reset value.
        slider.setDoubleClickReturnValue(true, ranged->convertFrom0to1(ranged->getDefaultValue()));
        // The slider has no text box and paint draws its value text, so every change must repaint
        // the page.
        slider.onValueChange = [this] { repaint(); };
        // The parameter id is copied into a juce::String so the callback does not depend on the
        // table's char pointer.
        slider.onTypeValue = [this, &slider, id = juce::String(parameterId)]
        {
            if (onTypeValue) onTypeValue(slider, id);
        };
        addAndMakeVisible(slider);
    }
    rows.push_back(std::move(row));
}

void SettingsPage::resized()
{
    const int w = getWidth();
    // Counts the rows of the third column so the output selector can be placed below them.
    int column2Rows = 0;
    for (size_t n = 0; n < rows.size(); ++n)
    {
        auto& row = *rows[n];
        const int k = row.section, i = indexInColumn(rows, n);
        if (row.isChoice)
            row.comboBox.setBounds(layout::settings::rowChoice(k, i, w));
        else
            row.slider.setBounds(layout::settings::rowSlider(k, i, w));
        if (k == 2) ++column2Rows;
    }
    if (outputSelector != nullptr)
        outputSelector->setBounds(layout::settings::outputSelector(column2Rows, w));
    const auto tuningRow = tuningArea();
    clearTuningButton.setBounds(layout::settings::clearTuning(tuningRow));
    loadTuningButton.setBounds(layout::settings::loadTuning(tuningRow));
}

juce::Rectangle<int> SettingsPage::rowArea(size_t n) const
{
    const auto& row = *rows[n];
    // A row's whole line is the union of its label line and its control's bounds, whichever
    // control it uses.
    return layout::settings::rowLine(row.section, indexInColumn(rows, n), getWidth())
        .getUnion(row.isChoice ? row.comboBox.getBounds() : row.slider.getBounds());
}

void SettingsPage::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(gui::colours::settingsVeil));

    g.setFont(gui::makeFont(gui::styles::heading));
    for (int k = 0; k < 3; ++k)
    {
        g.setColour(juce::Colour(gui::colours::accentText));
        g.drawText(headings[k], layout::settings::heading(k, w), juce::Justification::centredLeft);
        const auto rule = layout::settings::headingRule(k, w);
        // The layout may give a heading a rule of zero width, and no rule is drawn then.
        if (rule.getWidth() > 0)
        {
            g.setColour(juce::Colour(gui::colours::accentRule));
            g.fillRect(rule);
        }
    }

    const auto labelFont = gui::makeFont(gui::styles::control),
               valueFont = gui::makeFont(gui::styles::settingValue);
    for (size_t n = 0; n < rows.size(); ++n)
    {
        auto& row = *rows[n];
        const auto line = layout::settings::rowLine(row.section, indexInColumn(rows, n), w);
        g.setFont(labelFont);
        g.setColour(juce::Colour(gui::colours::textLabel));
        g.drawText(row.label, line, juce::Justification::centredLeft);
        if (!row.isChoice)
        {
            g.setFont(valueFont);
            g.setColour(juce::Colour(gui::colours::accent));
            // The value is drawn right-aligned on the same line as the label, in the slider's own
            // text form.
            g.drawText(row.slider.getTextFromValue(row.slider.getValue()), line,
                       juce::Justification::centredRight);
        }
    }

    const auto tuningRow = tuningArea();
    g.setFont(labelFont);
    g.setColour(juce::Colour(gui::colours::textLabel));
    g.drawText("Tuning", layout::settings::tuningLine(tuningRow), juce::Justification::centredLeft);
    g.setFont(valueFont);
    g.setColour(juce::Colour(gui::colours::accent));
    // The final true lets a long tuning name end in an ellipsis instead of spilling over.
    g.drawText(tuningNameText(), layout::settings::tuningName(tuningRow), juce::Justification::centredRight,
               true);
    if (tuningMessage.isNotEmpty())
    {
        g.setFont(gui::makeFont(gui::styles::hint));
        g.setColour(juce::Colour(gui::colours::textError));
        // A refusal may wrap to at most two lines within its area.
        g.drawFittedText(tuningMessage, layout::settings::tuningMessage(tuningRow),
                         juce::Justification::topLeft, 2);
    }

    g.setFont(gui::makeFont(gui::styles::hint));
    g.setColour(juce::Colour(gui::colours::textDim));
    g.drawText("Double-click any control to reset it", layout::settings::resetHint(w, h),
               juce::Justification::centredLeft);
}

} // namespace ostria
