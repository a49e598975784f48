/*
 * Holds the two trade templates in one shared, read-only list and picks between them by key. The
 * list is built on the first call and its order matters, since the lookup goes by position and not
 * by comparing ids. Both functions return references into that list, which stay valid until the
 * program shuts down.
 */
#include "model/industry.h"

#include "model/records.h"
#include "model/vocabulary.h"

namespace corvane {

const std::vector<IndustryTemplate> &industryTemplates()
{
    static const std::vector<IndustryTemplate> templates = [] {
        IndustryTemplate curtain;
        curtain.id = "curtain";
        curtain.name = "窗簾";
        curtain.description = "窗戶逐一登錄尺寸、窗型、窗簾類型；下單項目自動展開為軌道、布料、車縫、馬達。";
        curtain.itemLabel = "窗戶";
        curtain.itemLabelPlural = "面窗";
        curtain.itemCodePrefix = "W";
        curtain.curtainFields = true;
        curtain.sizeFields = true;
        // Only this template sets the function; the generic one leaves it null, so a caller must
        // test it before calling.
        curtain.expandOrderItems = &expandCurtainOrderItems;
        curtain.roomPresets = roomPresets();
        curtain.progressLabels = {"丈量", "工廠下單", "安裝"};
        curtain.examples = {"例：王宅全室窗簾", "例：週三前回覆布樣"};

        IndustryTemplate generic;
        generic.id = "generic";
        generic.name = "通用（木工、水電、油漆、其他）";
        generic.description = "項目只記名稱、空間、數量、規格；下單清單手動新增。階段名稱請依你的流程調整。";
        generic.itemLabel = "項目";
        generic.itemLabelPlural = "個項目";
        generic.itemCodePrefix = "I";
        generic.curtainFields = false;
        generic.sizeFields = true;
        // The curtain template leaves this map empty, so it carries no status wording of its own.
        generic.defaultStatusLabels = {
            {"measurement-pending", "待勘場"}, {"measurement-scheduled", "已約勘場"},
            {"measured", "已勘場"},            {"factory-pending", "待叫料"},
            {"factory-ordered", "已叫料"},     {"in-production", "施工中"},
            {"installation-scheduled", "已排驗收"}, {"installed", "已驗收"},
        };
        generic.roomPresets = {"客廳", "主臥", "次臥", "廚房", "浴室", "陽台", "玄關", "全室", "其他"};
        generic.progressLabels = {"勘場", "叫料／下單", "施工與驗收"};
        generic.examples = {"例：陳宅廚房水電重拉", "例：週三前報價給客戶"};
        return std::vector<IndustryTemplate>{curtain, generic};
    }();
    return templates;
}

const IndustryTemplate &getIndustryTemplate(std::string_view key)
{
    const auto &all = industryTemplates();
    // Depends on the order above: curtain at 0, generic at 1.
    return key == "generic" ? all[1] : all[0];
}

} // namespace corvane
