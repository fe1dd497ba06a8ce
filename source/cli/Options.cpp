/*
 * Turns the command-line arguments into RenderOptions, with strict number parsing and the usage
 * text. parseOptions walks the arguments once: it splits an inline --option=value, takes a value
 * from the next argument for options that need one, checks and stores each, and stops at the first
 * problem. Every error message passes through oneLine. Later single-valued options replace earlier
 * ones, while each --set is kept in order. After the walk it checks how options combine and
 * whether anything is to be rendered, unless help or a listing was asked for.
 */
#include "Options.h"

#include "UserPresetStore.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ostria::cli
{

std::optional<double> parseReal(const std::string& text)
{
    // Decimal notation only: the C library would also read "0x10" (16), "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be consumed; a result out of range sets ERANGE and is refused, so
    // "1e999" fails rather than becoming infinity.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parseInteger(const std::string& text)
{
    // strtoll would skip leading blanks, so they are refused here, and trailing text fails the end
    // check. A sign is accepted, "+7" giving 7 and "-3" giving -3, so callers check the range.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
    return v;
}

std::string usageText()
{
    return "usage: violin-render [INPUT.mid] [-o OUT.wav] [--note N[:VELOCITY[:SECONDS]]] [--rate HZ]\n"
           "                     [--block N] [--tail SECONDS] [--set ID=VALUE]... [--list-params] [--quiet]\n"
           "                     [--preset ID] [--list-presets] [--preset-folder DIR] [--state FILE]\n"
           "                     [--save-state FILE] [--save-preset FILE --name NAME [--category C]]\n"
           "                     [--scl FILE [--kbm FILE]]\n"
           "Renders a MIDI performance (or one note) through the violin to a 32-bit float stereo WAV file.\n"
           "  INPUT.mid            standard MIDI file, format 0 or 1\n"
           "  -o OUT.wav           output file (default out.wav); \"-\" for standard output\n"
           "  --note N[:V[:S]]     play note N (0-127) at velocity V (1-127, default 100) for S seconds "
           "(default 2)\n"
           "  --rate HZ            sample rate, 22050 to 192000 (default 48000)\n"
           "  --block N            samples per processing block, 1 to 8192 (default 512)\n"
           "  --tail SECONDS       time rendered after the last event, 0 to 3600 (default 2)\n"
           "  --set ID=VALUE       set a parameter to a real value, or a choice by index or item name\n"
           "  --list-params        list the parameters: id, name, default value, default text\n"
           "  --preset ID          apply a preset, e.g. \"factory/Pizzicato\"\n"
           "  --list-presets       list the preset ids\n"
           "  --preset-folder DIR  folder holding the user presets' \"Presets\" folder\n"
           "  --state FILE         restore a saved state before rendering\n"
           "  --save-state FILE    write the state after rendering\n"
           "  --save-preset FILE   write the settings as a user preset file (.violinpreset) named by\n"
           "                       --name NAME, filed under --category (Classic, Tone, Character, Indian,\n"
           "                       Fiddle or Room; default Classic); without an input, nothing is rendered\n"
           "  --scl FILE           play in the tuning of a Scala scale file\n"
           "  --kbm FILE           with --scl: the Scala keyboard mapping (default: degree 0 on note 60,\n"
           "                       note 69 at a4_tuning)\n"
           "  --quiet              no progress bar\n"
           "Order of settings: --state, then --preset, then each --set; --scl replaces a state's tuning.\n";
}

namespace
{
// Splits at every colon and keeps empty fields: "60::1" gives three fields, and the empty velocity
// then fails as no integer. Fields left out keep the defaults already in note.
std::string parseNote(const std::string& text, NoteSpec& note)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() > 3) return "--note takes N[:VELOCITY[:SECONDS]], got '" + text + "'";
    const auto n = parseInteger(fields[0]);
    if (!n || *n < 0 || *n > 127)
        return "--note: the note must be an integer from 0 to 127, got '" + fields[0] + "'";
    note.note = int(*n);
    if (fields.size() > 1)
    {
        const auto v = parseInteger(fields[1]);
        if (!v || *v < 1 || *v > 127)
            return "--note: the velocity must be an integer from 1 to 127, got '" + fields[1] + "'";
        note.velocity = int(*v);
    }
    if (fields.size() > 2)
    {
        const auto s = parseReal(fields[2]);
        // Unlike the note and velocity, the length may be fractional, for example "0.25"; it must
        // be positive and at most an hour.
        if (!s || *s <= 0.0 || *s > 3600.0)
            return "--note: the length must be more than 0 and at most 3600 seconds, got '" + fields[2] + "'";
        note.seconds = *s;
    }
    return {};
}
} // namespace

