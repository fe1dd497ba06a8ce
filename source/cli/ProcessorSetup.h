#pragma once

#include "OstriaViolinProcessor.h"

#include <string>

namespace ostria::cli
{

// One line per parameter, in index order: id, name, default real value, text of the default.
std::string parameterListing(OstriaViolinProcessor& processor);

// Applies "ID=VALUE": a real value within the parameter's range, or for a choice its index or item name
// (letter case ignored). Returns the reason when the setting cannot be used.
std::string applySetting(OstriaViolinProcessor& processor, const std::string& setting);

// Restores a state file written by this instrument. Returns the reason when the file cannot be read or
// is not such a state.
std::string restoreStateFile(OstriaViolinProcessor& processor, const std::string& path);

// Loads a Scala scale and (when `kbmPath` is not empty) keyboard mapping as the processor's tuning.
// Returns the reason, naming the file and the line, when they cannot be used.
std::string loadTuningFiles(OstriaViolinProcessor& processor, const std::string& sclPath,
                            const std::string& kbmPath);

} // namespace ostria::cli
