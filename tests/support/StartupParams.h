#pragma once

#include "EngineParams.h"

namespace ostria::test
{
// The snapshot the processor takes with the start-up preset ("bowing" 0.84, "grit" 0.4, "glide" 116),
// which a default record holds. Header-only: the engine benchmark uses it without the test support
// library.
inline EngineParams startupParams()
{
    return EngineParams{};
}
} // namespace ostria::test
