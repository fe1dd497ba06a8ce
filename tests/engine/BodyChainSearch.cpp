#include "BodyChainSearch.h"

#include "BodyModes.h"
#include "RadiationBank.h"
#include "TurnedSigns.h"
#include "VoicingTable.h"
#include "WoodBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace ostria::test
{
using C = std::complex<double>;

namespace noteshare
{
double noteHz(int n)
{
    return 440.0 * std::pow(2.0, (kLowNote + 0.25 * n - 69.0) / 12.0);
}
double pointHz(int p)
{
    return noteHz(p / kHarmonics) * (p % kHarmonics + 1);
}
int noteIndex(int midi)
{
    return 4 * (midi - kLowNote);
}

namespace
{
struct Shares
{
    double all = 0.0, odd = 0.0, notThird = 0.0;
};
Shares shares(int n, const C* at)
{
    Shares s;
    for (int h = 1; h <= kHarmonics; ++h)
    {
        const double p = std::norm(at[n * kHarmonics + h - 1]) / double(h * h);
        s.all += p;
        if (h % 2 != 0) s.odd += p;
        if (h % 3 != 0) s.notThird += p;
    }
    return s;
}
} // namespace

double power(int n, const C* at)
{
    return shares(n, at).all;
}
double share(int n, const C* at)
{
    const Shares s = shares(n, at);
    return s.all > 0.0 ? std::min(s.odd, s.notThird) / s.all : 1.0;
}
double cost(int n, const C* at)
{
    const Shares s = shares(n, at);
    if (!(s.all > 0.0)) return 0.0;
    return std::max(0.0, std::log(kShareWanted * s.all / std::max(s.odd, 1e-300))) +
           std::max(0.0, std::log(kShareWanted * s.all / std::max(s.notThird, 1e-300)));
}
} // namespace noteshare

namespace
{
using namespace noteshare;

double engineRateFor(double hostRate)
{
    return hostRate < 80000.0 ? 2.0 * hostRate : hostRate;
}

struct Chain
{
    std::unique_ptr<BodyModes> body = std::make_unique<BodyModes>();
    std::unique_ptr<RadiationBank> radiation = std::make_unique<RadiationBank>();
    std::vector<C> bodyAt, radiationAt, woodAt;
    double hostRate;

    Chain(int voicing, double rate, ModeSigns signs, double woodRingSec = WoodBank::kLongestRingSec,
          const char* woodSigns = WoodBank::kSigns)
        : hostRate(rate)
    {
        VoicingTable table;
        table.load(voicing);
        body->build(BodyModes::kSeed, engineRateFor(rate), 0.0f, table, signs);
        radiation->build(BodyModes::kSeed ^ RadiationBank::kSeedXor, rate, table, signs);
        for (int p = 0; p < kPoints; ++p)
        {
            const double hz = pointHz(p);
            bodyAt.push_back(body->outputAt(hz));
            // Above 0.45 of the host rate the decimator leaves nothing.
            radiationAt.push_back(audible(p) ? radiation->responseAt(hz) : C(0.0));
            woodAt.push_back(WoodBank::responseAt(hz, rate, woodRingSec, woodSigns));
        }
    }
    bool audible(int p) const { return pointHz(p) < 0.45 * hostRate; }
};

// Turns, one at a time, the candidate sign of a stage that most relieves the worst note of the stage times
// what follows it (`after`, wood off and on), within the limits of noteshare. `stage` (the stage's response
// at every point) and `turned` (one flag per mode) are updated.
void greedyTurns(std::vector<C>& stage, const std::vector<C> (&after)[2], std::vector<bool>& turned,
                 int firstMode, const std::function<bool(int k, double worstHz)>& candidate,
                 const std::function<C(int k, int p)>& modeAt)
{
    const int modeCount = int(turned.size());
    auto chainCost = [&](int n, const std::vector<C>& s)
    {
        double c = 0.0;
        for (const auto& a : after)
        {
            C at[kHarmonics];
            for (int h = 0; h < kHarmonics; ++h)
                at[h] = s[n * kHarmonics + h] * a[n * kHarmonics + h];
            c += cost(0, at);
        }
        return c;
    };
    auto chainPower = [&](int n, const std::vector<C>& s, int w)
    {
        C at[kHarmonics];
        for (int h = 0; h < kHarmonics; ++h)
            at[h] = s[n * kHarmonics + h] * after[w][n * kHarmonics + h];
        return power(0, at);
    };
    auto levelKept = [&](int n, const std::vector<C>& s, const std::array<double, 2>& drawn)
    {
        const double floor = n >= kQuietTop ? kTopFloor : kLevelFloor;
        for (int w = 0; w < 2; ++w)
        {
            const double pw = chainPower(n, s, w);
            if (pw < floor * drawn[w] || pw > kLevelCeiling * drawn[w]) return false;
        }
        return true;
    };

    // Levels are held to where they were before this stage turned anything.
    std::vector<double> noteCost(kNotes);
    std::vector<std::array<double, 2>> drawnLevel(kNotes);
    std::vector<bool> givenUp(kNotes, false);
    for (int n = 0; n < kNotes; ++n)
    {
        noteCost[n] = chainCost(n, stage);
        drawnLevel[n] = {chainPower(n, stage, 0), chainPower(n, stage, 1)};
    }
    std::vector<std::vector<C>> modeResponse(static_cast<size_t>(modeCount));
    std::vector<C> trial(kPoints);

    // Every round turns a sign or gives up a note: bounded.
    for (int round = 0; round < kNotes + modeCount; ++round)
    {
        int worst = -1;
        double worstCost = 0.0;
        for (int n = 0; n < kNotes; ++n)
            if (!givenUp[n] && noteCost[n] > worstCost)
            {
                worst = n;
                worstCost = noteCost[n];
            }
        if (worst < 0) break;

        int best = -1;
        double bestChange = -1e-9;
        for (int k = firstMode; k < modeCount; ++k)
        {
            if (turned[k] || !candidate(k, noteHz(worst))) continue;
            auto& m = modeResponse[k];
            if (m.empty())
                for (int p = 0; p < kPoints; ++p)
                    m.push_back(modeAt(k, p));
            for (int p = 0; p < kPoints; ++p)
                trial[p] = stage[p] - 2.0 * m[p];
            double change = 0.0;
            bool harms = false;
            for (int n = 0; n < kNotes && !harms; ++n)
            {
                const double c = chainCost(n, trial);
                harms = (noteCost[n] <= kHarmed && c > kHarmed) || !levelKept(n, trial, drawnLevel[n]);
                change += c - noteCost[n];
            }
            if (!harms && change < bestChange)
            {
                best = k;
                bestChange = change;
            }
        }
        if (best < 0)
        {
            givenUp[worst] = true;
            continue;
        }
        for (int p = 0; p < kPoints; ++p)
            stage[p] -= 2.0 * modeResponse[best][p];
        turned[best] = true;
        for (int n = 0; n < kNotes; ++n)
            noteCost[n] = chainCost(n, stage);
    }
}
// Turns (or turns back), one at a time, the candidate mode of a stage that most lessens the stage's deepest
// dip at `hz` against the power of its plain path and its modes (as searchLowWoodSigns judges the wood's), so
// long as that dip is deeper than `limitDb` and no note's octave share through the chain (`stage` times
// each of `after`) gets worse past kHarmed. `modeAt` and `drawnAt` give a mode's and the whole stage's
// response with the signs as drawn; `stage` (at every note point) and `turned` are updated. No turn may
// lift the mean power at `hz` (against the same) past `meanCapDb`.
void mendDips(const std::vector<double>& hz, double limitDb, std::vector<C>& stage,
              const std::vector<C> (&after)[2], std::vector<bool>& turned,
              const std::function<bool(int k)>& candidate, const std::function<C(int k, double hz)>& modeAt,
              const std::function<C(double hz)>& drawnAt, double meanCapDb = 1e9)
{
    const int modeCount = int(turned.size());
    const size_t points = hz.size();
    std::vector<C> sum(points);
    std::vector<double> band(points, 0.0);
    std::vector<std::vector<C>> modeHere(static_cast<size_t>(modeCount), std::vector<C>(points));
    for (size_t p = 0; p < points; ++p)
    {
        sum[p] = drawnAt(hz[p]);
        C plain = sum[p];
        for (int k = 0; k < modeCount; ++k)
        {
            const C m = modeAt(k, hz[p]);
            plain -= m;
            band[p] += std::norm(m);
            modeHere[size_t(k)][p] = turned[size_t(k)] ? -m : m;
            if (turned[size_t(k)]) sum[p] -= 2.0 * m;
        }
        band[p] += std::norm(plain);
    }
    auto deepest = [&](const std::vector<C>& s)
    {
        double worst = 0.0;
        for (size_t p = 0; p < points; ++p)
        {
            const double db = 10.0 * std::log10(std::norm(s[p]) / band[p]);
            worst = std::max({worst, -db, 0.5 * db});
        }
        return worst;
    };
    std::vector<C> product(kPoints);
    auto noteCosts = [&](const std::vector<C>& s)
    {
        std::vector<double> costs;
        for (const auto& a : after)
        {
            for (int p = 0; p < kPoints; ++p)
                product[p] = s[p] * a[p];
            for (int n = 0; n < kNotes; ++n)
                costs.push_back(cost(n, product.data()));
        }
        return costs;
    };
    const std::vector<double> firstCost = noteCosts(stage);
    double e = deepest(sum);
    std::vector<C> trial(points), trialStage(kPoints);
    for (int round = 0; round < modeCount && e > limitDb; ++round)
    {
        int best = -1;
        double bestDip = e - 0.05;
        for (int k = 0; k < modeCount; ++k)
        {
            if (!candidate(k)) continue;
            for (size_t p = 0; p < points; ++p)
                trial[p] = sum[p] - 2.0 * modeHere[size_t(k)][p];
            const double d = deepest(trial);
            if (d >= bestDip) continue;
            double mean = 0.0;
            for (size_t p = 0; p < points; ++p)
                mean += std::norm(trial[p]) / band[p];
            if (10.0 * std::log10(mean / double(points)) > meanCapDb) continue;
            const double sign = turned[size_t(k)] ? 2.0 : -2.0;
            for (int p = 0; p < kPoints; ++p)
                trialStage[p] = stage[p] + sign * modeAt(k, pointHz(p));
            const std::vector<double> c = noteCosts(trialStage);
            bool harms = false;
            for (size_t i = 0; i < c.size() && !harms; ++i)
                harms = c[i] > std::max(firstCost[i], kHarmed) + 1e-9;
            if (harms) continue;
            best = k;
            bestDip = d;
        }
        if (best < 0) break;
        const double sign = turned[size_t(best)] ? 2.0 : -2.0;
        for (int p = 0; p < kPoints; ++p)
            stage[p] += sign * modeAt(best, pointHz(p));
        for (size_t p = 0; p < points; ++p)
            sum[p] -= 2.0 * modeHere[size_t(best)][p];
        for (C& m : modeHere[size_t(best)])
            m = -m;
        turned[size_t(best)] = !turned[size_t(best)];
        e = bestDip;
    }
}
} // namespace

namespace
{
// Levels (dB) of every quarter-tone note through one chain response, less the 0.55 dB a semitone by which
// the string itself falls; and what makes them uneven: steps over kStepDb between quarter tones (twice
// that between semitones) and notes over kDeadDb under the median of those within a major third, squared.
constexpr double kStepDb = 3.0, kDeadDb = 6.0;
std::vector<double> noteLevels(const std::vector<C>& at)
{
    std::vector<double> levels(kNotes);
    for (int n = 0; n < kNotes; ++n)
        levels[size_t(n)] = 10.0 * std::log10(power(n, at.data())) - 0.55 * 0.25 * n;
    return levels;
}
double unevenness(const std::vector<double>& l)
{
    auto over = [](double x, double limit) { return x > limit ? (x - limit) * (x - limit) : 0.0; };
    double e = 0.0;
    for (int n = 1; n < kNotes; ++n)
        e += over(std::fabs(l[n] - l[n - 1]), kStepDb);
    for (int n = 4; n < kNotes; ++n)
        e += over(std::fabs(l[n] - l[n - 4]), 2.0 * kStepDb);
    for (int n = 0; n < kNotes; ++n)
    {
        double around[32];
        int count = 0;
        for (int m = std::max(0, n - 16); m <= std::min(kNotes - 1, n + 16); ++m)
            if (m != n) around[count++] = l[m];
        std::nth_element(around, around + count / 2, around + count);
        e += over(around[count / 2] - l[n], kDeadDb);
    }
    return e;
}
} // namespace

std::vector<C> chainResponse(int voicing, double hostRate, bool turned, bool wood)
{
    const Chain chain(voicing, hostRate, turned ? ModeSigns::turned : ModeSigns::asDrawn);
    std::vector<C> out(kPoints);
    for (int p = 0; p < kPoints; ++p)
        out[p] = chain.bodyAt[p] * chain.radiationAt[p] * (wood ? chain.woodAt[p] : C(1.0));
    return out;
}

SearchedSigns searchTurnedSigns(int voicing, double hostRate, bool topDips)
{
    // The tabulated signs were searched through the wood bank as it was then, every mode at Q 40 and with
    // its first signs (the
    // chain with the broadened low modes of today still keeps each note's fundamental with them, as the
    // check over the host rates shows).
    constexpr double kWoodAsSearched = 1e9;
    Chain chain(voicing, hostRate, ModeSigns::asDrawn, kWoodAsSearched, WoodBank::kFirstSigns);
    SearchedSigns result;
    result.radiationModes = chain.radiation->modeCount();
    const RadiationBank& rad = *chain.radiation;
    const BodyModes& body = *chain.body;

    const double tone = std::pow(2.0, 1.0 / 6.0);
    std::vector<bool> radiationTurned(size_t(rad.modeCount()), false), bodyTurned(BodyModes::kModes, false);
    std::vector<C> after[2];
    {
        // The radiation bank first, through the body as drawn: its modes are narrow, so only those within a
        // whole tone of the worst note's first three partials can help it.
        after[0] = chain.bodyAt;
        after[1] = chain.bodyAt;
        for (int p = 0; p < kPoints; ++p)
            after[1][p] *= chain.woodAt[p];
        greedyTurns(
            chain.radiationAt, after, radiationTurned, 0,
            [&](int k, double f)
            {
                for (int h = 1; h <= 3; ++h)
                    if (rad.modeHz[k] > h * f / tone && rad.modeHz[k] < h * f * tone) return true;
                return false;
            },
            [&](int k, int p) { return chain.audible(p) ? rad.modeResponseAt(k, pointHz(p)) : C(0.0); });

        // Then the body, through the turned radiation bank: every seeded mode is a candidate (the body's
        // modes are broad, and one an octave away may be what lifts a note's octave). The four main modes
        // keep their signs.
        after[0] = chain.radiationAt;
        after[1] = chain.radiationAt;
        for (int p = 0; p < kPoints; ++p)
            after[1][p] *= chain.woodAt[p];
        greedyTurns(
            chain.bodyAt, after, bodyTurned, 4, [](int, double) { return true; },
            [&](int k, int p) { return body.modeOutputAt(k, pointHz(p)); });
    }
    if (voicing != 1)
    {
        // Last, the body's modes between 900 Hz and the top note's fundamental again, for even levels in the
        // top register: two neighbouring modes of one sign cancel between them, and a note whose fundamental
        // falls there goes dead. (Not for "Mellow": its turns for evenness cost a note at a 192 kHz host rate
        // a fifth of its fundamental.) A turn
        // is made while it evens the levels through the chain (wood off and on) and leaves every note's
        // octave share as it was or within kHarmed.
        std::vector<C> through[2] = {chain.radiationAt, chain.radiationAt}, product(kPoints);
        for (int p = 0; p < kPoints; ++p)
            through[1][p] *= chain.woodAt[p];
        auto judge =
            [&](const std::vector<C>& b, const std::vector<double>* limit, std::vector<double>* costs)
        {
            double e = 0.0;
            for (int w = 0; w < 2; ++w)
            {
                for (int p = 0; p < kPoints; ++p)
                    product[p] = b[p] * through[w][p];
                for (int n = 0; n < kNotes; ++n)
                {
                    const double c = cost(n, product.data());
                    if (costs) costs->push_back(c);
                    if (limit && c > std::max((*limit)[size_t(w * kNotes + n)], kHarmed) + 1e-9) return -1.0;
                }
                e += unevenness(noteLevels(product));
            }
            return e;
        };
        std::vector<double> firstCost;
        double e = judge(chain.bodyAt, nullptr, &firstCost);
        std::vector<C> trial(kPoints);
        for (int round = 0; round < BodyModes::kModes; ++round)
        {
            int best = -1;
            double bestCost = e - 1e-6;
            for (int k = 4; k < BodyModes::kModes; ++k)
            {
                if (bodyTurned[size_t(k)] || body.modeHz[k] < kWoodSearchedHz || body.modeHz[k] > kTopNoteHz)
                    continue;
                for (int p = 0; p < kPoints; ++p)
                    trial[p] = chain.bodyAt[p] - 2.0 * body.modeOutputAt(k, pointHz(p));
                const double c = judge(trial, &firstCost, nullptr);
                if (c >= 0.0 && c < bestCost)
                {
                    best = k;
                    bestCost = c;
                }
            }
            if (best < 0) break;
            for (int p = 0; p < kPoints; ++p)
                chain.bodyAt[p] -= 2.0 * body.modeOutputAt(best, pointHz(p));
            bodyTurned[size_t(best)] = true;
            e = bestCost;
        }
    }
    if (topDips)
    {
        // Last of all, deep dips at the top of the E string, where a note's fundamental is all it has: the
        // body's between neighbouring modes that cancel (judged over eighth tones), then the radiation
        // bank's at the notes themselves (its modes are narrow and dense, and between notes it must dip).
        std::vector<double> eighths, notes;
        for (double note = 96.0; note <= 104.0; note += 0.125)
            eighths.push_back(440.0 * std::exp2((note - 69.0) / 12.0));
        for (int note = 96; note <= 104; ++note)
            notes.push_back(440.0 * std::exp2((note - 69.0) / 12.0));
        auto inRange = [](double hz) { return hz >= kWoodSearchedHz && hz <= kTopNoteHz; };
        std::vector<C> through[2] = {chain.radiationAt, chain.radiationAt};
        for (int p = 0; p < kPoints; ++p)
            through[1][p] *= chain.woodAt[p];
        mendDips(
            eighths, kTopBodyDipDb, chain.bodyAt, through, bodyTurned,
            [&](int k) { return k >= 4 && inRange(body.modeHz[k]); },
            [&](int k, double hz) { return body.modeOutputAt(k, hz); },
            [&](double hz) { return body.outputAt(hz); });
        through[0] = chain.bodyAt;
        through[1] = chain.bodyAt;
        for (int p = 0; p < kPoints; ++p)
            through[1][p] *= chain.woodAt[p];
        mendDips(
            notes, kTopRadiationDipDb, chain.radiationAt, through, radiationTurned,
            [&](int k) { return inRange(rad.modeHz[k]); },
            [&](int k, double hz) { return rad.modeResponseAt(k, hz); },
            [&](double hz) { return rad.responseAt(hz); });
        // And, for "Bright" (the start-up voicing), the radiation bank's dips at F5 to G5, where F#5's
        // fundamental fell between two modes that cancel and F5 stood far over it. Only modes within a whole
        // tone of them may turn, and none may lift the mean there into a bump of the bank's band level.
        // ("Mellow" has no dip there; "Steel"'s turns for it opened one at G5 that leaves the note dead on
        // the D string.)
        std::vector<double> middle;
        for (int note = kMiddleDipLow; note <= kMiddleDipHigh; ++note)
            middle.push_back(440.0 * std::exp2((note - 69.0) / 12.0));
        if (voicing == 0)
            mendDips(
                middle, kTopRadiationDipDb, chain.radiationAt, through, radiationTurned,
                [&](int k)
                { return rad.modeHz[k] > middle.front() / tone && rad.modeHz[k] < middle.back() * tone; },
                [&](int k, double hz) { return rad.modeResponseAt(k, hz); },
                [&](double hz) { return rad.responseAt(hz); }, kMiddleMeanCapDb);
    }
    for (int k = 0; k < int(radiationTurned.size()); ++k)
        if (radiationTurned[k]) result.radiation.push_back(k);
    for (int k = 0; k < BodyModes::kModes; ++k)
        if (bodyTurned[k]) result.body.push_back(k);
    return result;
}

std::string searchWoodSigns(double hostRate)
{
    std::vector<C> rest[3], wood(kPoints), product(kPoints);
    std::vector<double> firstCost[3];
    for (int voicing = 0; voicing < 3; ++voicing)
    {
        Chain chain(voicing, hostRate, ModeSigns::turned, WoodBank::kLongestRingSec, WoodBank::kFirstSigns);
        // The wood was chosen before the top dips were mended (they are judged through it): the chain as it
        // was then.
        const SearchedSigns then = searchTurnedSigns(voicing, hostRate, false);
        const TurnedSigns* now = turnedSigns(voicing, BodyModes::kSeed);
        auto differs = [](const std::vector<int>& was, const uint8_t* is, int isCount, int k)
        {
            return (std::find(was.begin(), was.end(), k) != was.end()) !=
                   (std::find(is, is + isCount, k) != is + isCount);
        };
        for (int k = 0; k < BodyModes::kModes; ++k)
            if (differs(then.body, now->body, now->bodyCount, k))
                for (int p = 0; p < kPoints; ++p)
                    chain.bodyAt[size_t(p)] -= 2.0 * chain.body->modeOutputAt(k, pointHz(p));
        // The radiation bank limits the notches its turned modes cut: built anew with the signs of then.
        TurnedSigns thenSigns;
        thenSigns.radiationCount = int(then.radiation.size());
        for (size_t i = 0; i < then.radiation.size(); ++i)
            thenSigns.radiation[i] = uint8_t(then.radiation[i]);
        thenSigns.radiationModes = then.radiationModes;
        VoicingTable table;
        table.load(voicing);
        chain.radiation->buildTurning(BodyModes::kSeed ^ RadiationBank::kSeedXor, hostRate, table, thenSigns);
        for (int p = 0; p < kPoints; ++p)
            chain.radiationAt[size_t(p)] =
                chain.audible(p) ? chain.radiation->responseAt(pointHz(p)) : C(0.0);
        for (int p = 0; p < kPoints; ++p)
            rest[voicing].push_back(chain.bodyAt[p] * chain.radiationAt[p]);
        wood = chain.woodAt;
    }
    std::vector<std::vector<C>> modeAt;
    std::vector<int> candidates;
    for (int k = 0; k < WoodBank::kModes; ++k)
        if (WoodBank::kModeHz[k] >= kWoodSearchedHz)
        {
            candidates.push_back(k);
            modeAt.emplace_back(kPoints);
            for (int p = 0; p < kPoints; ++p)
                modeAt.back()[p] = WoodBank::modeResponseAt(k, pointHz(p), hostRate, WoodBank::kFirstSigns);
        }
    // Evenness over the three voicings, or -1 when a note's octave share suffers.
    auto judge = [&](const std::vector<C>& w)
    {
        double e = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            for (int p = 0; p < kPoints; ++p)
                product[p] = rest[v][p] * w[p];
            for (int n = 0; n < kNotes; ++n)
                if (cost(n, product.data()) > std::max(firstCost[v][n] + kShareSlack, kHarmed) + 1e-9)
                    return -1.0;
            e += unevenness(noteLevels(product));
        }
        return e;
    };
    for (int v = 0; v < 3; ++v)
    {
        for (int p = 0; p < kPoints; ++p)
            product[p] = rest[v][p] * wood[p];
        for (int n = 0; n < kNotes; ++n)
            firstCost[v].push_back(cost(n, product.data()));
    }

    std::string signs = WoodBank::kFirstSigns;
    std::vector<int> turned(candidates.size(), 0); // 0 or 1: a turn can be taken back
    double e = judge(wood);
    std::vector<C> trial(kPoints);
    for (int round = 0; round < 4 * int(candidates.size()); ++round) // each round improves: bounded
    {
        int best = -1;
        double bestCost = e - 1e-6;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const double sign = turned[i] ? 2.0 : -2.0;
            for (int p = 0; p < kPoints; ++p)
                trial[p] = wood[p] + sign * modeAt[i][p];
            const double c = judge(trial);
            if (c >= 0.0 && c < bestCost)
            {
                best = int(i);
                bestCost = c;
            }
        }
        if (best < 0) break;
        const double sign = turned[size_t(best)] ? 2.0 : -2.0;
        for (int p = 0; p < kPoints; ++p)
            wood[p] += sign * modeAt[size_t(best)][p];
        turned[size_t(best)] ^= 1;
        char& s = signs[size_t(candidates[size_t(best)])];
        s = s == '-' ? '+' : '-';
        e = bestCost;
    }
    return signs;
}

