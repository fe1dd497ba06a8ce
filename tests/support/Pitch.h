#pragma once

#include <vector>

namespace ostria::test
{
// Fundamental of a short frame by the YIN difference function (cumulative-mean normalised, absolute
// threshold, parabolic refinement). Returns 0 when no period in [minHz, maxHz] is found.
double estimatePitchHz(const float* x, int n, double rate, double minHz, double maxHz);

// Median of frame pitches over [startSec, endSec) of a signal; frames without a pitch are skipped.
// Returns 0 when no frame has one.
double medianPitchHz(const std::vector<float>& x, double rate, double startSec, double endSec, double minHz,
                     double maxHz, double frameSec = 0.05, double hopSec = 0.025);

// Signed distance in cents from `reference` to `hz`.
double centsBetween(double hz, double reference);
} // namespace ostria::test
