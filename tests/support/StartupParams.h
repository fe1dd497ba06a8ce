#pragma once

#include "EngineParams.h"

namespace ostria::test
{
// The instrument as it starts ("bowing" 0.84, "grit" 0.4, "glide" 116: a default snapshot) but with the
// smooth body, which the engine's measurements and the sound guard's references were made with.
// Header-only: the engine benchmark uses it without the test support library.
inline EngineParams startupParams()
{
    EngineParams p;
    p.bodyVoicing = int(BodyVoicing::smooth);
    return p;
}
} // namespace ostria::test