std::string searchLowWoodSigns(double hostRate)
{
    std::string signs = WoodBank::kSigns;
    for (int k = 0; k < WoodBank::kModes; ++k)
        if (WoodBank::kModeHz[k] < kWoodSearchedHz) signs[size_t(k)] = WoodBank::kFirstSigns[k];

    std::vector<double> hz;
    for (double note = 53.0; note <= 84.0; note += 0.125)
        hz.push_back(440.0 * std::exp2((note - 69.0) / 12.0));
    const size_t points = hz.size();
    std::vector<C> sum(points);
    std::vector<double> band(points);
    std::vector<std::vector<C>> modeAt(WoodBank::kModes, std::vector<C>(points));
    for (size_t p = 0; p < points; ++p)
    {
        sum[p] = WoodBank::responseAt(hz[p], hostRate, WoodBank::kLongestRingSec, signs.c_str());
        C plain = sum[p];
        for (int k = 0; k < WoodBank::kModes; ++k)
        {
            modeAt[size_t(k)][p] = WoodBank::modeResponseAt(k, hz[p], hostRate, signs.c_str());
            plain -= modeAt[size_t(k)][p];
        }
        band[p] = std::norm(plain);
        for (int k = 0; k < WoodBank::kModes; ++k)
            band[p] += std::norm(modeAt[size_t(k)][p]);
    }
    auto judge = [&](const std::vector<C>& w)
    {
        double worst = 0.0;
        for (size_t p = 0; p < points; ++p)
        {
            const double db = 10.0 * std::log10(std::norm(w[p]) / band[p]);
            worst = std::max({worst, -db, 0.5 * db});
        }
        return worst;
    };
    double e = judge(sum);
    std::vector<C> trial(points);
    for (int round = 0; round < 60; ++round)
    {
        int best = -1;
        double bestCost = e - 0.05;
        for (int k = 0; k < WoodBank::kModes; ++k)
        {
            if (WoodBank::kModeHz[k] >= kWoodSearchedHz) continue;
            for (size_t p = 0; p < points; ++p)
                trial[p] = sum[p] - 2.0 * modeAt[size_t(k)][p];
            // Near ties (within 0.05 dB) go to the mode earlier in the table.
            const double c = judge(trial);
            if (c < bestCost)
            {
                best = k;
                bestCost = c - 0.05;
            }
        }
        if (best < 0) break;
        bestCost += 0.05;
        for (size_t p = 0; p < points; ++p)
            sum[p] -= 2.0 * modeAt[size_t(best)][p];
        for (C& m : modeAt[size_t(best)])
            m = -m;
        char& s = signs[size_t(best)];
        s = s == '-' ? '+' : '-';
        e = bestCost;
    }
    return signs;
}

} // namespace ostria::test
