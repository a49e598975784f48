#pragma once

#include "model/record_codec.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct WindowItem;
struct WindowOrderItem;

struct ProgressLabels {
    std::string measure;
    std::string factory;
    std::string install;
};

struct TemplateExamples {
    std::string caseTitle;
    std::string nextAction;
};

// Adapts labels and behaviour to a curtain business or to any other trade.
struct IndustryTemplate {
    std::string id;
    std::string name;
    std::string description;
    std::string itemLabel;
    std::string itemLabelPlural;
    std::string itemCodePrefix;
    bool curtainFields = false;
    bool sizeFields = true;
    // Null: order lines are only added by hand.
    std::vector<WindowOrderItem> (*expandOrderItems)(const std::vector<WindowItem> &) = nullptr;
    TextMap defaultStatusLabels;
    std::vector<std::string> defaultHiddenStatuses;
    std::vector<std::string> roomPresets;
    ProgressLabels progressLabels;
    TemplateExamples examples;
};

// Both templates, curtain first.
const std::vector<IndustryTemplate> &industryTemplates();
// The template of that key; anything else, or nothing, gives the curtain template.
const IndustryTemplate &getIndustryTemplate(std::string_view key = {});

} // namespace corvane
