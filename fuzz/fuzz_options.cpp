// violin-render's command line: the input is split into arguments at zero bytes. A command line that
// parses holds only values inside the documented limits, and each of its --set settings either applies
// (leaving every parameter usable) or gives a reason.
#include "FuzzSupport.h"

#include "Options.h"
#include "ProcessorSetup.h"

using namespace ostria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(char(data[i]));
    }

    const auto result = cli::parseOptions(args);
    if (!result.error.empty())
    {
        fuzz::check(result.error.find('\n') == std::string::npos, "an error message of more than one line");
        return 0;
    }
    const auto& o = result.options;
    fuzz::check(o.rate >= 22050 && o.rate <= 192000, "a rate outside its limits");
    fuzz::check(o.block >= 1 && o.block <= 8192, "a block size outside its limits");
    fuzz::check(std::isfinite(o.tail) && o.tail >= 0.0 && o.tail <= 3600.0, "a tail outside its limits");
    if (o.note)
    {
        fuzz::check(o.note->note >= 0 && o.note->note <= 127, "a note outside 0 to 127");
        fuzz::check(o.note->velocity >= 1 && o.note->velocity <= 127, "a velocity outside 1 to 127");
        fuzz::check(o.note->seconds > 0.0 && o.note->seconds <= 3600.0, "a note length outside its limits");
    }
    fuzz::check(o.help || o.listParams || o.listPresets || o.input.empty() != !o.note,
                "neither or both of a MIDI file and a note");

    auto& processor = fuzz::sharedProcessor();
    for (const auto& setting : o.settings)
    {
        const auto reason = cli::applySetting(processor, setting);
        fuzz::check(reason.find('\n') == std::string::npos, "a reason of more than one line");
    }
    fuzz::checkParameters(processor);
    return 0;
}
