// The three-way merge against a field-by-field account of what it must give, on many
// generated pairs of edits: every change made on one side only is in the result, nothing
// that neither side removed is lost, and the conflicts are exactly the fields both sides
// changed to different values.
#include "support/merge_property.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvane;

TEST(MergeProperty, TenThousandRandomPairsOfEditsMergeAsEachFieldSays)
{
    // Another seed at every repetition of the suite, printed so a failure can be replayed.
    static unsigned repetition = 0;
    const unsigned seed = static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()) * 7919u + repetition++;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const merge_property::Pick pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int failures = 0;
    for (int pair = 0; pair < 10000 && failures < 3; ++pair) {
        const std::string problem = merge_property::check(pick);
        if (!problem.empty()) {
            ++failures;
            ADD_FAILURE() << "pair " << pair << ":\n  " << problem;
        }
    }
}
