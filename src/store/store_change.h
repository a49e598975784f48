#pragma once

#include "store/scoped_flag.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane {

class DataFolderRepository;
class Notices;
class StoreState;

// How every data-changing operation runs: through the open folder's repository, then
// shown; a failure is told as a notice first and passed on, and a save refused because
// another computer saved first reads the folder again.
class StoreChanges {
public:
    using Reload = std::function<void(DataFolderRepository &)>;
    StoreChanges(StoreState &state, Notices &notices, Reload reload);

    // How a change is shown: by reading the folder again, or by the step itself, which
    // put what it wrote into the state.
    enum class Shown { Reload, ByStep };
    void apply(const std::function<void(DataFolderRepository &)> &step, Shown shown = Shown::Reload);
    // The same for a step that gives a result.
    template <typename Step> auto run(Step step, Shown shown = Shown::Reload)
    {
        using Result = decltype(step(std::declval<DataFolderRepository &>()));
        if constexpr (std::is_void_v<Result>) {
            apply([&](DataFolderRepository &repo) { step(repo); }, shown);
        } else {
            std::optional<Result> result;
            apply([&](DataFolderRepository &repo) { result.emplace(step(repo)); }, shown);
            return std::move(*result);
        }
    }

    // While the result lives, a save refused because another computer saved first is not
    // announced: the caller merges and says what became of the user's edits.
    [[nodiscard]] ScopedFlag conflictsToldByCaller() { return ScopedFlag(m_quietConflicts); }

private:
    StoreState &m_state;
    Notices &m_notices;
    Reload m_reload;
    bool m_quietConflicts = false;
};

} // namespace corvane
