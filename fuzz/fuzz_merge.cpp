// The three-way merge on pairs of edits that the input chooses: the result must be what a
// field-by-field account of the two sides gives (see tests/support/merge_property.h).
#include "fuzz_support.h"
#include "support/merge_property.h"

#include <cstdlib>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t next = 0;
    // Each choice takes one byte; past the end every choice is the first.
    const merge_property::Pick pick = [&](size_t n) { return next < size ? data[next++] % n : 0; };
    const std::string problem = merge_property::check(pick);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        fuzz::broken("the merge differs from what each field says");
    }
    return 0;
}
