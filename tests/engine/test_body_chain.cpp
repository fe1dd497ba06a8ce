// The body chain (body modes, radiation bank, wood bank) leaves every note its fundamental: the output
// signs the engine turns are the ones the search finds, and they do their work at every host rate.
#include "BodyChainSearch.h"

#include "BodyModes.h"
#include "RadiationBank.h"
#include "TurnedSigns.h"
#include "WoodBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostria
{
namespace
{
using test::SearchedSigns;

std::string asTableRow(const SearchedSigns& s)
{
    std::string row = "{" + std::to_string(s.body.size()) + ", {";
    for (size_t i = 0; i < s.body.size(); ++i)
        row += (i ? ", " : "") + std::to_string(s.body[i]);
    row += "}, " + std::to_string(s.radiation.size()) + ", {";
    for (size_t i = 0; i < s.radiation.size(); ++i)
        row += (i ? ", " : "") + std::to_string(s.radiation[i]);
    return row + "}, " + std::to_string(s.radiationModes) + "}";
}

std::vector<int> tabulatedBody(const TurnedSigns& t)
{
    return std::vector<int>(t.body, t.body + t.bodyCount);
}
std::vector<int> tabulatedRadiation(const TurnedSigns& t)
{
    return std::vector<int>(t.radiation, t.radiation + t.radiationCount);
}

// The table the engine applies is what the search finds today at the reference rate: a change to the
// seeded designs (or to the search) that moves the result fails here, with the rows to write instead.
TEST(BodyChain, SearchAtTheReferenceRateFindsTheTabulatedSigns)
{
    for (int voicing = 0; voicing < 3; ++voicing)
    {
        const SearchedSigns found = test::searchTurnedSigns(voicing, 48000.0);
        const TurnedSigns* t = turnedSigns(voicing, BodyModes::kSeed);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(found.body == tabulatedBody(*t) && found.radiation == tabulatedRadiation(*t) &&
                    found.radiationModes == t->radiationModes)
            << "voicing " << voicing << ": the search now finds " << asTableRow(found);
    }
}
// The wood bank's signs from kWoodSearchedHz up are what the evenness search finds through the engine's
// turned chain (which leaves the modes below it their first signs); those below are what the search for the
// wood's own low dips finds.
TEST(BodyChain, WoodSearchFindsTheTabulatedWoodSigns)
{
    const std::string found = test::searchWoodSigns(48000.0);
    for (int k = 0; k < WoodBank::kModes; ++k)
    {
        if (WoodBank::kModeHz[k] >= test::kWoodSearchedHz)
            EXPECT_EQ(found[size_t(k)], WoodBank::kSigns[k])
                << "mode " << k << "; the search finds \"" << found << "\"";
        else
            EXPECT_EQ(found[size_t(k)], WoodBank::kFirstSigns[k]) << "mode " << k;
    }
}
TEST(BodyChain, LowWoodSearchFindsTheTabulatedWoodSigns)
{
    const std::string found = test::searchLowWoodSigns(48000.0);
    EXPECT_EQ(found, std::string(WoodBank::kSigns)) << "the search now finds \"" << found << "\"";
}

// Each note's smaller share of odd and of not-third partials through the whole chain, quarter tones from G3
// to E7 (the notes the pitch sweep plays), wood off and on; capped at the share the search asks for.
std::vector<double> chainShares(int voicing, double hostRate, bool turned)
{
    using namespace test::noteshare;
    std::vector<double> shares;
    for (bool wood : {false, true})
    {
        const auto at = test::chainResponse(voicing, hostRate, turned, wood);
        for (int n = noteIndex(55); n <= noteIndex(100); ++n)
            shares.push_back(std::min(share(n, at.data()), kShareWanted));
    }
    return shares;
}

// Notes whose share at `rate` falls under 0.8 of their share at the reference rate.
int notesLosingTheirFundamental(const std::vector<double>& reference, const std::vector<double>& atRate)
{
    int lost = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        if (atRate[i] < 0.8 * reference[i]) ++lost;
    return lost;
}

// The signs were searched at 48 kHz; the body is built at the engine rate and the radiation bank at the
// host rate, so the same indices must do the same work at every rate a host may run: each note keeps (to
// within a fifth of it) the share of its fundamental it has at the reference rate.
TEST(BodyChain, TheTabulatedSignsDoTheirWorkAtEveryHostRate)
{
#ifdef NDEBUG
    const double kOtherRates[] = {44100.0, 88200.0, 96000.0, 192000.0};
#else
    const double kOtherRates[] = {44100.0, 192000.0}; // the sanitizer build: the two ends
#endif
    for (int voicing = 0; voicing < 3; ++voicing)
    {
        const std::vector<double> reference = chainShares(voicing, 48000.0, true);
        for (double rate : kOtherRates)
            EXPECT_EQ(notesLosingTheirFundamental(reference, chainShares(voicing, rate, true)), 0)
                << "voicing " << voicing << " at " << rate << " Hz";
        // The check sees a chain whose signs were not turned (as a rate whose modes missed the table
        // would be).
        EXPECT_GT(notesLosingTheirFundamental(reference, chainShares(voicing, 44100.0, false)), 3)
            << "voicing " << voicing;
    }
}
} // namespace
} // namespace ostria