// Bytes below 0x20 and DEL become '?'; bytes from 0x80 up, as in UTF-8 names, are kept.
std::string oneLine(std::string message)
{
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return message;
}

ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult result;
    RenderOptions& o = result.options;
    auto fail = [&result](std::string message)
    {
        result.error = oneLine(std::move(message));
        return result;
    };

    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only options starting with "--" may carry an inline value, split at the first '=':
        // "--set=a=1" gives option --set with value "a=1". A short option such as "-o=x" is not
        // split and ends as an unknown option.
        if (arg.rfind("--", 0) == 0)
            if (const size_t eq = arg.find('='); eq != std::string::npos)
            {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        const auto takesValue = [&arg](const char* name) { return arg == name; };
        const bool valued = takesValue("-o") || takesValue("--output") || takesValue("--note") ||
                            takesValue("--rate") || takesValue("--block") || takesValue("--tail") ||
                            takesValue("--set") || takesValue("--preset") || takesValue("--preset-folder") ||
                            takesValue("--state") || takesValue("--save-state") ||
                            takesValue("--save-preset") || takesValue("--name") || takesValue("--category") ||
                            takesValue("--scl") || takesValue("--kbm");
        std::string value;
        // A value taken from the next argument is used as it stands even when it begins with '-',
        // so "-o --quiet" writes to a file named --quiet.
        if (valued)
        {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return fail("option " + arg + " needs a value");
        }
        else if (inlineValue)
        {
            return fail("option " + arg + " takes no value");
        }

        if (arg == "-o" || arg == "--output")
        {
            // An empty file name, inline or as the next argument, is refused.
            if (value.empty()) return fail("option " + arg + " needs a file name");
            o.output = value;
        }
        else if (arg == "--note")
        {
            NoteSpec note;
            if (auto error = parseNote(value, note); !error.empty()) return fail(error);
            o.note = note;
        }
        else if (arg == "--rate")
        {
            const auto v = parseInteger(value);
            if (!v || *v < 22050 || *v > 192000)
                return fail("--rate must be an integer from 22050 to 192000 Hz, got '" + value + "'");
            o.rate = int(*v);
        }
        else if (arg == "--block")
        {
            const auto v = parseInteger(value);
            if (!v || *v < 1 || *v > 8192)
                return fail("--block must be an integer from 1 to 8192, got '" + value + "'");
            o.block = int(*v);
        }
        else if (arg == "--tail")
        {
            const auto v = parseReal(value);
            if (!v || *v < 0.0 || *v > 3600.0)
                return fail("--tail must be from 0 to 3600 seconds, got '" + value + "'");
            o.tail = *v;
        }
        else if (arg == "--set")
        {
            const size_t eq = value.find('=');
            // The ID before '=' must not be empty, while the value after it may be; the whole text
            // is stored as given.
            if (eq == std::string::npos || eq == 0) return fail("--set takes ID=VALUE, got '" + value + "'");
            o.settings.push_back(value);
        }
        else if ((arg == "--preset" || arg == "--preset-folder" || arg == "--state" ||
                  arg == "--save-state" || arg == "--save-preset" || arg == "--name" || arg == "--category" ||
                  arg == "--scl" || arg == "--kbm") &&
                 value.empty())
            return fail("option " + arg + " needs a non-empty value");
        else if (arg == "--preset")
            o.preset = value;
        else if (arg == "--preset-folder")
            o.presetFolder = value;
        else if (arg == "--state")
            o.stateFile = value;
        else if (arg == "--save-state")
            o.saveStateFile = value;
        else if (arg == "--scl")
            o.sclFile = value;
        else if (arg == "--kbm")
            o.kbmFile = value;
        else if (arg == "--save-preset")
            o.savePresetFile = value;
        else if (arg == "--name")
            o.presetName = value;
        else if (arg == "--category")
        {
            bool known = false;
            // The value must match an entry of kPresetCategoryNames exactly, case included.
            for (const char* name : kPresetCategoryNames)
                known = known || value == name;
            if (!known)
                return fail("--category must be Classic, Tone, Character, Indian, Fiddle or Room, got '" +
                            value + "'");
            o.presetCategory = value;
        }
        else if (arg == "--list-params")
            o.listParams = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--quiet" || arg == "-q")
            o.quiet = true;
        else if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (!arg.empty() && arg[0] == '-')
            return fail("unknown option '" + arg + "'");
        else if (!o.input.empty())
            return fail("more than one input file ('" + o.input + "' and '" + arg + "')");
        else if (arg.empty())
            return fail("empty input file name");
        else
            o.input = arg;
    }

    // Help and listings return before the combination checks, so they work even when the rest of
    // the command line is incomplete.
    if (o.help || o.listParams || o.listPresets) return result;
    if (!o.kbmFile.empty() && o.sclFile.empty()) return fail("--kbm maps a scale: give --scl with it");
    // --save-preset and --name must come together or not at all.
    if (o.savePresetFile.empty() != o.presetName.empty())
        return fail(o.savePresetFile.empty() ? "--name names the preset of --save-preset, which is missing"
                                             : "--save-preset needs the preset's name: --name NAME");
    // Without --save-preset, only a category other than the default is noticed: "--category
    // Classic" on its own passes.
    if (o.savePresetFile.empty() && o.presetCategory != "Classic")
        return fail("--category files the preset of --save-preset, which is missing");
    // A name that cleanPresetName reduces to nothing is refused.
    if (!o.presetName.empty() && cleanPresetName(o.presetName).empty())
        return fail("--name must hold a name in UTF-8 (not only blanks), got '" + o.presetName + "'");
    // Saving a preset needs no performance: without an input nothing is rendered.
    if (!o.savePresetFile.empty() && o.input.empty() && !o.note) return result;
    // Otherwise exactly one of a MIDI file and --note must be given.
    if (o.input.empty() && !o.note) return fail("nothing to render: give a MIDI file or --note");
    if (!o.input.empty() && o.note) return fail("give either a MIDI file or --note, not both");
    return result;
}

} // namespace ostria::cli
