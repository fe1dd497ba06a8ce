#pragma once

namespace ostria
{

// The left hand and the per-string bowing state of one string.
struct StringControl
{
    double openFreq = 440.0; // open-string frequency (pure fifths from A4), Hz
    float f = 440.0f;        // current sounding frequency, corrections included, Hz
    // Natural log of Hz, in double: a slow glide moves it by less than a float's step near ln 500.
    double logFreq = 0.0, logFreqTarget = 0.0;
    float coupling = 0.0f, couplingTarget = 0.0f; // finger coupling (0 open, 1.2 harmonic touch, 100 stopped)
    float glideRate = 0.0f;                       // per second; 0 = no glide
    float engagement = 0.0f;                      // how much the bow is on this string, 0..1
    bool active = false;

    // Pluck pulse.
    float pluckAmp = 0.0f, pluckTime = 0.0f, pluckSignal = 0.0f;

    // Helmholtz guide and watchdog.
    float guideHz = 440.0f;
    float guidePhase = 0.0f;
    float guideTime = 0.0f;
    float guideAmount = 0.0f;
    bool guideActive = false; // active on the previous sample
    bool guideStick = true;
    float regularity = 1.0f;
    float stickCount = 0.0f, cycleCount = 0.0f;
    float pressureAdapt = 1.0f; // 0.4..1.6, multiplies the bow force
    float correctionCents = 0.0f, openCents = 0.0f;
    bool lastStuck = false;

    int harmonicNumber = 0;
    bool holdFinger = false;
    float scoopCents = 0.0f;

    // Last pitch inputs, so that an unchanged pitch costs no exponential.
    float lastPitchArg = 1e30f, lastOpenShift = 0.0f, lastOpenCents = 1e30f;
    bool lastHeld = false;
    bool belowOpen = false; // the pitch asked for lies below the open string: it sounds the open pitch

    // Last design values; the string is redesigned when these move past small thresholds.
    float lastF = 1.0f, lastBeta = -1.0f, lastG = -1.0f;
};

} // namespace ostria
