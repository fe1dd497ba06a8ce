#include "SettingsPage.h"

#include "Faces.h"
#include "OstriaViolinProcessor.h"

namespace ostria
{
namespace
{
const char* const headings[3] = {"P L A Y I N G", "C H A R A C T E R", "T U N I N G   A N D   O U T P U T"};

// Index of a row within its column.
int indexInColumn(const std::vector<std::unique_ptr<SettingsPage::Row>>& rows, size_t n)
{
    int i = 0;
    for (size_t k = 0; k < n; ++k)
        if (rows[k]->section == rows[n]->section) ++i;
    return i;
}
} // namespace

SettingsPage::SettingsPage(OstriaViolinProcessor& processor)
{
    for (const char* id :
         {"midi_mode", "string", "balance", "vel_curve", "attack", "release", "bend_range", "mpe_bend_range"})
        add(processor, 0, id, {});
    for (const char* id : {"grit", "tone", "sympathy", "wood_tone", "tone_test"})
        add(processor, 1, id, {});
    for (const char* id : {"a4", "vib_rate", "vib_delay", "room", "eq_low", "eq_high"})
        add(processor, 2, id, {});

    // Only the standalone knows its audio device manager.
    if (processor.deviceManager != nullptr)
    {
        outputSelector =
            std::make_unique<gui::AudioOutputSelector>(*processor.deviceManager, processor.showAudioSettings);
        addAndMakeVisible(*outputSelector);
    }
}

void SettingsPage::add(OstriaViolinProcessor& processor, int section, const char* parameterId,
                       juce::String label)
{
    auto row = std::make_unique<Row>();
    auto* parameter = processor.parameterTree.getParameter(parameterId);
    jassert(parameter != nullptr);
    row->section = section;
    row->label = label.isNotEmpty() ? label : parameter->getName(32);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
    {
        row->isChoice = true;
        for (int i = 0; i < choice->choices.size(); ++i)
            row->comboBox.addItem(choice->choices[i], i + 1);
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
        slider.getProperties().set("slim", true);
        row->sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            processor.parameterTree, parameterId, slider);
        auto* ranged = processor.parameterTree.getParameter(parameterId);
        slider.setDoubleClickReturnValue(true, ranged->convertFrom0to1(ranged->getDefaultValue()));
        slider.onValueChange = [this] { repaint(); };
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
    const int cw = (w - 80) / 3;
    const int hw = (cw - 20) / 2;
    int column2Rows = 0;
    for (size_t n = 0; n < rows.size(); ++n)
    {
        auto& row = *rows[n];
        const int k = row.section, i = indexInColumn(rows, n);
        if (row.isChoice)
            row.comboBox.setBounds(k * (cw + 10) + 30 + hw, 44 * i + 46, hw, 26);
        else
            row.slider.setBounds(k * (cw + 10) + 26, 44 * i + 64, cw - 12, 20);
        if (k == 2) ++column2Rows;
    }
    if (outputSelector != nullptr) outputSelector->setBounds(2 * cw + 50, 44 * column2Rows + 48, cw - 20, 50);
}

juce::Rectangle<int> SettingsPage::rowArea(size_t n) const
{
    const int cw = (getWidth() - 80) / 3;
    const auto& row = *rows[n];
    const int k = row.section, i = indexInColumn(rows, n);
    const juce::Rectangle<int> line(k * (cw + 10) + 30, 44 * i + 48, cw - 20, 16);
    return line.getUnion(row.isChoice ? row.comboBox.getBounds() : row.slider.getBounds());
}

void SettingsPage::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int cw = (w - 80) / 3;
    g.fillAll(juce::Colour(0xf017110d));

    const int headingX[3] = {30, cw + 40, 2 * cw + 50};
    g.setFont(gui::makeFont(2, 11.0f));
    for (int k = 0; k < 3; ++k)
    {
        g.setColour(juce::Colour(0xd9d8a660));
        g.drawText(headings[k], juce::Rectangle<int>(headingX[k], 14, cw - 20, 16),
                   juce::Justification::centredLeft);
        if (cw - 20 > 0)
        {
            g.setColour(juce::Colour(0x33d8a660));
            g.fillRect(headingX[k], 34, cw - 20, 1);
        }
    }

    const auto labelFont = gui::makeFont(1, 12.5f), valueFont = gui::makeFont(1, 11.5f);
    for (size_t n = 0; n < rows.size(); ++n)
    {
        auto& row = *rows[n];
        const juce::Rectangle<int> line(row.section * (cw + 10) + 30, 44 * indexInColumn(rows, n) + 48,
                                        cw - 20, 16);
        g.setFont(labelFont);
        g.setColour(juce::Colour(0xe6e9dcc8));
        g.drawText(row.label, line, juce::Justification::centredLeft);
        if (!row.isChoice)
        {
            g.setFont(valueFont);
            g.setColour(juce::Colour(0xffd8a660));
            g.drawText(row.slider.getTextFromValue(row.slider.getValue()), line,
                       juce::Justification::centredRight);
        }
    }

    g.setFont(gui::makeFont(1, 10.5f));
    g.setColour(juce::Colour(0xff9c8a74));
    g.drawText("Double-click any control to reset it", juce::Rectangle<int>(2 * cw + 50, h - 20, cw - 20, 14),
               juce::Justification::centredLeft);
}

} // namespace ostria
