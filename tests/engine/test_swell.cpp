// A swell played with a pressure-type bow control: as the pressure rises, the level rises with it. The
// "Wood + Bow Drift" body is left out: its bow wanders along the string by design (+-30 % of the bow's
// distance from the bridge), which moves a held note's level by several dB at any pressure.
#include "BowedNote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ostria
{
namespace
{
struct SwellCase
{
    BowControl control;
    int note;
    int body;
    int voicing;
};

// Pressure from 1 to 127 (or, when `wrongTurn`, up to 127 and back to 64 in the last quarter) over 3 s,
// 100 ms later RMS levels in dB every 50 ms.
std::vector<double> swellLevels(const SwellCase& c, bool wrongTurn = false)
{
    EngineParams p = test::startupParams();
    p.bowControl = int(c.control);
    p.bodyVoicing = c.body;
    p.stringsVoicing = c.voicing;
    p.reverbMix = 0.0f;
    p.vibratoDepth = 0.0f;
    test::EngineRig rig(48000.0, p);
    // MPE pressure comes on the note's own channel; there the velocity only gives the first push.
    const bool mpe = c.control == BowControl::mpePressure;
    const int channel = mpe ? 2 : 1;
    rig.send(test::midi::channelPressure(1, channel));
    rig.send(test::midi::noteOn(c.note, mpe ? 10 : 100, channel));
    std::vector<float> x;
    constexpr int kSteps = 300;
    for (int i = 0; i < kSteps; ++i)
    {
        int v = 1 + (126 * i) / (kSteps - 1);
        if (wrongTurn && i > kSteps * 3 / 4) v = std::max(64, 127 - 4 * (i - kSteps * 3 / 4));
        rig.send(test::midi::channelPressure(v, channel));
        const std::vector<float> y = rig.render(0.01);
        x.insert(x.end(), y.begin(), y.end());
    }
    std::vector<double> db;
    const size_t w = size_t(0.1 * rig.rate());
    for (size_t s = size_t(0.2 * rig.rate()); s + w <= x.size(); s += w / 2)
    {
        double e = 0.0;
        for (size_t i = s; i < s + w; ++i)
            e += double(x[i]) * x[i];
        db.push_back(10.0 * std::log10(e / double(w) + 1e-30));
    }
    return db;
}

// The largest fall of the level under its highest value so far.
double largestFall(const std::vector<double>& db)
{
    double peak = -1e9, fall = 0.0;
    for (double d : db)
    {
        peak = std::max(peak, d);
        fall = std::max(fall, peak - d);
    }
    return fall;
}

TEST(Swell, LevelRisesWithPressureOnEveryPressureControl)
{
    const bool report = std::getenv("QV_PITCH_REPORT") != nullptr;
    const SwellCase cases[] = {
        {BowControl::aftertouch, 81, 0, 0},  {BowControl::aftertouch, 81, 1, 0},
        {BowControl::aftertouch, 81, 0, 1},  {BowControl::aftertouch, 81, 1, 2},
        {BowControl::aftertouch, 69, 0, 0},  {BowControl::aftertouch, 93, 1, 0},
        {BowControl::mpePressure, 81, 0, 0}, {BowControl::mpePressure, 81, 1, 0},
        {BowControl::mpePressure, 62, 0, 2},
    };
    for (const SwellCase& c : cases)
    {
        const std::vector<double> db = swellLevels(c);
        const double fall = largestFall(db);
        if (report)
            std::printf("control %d note %d body %d voicing %d: %.1f .. %.1f dB, fall %.1f dB\n",
                        int(c.control), c.note, c.body, c.voicing, db.front(), db.back(), fall);
        EXPECT_LT(fall, 2.0) << "control " << int(c.control) << " note " << c.note << " body " << c.body
                             << " voicing " << c.voicing;
        EXPECT_GT(db.back() - db.front(), 10.0) << "the swell must swell: note " << c.note;
    }
}

TEST(Swell, TheMeasureSeesAPressureThatFallsBack)
{
    const double fall = largestFall(swellLevels({BowControl::aftertouch, 81, 0, 0}, true));
    EXPECT_GT(fall, 2.0);
}
} // namespace
} // namespace ostria
