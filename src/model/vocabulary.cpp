/*
 * Pairs the keys used in stored data with the Chinese text shown for them, one table per kind of
 * value, and looks keys up in those tables. Each table is a function-local static: the first call
 * builds it and later calls return a reference to the same object. Its views point at string
 * literals, so labels taken from a table stay valid for the whole run. A case status takes one
 * more step, because names held in Settings are tried before the default table.
 */
#include "model/vocabulary.h"

#include "model/records.h"

namespace corvane {

std::string_view labelOf(const LabelTable &table, std::string_view key)
{
    for (const Label &l : table)
        if (l.key == key)
            return l.text;
    // The fallback is the caller's own view, not a copy, so this result must not outlive the
    // string behind `key`.
    return key;
}

// Answers what labelOf cannot: labelOf gives an unknown key back as if it were a label, so its
// result does not show whether the key was found.
bool hasKey(const LabelTable &table, std::string_view key)
{
    for (const Label &l : table)
        if (l.key == key)
            return true;
    return false;
}

const LabelTable &caseStatuses()
{
    static const LabelTable t{
        {"new", "新案件"},
        {"measurement-pending", "待安排丈量"},
        {"measurement-scheduled", "已安排丈量"},
        {"measured", "已完成丈量"},
        {"factory-pending", "待工廠下單"},
        {"factory-ordered", "已下單工廠"},
        {"in-production", "工廠製作中"},
        {"installation-scheduled", "已安排安裝"},
        {"installed", "已完成安裝"},
        {"closed", "已結案"},
        {"cancelled", "已取消"},
    };
    return t;
}

const LabelTable &factoryOrderStatuses()
{
    static const LabelTable t{
        {"not-ordered", "尚未下單"}, {"ordered", "已送出下單"}, {"confirmed", "工廠已確認"}};
    return t;
}

const LabelTable &measurementStatuses()
{
    static const LabelTable t{
        {"pending", "尚未安排"}, {"scheduled", "已安排丈量"}, {"completed", "已完成丈量"}};
    return t;
}

const LabelTable &installationStatuses()
{
    static const LabelTable t{
        {"pending", "尚未安排"}, {"scheduled", "已安排安裝"}, {"completed", "已完成安裝"}};
    return t;
}

const LabelTable &curtainTypes()
{
    static const LabelTable t{
        {"fabric", "布簾"},     {"sheer", "紗簾"},      {"double", "布＋紗雙層"},
        {"wave", "蛇形簾"},     {"roller", "捲簾"},     {"zebra", "調光簾"},
        {"honeycomb", "蜂巢簾"}, {"wood-blind", "木百葉"}, {"roman", "羅馬簾"},
        {"motorized", "電動簾"}, {"undecided", "未定"},
    };
    return t;
}

const LabelTable &windowTypes()
{
    static const LabelTable t{
        {"standard", "一般窗"}, {"floor", "落地窗"}, {"corner", "轉角窗"}, {"l-shape", "L 型窗"},
        {"bay", "凸窗"},        {"tall", "挑高窗"},  {"other", "其他"},
    };
    return t;
}

const LabelTable &installMethods()
{
    static const LabelTable t{
        {"inside", "窗框內"}, {"outside", "窗框外"}, {"wall", "牆面"},
        {"ceiling", "天花板"}, {"box", "窗簾盒"},     {"unknown", "未定"},
    };
    return t;
}

const LabelTable &operations()
{
    static const LabelTable t{
        {"manual", "手拉"}, {"cord", "拉繩"}, {"electric", "電動"},
        {"smart", "智慧控制"}, {"undecided", "未定"},
    };
    return t;
}

const LabelTable &orderItemTypes()
{
    static const LabelTable t{
        {"track", "軌道"}, {"fabric", "布料"}, {"sewing", "車縫"}, {"system", "系統簾"}, {"motor", "馬達"},
    };
    return t;
}

const LabelTable &photoKinds()
{
    static const LabelTable t{
        {"front", "正面"},  {"left", "左側"},        {"right", "右側"}, {"top", "上方／窗簾盒"},
        {"obstacle", "干涉物"}, {"sketch", "手繪草圖"}, {"other", "其他"},
    };
    return t;
}

const std::vector<std::string> &roomPresets()
{
    static const std::vector<std::string> rooms{"客廳", "主臥", "次臥", "小孩房", "書房",
                                                "餐廳", "廚房", "浴室", "陽台", "其他"};
    return rooms;
}

bool isSewnCurtainType(std::string_view type)
{
    // These literals repeat keys from curtainTypes(), so a key renamed there must be renamed here
    // too. Anything else, including an empty or unknown type, counts as not sewn.
    return type == "fabric" || type == "sheer" || type == "double" || type == "wave";
}

std::string statusLabel(std::string_view status, const Settings *settings)
{
    // The first entry with this key wins, even if its text is empty. Without settings or a
    // matching entry the default table decides, so "measured" gives "已完成丈量" and an unknown status
    // gives itself.
    if (settings)
        for (const auto &[key, text] : settings->statusLabels)
            if (key == status)
                return text;
    return std::string(labelOf(caseStatuses(), status));
}

} // namespace corvane
