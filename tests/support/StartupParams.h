#pragma once

#include "EngineParams.h"

namespace ostria::test
{
// The snapshot the processor takes with the start-up preset: "bowing" 0.84, "grit" 0.4, "glide" 116,
// the body built with value 0 as every snapshot writes it. Header-only: the engine benchmark uses it
// without the test support library.
inline EngineParams startupParams()
{
    EngineParams p;
    p.bodyBuildValue = 0.0f;
    p.bowingInverse = 0.16f;
    p.gritFriction = grit::friction(0.4f);
    p.gritLevel = grit::level(0.4f);
    p.gritBite = grit::bite(0.4f);
    p.glideMs = 116.0f;
    return p;
}
} // namespace ostria::test
