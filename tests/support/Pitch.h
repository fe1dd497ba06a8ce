#pragma once

#include <complex>
#include <vector>

namespace ostria::test
{
// In-place radix-2 complex FFT (forward); the size a power of two.
void fft(std::vector<std::complex<double>>& a);

// Fundamental of a short frame by the YIN difference function (cumulative-mean normalised, absolute
// threshold, parabolic refinement). Returns 0 when no period in [minHz, maxHz] is found.
double estimatePitchHz(const float* x, int n, double rate, double minHz, double maxHz);

// Median of frame pitches over [startSec, endSec) of a signal; frames without a pitch are skipped.
// Returns 0 when no frame has one.
double medianPitchHz(const std::vector<float>& x, double rate, double startSec, double endSec, double minHz,
                     double maxHz, double frameSec = 0.05, double hopSec = 0.025);

// Fundamental of a frame searched over the whole audio range [minHz, maxHz] (80 Hz to 5 kHz by default),
// so that a tone an octave above or below the expected one is reported as such. YIN on the difference
// function computed by FFT: the first period whose normalised difference dips below 0.15, refined over
// as many periods as the frame holds. Returns 0 when the frame has no clear period.
double fullRangePitchHz(const float* x, int n, double rate, double minHz = 80.0, double maxHz = 5000.0);

struct HeldPitch
{
    double hz = 0.0;        // median over the frames that found a period; 0 if fewer than half did
    double spreadCents = 0; // largest distance of a frame's pitch from the median
    int frames = 0, voiced = 0;
};

// Whole-range pitch over [startSec, endSec) of a signal: frames of 4096 samples at 48 kHz (scaled with
// the rate), `hopSec` apart.
HeldPitch heldPitch(const std::vector<float>& x, double rate, double startSec, double endSec,
                    double hopSec = 0.1, double minHz = 80.0, double maxHz = 5000.0);

// RMS of [startSec, endSec) in dB full scale (-200 for silence).
double rmsDb(const std::vector<float>& x, double rate, double startSec, double endSec);

// Signed distance in cents from `reference` to `hz`.
double centsBetween(double hz, double reference);
} // namespace ostria::test
