// A user preset file: the bytes are parsed as the library parses a ".violinpreset" file; a preset that
// parses is applied, and every parameter must then be usable.
#include "FuzzSupport.h"

#include "InputGuards.h"
#include "Preset.h"

using namespace ostria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxJsonTextBytes) return 0;
    const auto json = parseJsonBytes({reinterpret_cast<const char*>(data), size});
    auto preset = parsePreset(json);
    if (!preset) return 0;
    fuzz::check(!preset->name.empty(), "a preset without a name");
    for (const auto& [id, value] : preset->params)
        fuzz::check(!std::isnan(value), "a preset value that is not a number");
    preset->isUser = true;

    auto& processor = fuzz::sharedProcessor();
    processor.applyPreset(*preset);
    fuzz::checkParameters(processor);
    fuzz::check(processor.currentPresetId == presetId(*preset), "the applied preset is not the current one");
    return 0;
}
