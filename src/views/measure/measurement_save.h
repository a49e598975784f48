#pragma once

#include "model/measurement.h"
#include "model/records.h"
#include "views/attachments/picked_files.h"

#include <functional>
#include <optional>
#include <vector>

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// The window the form describes, ready to be stored in `record`: a new one gets a fresh id
// and the first free code; a changed one (`edited`) keeps its id, code, photos and
// unknown keys, and its box sizes when the box was unticked, as in the item editor.
// Throws AppError with the user's message when the form does not read.
WindowItem measuredWindow(const MeasurementForm &form, const CaseRecord &record, const WindowItem *edited);

// The save step of quick measurement: writes the photos into the case folder off the
// window's thread, then the window (with them) into the case, against `loaded`, the
// version the form was filled from. The store owns the work, so a save under way
// finishes even when the screen is left. Every failure is told to the user; `finished`
// gets the stored window, or nothing when it was not stored.
void saveMeasuredWindow(AppStore *store, const CaseEntry &loaded, WindowItem window,
                        const std::vector<PickedFile> &photos,
                        std::function<void(std::optional<WindowItem>)> finished);

} // namespace corvane::ui
