#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier::orders::pageblocks {

// The services' pictures ("x9_icon11", "x9_icon12", "x9_icon13") at x 20, each at its own size.
inline const std::array<plat::Rect, 3> kServiceIcons{
    {plat::Rect{20, 17, 45, 33}, plat::Rect{20, 18, 45, 32}, plat::Rect{20, 18, 56, 32}}};

// Each count 5 to the right of its picture, at y 30, 60 x 20.
inline std::array<plat::Rect, 3> countsBeside(const std::array<plat::Rect, 3>& icons) {
    std::array<plat::Rect, 3> out{};
    for (size_t k = 0; k < 3; ++k) out[k] = plat::Rect{icons[k].maxX() + 5, 30, 60, 20};
    return out;
}

// The order's booked services day by day and its remark, as the first order
// detail, the order-placed page and the guest card show them: a section per
// service (on foot, with a car, pick-up; icon, count and a grouped day table
// of one section per month) and the remark section under them. A service with
// no day keeps its section at zero size and has no table.
class ServiceDays : public plat::TableViewDataSource, public plat::TableViewDelegate {
public:
    struct Look {
        std::array<const char*, 3> icons;
        // The day tables' and the remark text's width; both end 20 from the right.
        double dayWidth = 160;
        // Whether the day tables take touches (a tap on a row only deselects it).
        bool tablesTakeTouches = true;
        // Each service's picture and its count; the pictures drawn at their own
        // size in the middle of their frames when iconsCentred.
        std::array<plat::Rect, 3> iconFrames{};
        std::array<plat::Rect, 3> countFrames{};
        bool iconsCentred = false;
        plat::Rect remarkIcon{};
        // A dashed rule along the remark's bottom.
        bool remarkRule = true;
    };
    // Builds the sections into `block` from y, `w` wide, and stacks them.
    static std::shared_ptr<ServiceDays> build(YTBaseViewController& screen, const plat::ViewPtr& block, double y,
                                              double w, const plat::Value& order, const Look& look,
                                              const std::string& remarkText);

    std::array<plat::ViewPtr, 3> sections;
    std::array<plat::TableViewPtr, 3> tables;
    std::array<std::vector<std::vector<std::string>>, 3> months;
    plat::ViewPtr remark;

    // Gives a page's named views their parts: the walking, car and airport
    // sections with their day tables, and the note.
    template <class Page>
    void nameViewsOf(Page& page) const {
        page.tubuView = sections[0];
        page.daicheView = sections[1];
        page.jiejiView = sections[2];
        page.tubuTableView = tables[0];
        page.daicheTableView = tables[1];
        page.jiejiTableView = tables[2];
        page.beizhuView = remark;
    }

    // Each table as tall as its rows, each section down to its table, the next
    // section at its bottom, the remark last; returns the remark's bottom.
    double restack();

    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override { return 1; }
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override { return 15; }
    std::optional<double> heightForFooterInSection(plat::TableView& tv, int section) override { return 5; }
    plat::ViewPtr viewForHeaderInSection(plat::TableView& tv, int section) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

private:
    const std::vector<std::string>* monthOf(const plat::TableView& tv, int section) const;
    // The days of a month ("03 01") in the row's label, sized to its text.
    plat::LabelPtr dayLabel(const plat::TableView& tv, const std::vector<std::string>& month) const;
    double top_ = 0;
};

void dialNumber(YTBaseViewController& screen, const std::string& number);

}  // namespace earlier::orders::pageblocks
