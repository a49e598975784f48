#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct Settings;

// A key of the stored data and the text the user reads for it.
struct Label {
    std::string_view key;
    std::string_view text;
};
using LabelTable = std::vector<Label>;

// The display text of `key` in `table`, or the key itself when it is not there.
std::string_view labelOf(const LabelTable &table, std::string_view key);
bool hasKey(const LabelTable &table, std::string_view key);

const LabelTable &caseStatuses();          // the eleven main statuses, in workflow order
const LabelTable &factoryOrderStatuses();
const LabelTable &measurementStatuses();
const LabelTable &installationStatuses();
const LabelTable &curtainTypes();
const LabelTable &windowTypes();
const LabelTable &installMethods();
const LabelTable &operations();
const LabelTable &orderItemTypes();
const LabelTable &photoKinds();
const std::vector<std::string> &roomPresets();

// The sewn curtains, which are ordered as track, fabric and sewing.
bool isSewnCurtainType(std::string_view type);

// The folder's own name for a status when it has one, else the default label.
std::string statusLabel(std::string_view status, const Settings *settings = nullptr);

} // namespace corvane
