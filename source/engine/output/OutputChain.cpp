/*
 * Sets the chain's coefficients for the host rate, and updates volume and tone from each block's
 * settings, recomputing only what moved; prepare must run before setTone, since the shelves are
 * designed at hostRate.
 */
#include "OutputChain.h"

namespace ostria
{

void OutputChain::prepare(double rate) noexcept
{
    hostRate = rate;
    // Resetting to -100 dB makes the next setTone redesign both shelves at the new rate, unless a
    // gain is exactly -100 dB.
    lastBass = -100.0f;
    lastTreble = -100.0f;
    volumeCoef = timeCoef(0.02, hostRate);
    // The softener's low-pass corner is 5 kHz, lowered to 0.45 of the rate at host rates below
    // about 11.1 kHz.
    softPole = poleFor(std::min(0.45 * hostRate, 5000.0), hostRate);
    softDecay = timePole(0.03, hostRate);
    softCoef = timeCoef(0.0015, hostRate);
    infraPole = poleFor(kInfraHz, hostRate);
}

void OutputChain::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
        dcX1[c] = dcY1[c] = softS1[c] = softS2[c] = 0.0f;
    softLevel = softMix = 0.0f;
    for (auto& stage : infraX1)
        stage[0] = stage[1] = 0.0f;
    for (auto& stage : infraY1)
        stage[0] = stage[1] = 0.0f;
    bassL.clear();
    bassR.clear();
    trebleL.clear();
    trebleR.clear();
}

void OutputChain::setVolume(float db, bool jump) noexcept
{
    // Every block brings the snapshot: the power is taken only when the volume moved.
    if (jump || !(db == lastVolumeDb))
    {
        // 0 dB gives a target gain of 0.07, and -6 dB about 0.035.
        volumeTarget = float(std::pow(10.0, db / 20.0) * 0.07);
        lastVolumeDb = db;
    }
    if (jump) volumeGain = volumeTarget;
}

void OutputChain::setTone(float bassDb, float trebleDb) noexcept
{
    if (std::fabs(bassDb - lastBass) > 1e-6f)
    {
        bassL.setLowShelf(hostRate, 150.0, bassDb);
        bassR.setLowShelf(hostRate, 150.0, bassDb);
        lastBass = bassDb;
    }
    if (std::fabs(trebleDb - lastTreble) > 1e-6f)
    {
        trebleL.setHighShelf(hostRate, 4000.0, trebleDb);
        trebleR.setHighShelf(hostRate, 4000.0, trebleDb);
        lastTreble = trebleDb;
    }
}

} // namespace ostria
