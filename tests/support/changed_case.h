#pragma once

#include "model/records.h"

#include <functional>

namespace corvane::test {

// `record` with `change` made to a copy of it: the working copy a save hands to the store.
inline CaseRecord changedCase(CaseRecord record, const std::function<void(CaseRecord &)> &change)
{
    change(record);
    return record;
}

} // namespace corvane::test
