/*
 * Drives a ViolinEngine for tests. The rig connects the engine to its display, sets the MIDI mode
 * and applies the parameter snapshot. It then renders host-rate audio in chunks of at most 512
 * samples, either keeping the output or discarding it.
 */
#include "EngineRender.h"

#include <algorithm>

namespace ostria::test
{
EngineRig::EngineRig(double hostRate, const EngineParams& p, bool standardMidi)
    : engine(ViolinEngine::create(hostRate))
{
    engine->setDisplay(&display);
    engine->setStandardMidi(standardMidi);
    engine->applyParams(p);
}

std::vector<float> EngineRig::render(double seconds, std::vector<float>* right)
{
    // Rounds to the nearest sample: 0.25 s at 44100 Hz gives 11025.5, which truncates to 11025.
    const int n = int(seconds * rate() + 0.5);
    std::vector<float> left(size_t(n), 0.0f);
    std::vector<float> r(size_t(n), 0.0f);
    for (int done = 0; done < n;)
    {
        const int chunk = std::min(512, n - done);
        engine->renderRange(left.data() + done, r.data() + done, chunk);
        done += chunk;
    }
    if (right != nullptr) right->insert(right->end(), r.begin(), r.end());
    return left;
}

void EngineRig::skip(double seconds)
{
    float l[512], r[512];
    int n = int(seconds * rate() + 0.5);
    while (n > 0)
    {
        const int chunk = std::min(512, n);
        std::fill(l, l + chunk, 0.0f);
        std::fill(r, r + chunk, 0.0f);
        engine->renderRange(l, r, chunk);
        n -= chunk;
    }
}
} // namespace ostria::test
