/*
 * Shows a guide's menu as one scrolling column of rows and opens the page behind the row that is
 * tapped. viewDidLoad builds the rows and then asks the server for the completeness figure, which
 * Successful writes into the label of the first row. When a request fails because the login has
 * lapsed, LoginSuccessful sends it again. The row tags tie the parts together: they choose height,
 * gap and lines while building, and the page to open in myGuideCilck.
 */
#include "guide/YTGuideTwoViewController.h"

#include <cmath>
#include <cstdio>

#include "guide/YTChoiceManagementViewController.h"
#include "guide/YTGuideTripViewController.h"
#include "guide/YTGuide_DataViewController.h"
#include "guide/YTServiceManagementViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kTitle = Color::rgb(50, 50, 50);

ViewPtr line(double x, double y, double w) {
    auto v = std::make_shared<View>(Rect{x, y, w, 1});
    v->setBackgroundColor(kLineGrey);
    return v;
}

LabelPtr label(Rect r, const std::string& text, double size, Color color) {
    auto l = std::make_shared<Label>(r);
    l->font = Font::system(size);
    l->textColor = color;
    l->setText(text);
    return l;
}

}  // namespace

std::string YTGuideTwoViewController::completenessText(const Value& fraction) {
    // Read as single precision, as the server's figure always was.
    const float f = static_cast<float>(fraction.doubleValue());
    // Room for the longest result: 15 bytes of UTF-8 text, a sign, 41 digits for the largest float
    // times 100, the percent sign and the closing zero make 59.
    char buf[64];
    // The value is widened to double before the multiplication and rounded by the format, so 0.66
    // gives 66%. Infinity and NaN are shown as 0%.
    std::snprintf(buf, sizeof buf, "资料完整度%.0lf%%", std::isfinite(f) ? double(f) * 100 : 0.0);
    return buf;
}

void YTGuideTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    auto bar = addNav("向导中心", kLeftBack, kNone);
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, H - bar->endY()});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // Added after the scroll view so that the bar lies on top of it.
    root->addSubview(bar);

    struct RowSpec {
        int64_t tag;
        const char* title;
        const char* icon;
    };
    const RowSpec rows[] = {{kDataRow, "", "xdzx_main_pic_zlgl"},
                            {kLinesRow, "  精选线路管理", "xdzx_main_pic_jxgl"},
                            {kOrdersRow, "  订单管理", "xdzx_main_pic_ddgl"},
                            {kServicesRow, "  服务管理", "xdzx_main_pic_fwgl"},
                            {kScheduleRow, "  向导时间管理", "xdzx_main_pic_rlgl"}};
    // Top of the next row. With the gaps of 20 the five rows start at 15, 115, 165, 215 and 285,
    // and the content height comes to 355.
    double y = 15;
    for (const auto& spec : rows) {
        const double h = spec.tag == kDataRow ? 80 : 50;
        if (spec.tag == kLinesRow || spec.tag == kScheduleRow) y += 20;
        auto row = std::make_shared<View>(Rect{0, y, W, h});
        row->setBackgroundColor(Color::white());
        auto button = std::make_shared<Button>(Rect{0, 0, W, h});
        button->setTag(spec.tag);
        button->addTarget(this, &YTGuideTwoViewController::myGuideCilck, TouchUpInside);
        row->addSubview(button);
        auto icon = std::make_shared<ImageView>(Rect{15, (h - 20) / 2, 20, 20});
        icon->setImage(imageNamed(spec.icon));
        icon->setContentMode(ContentMode::ScaleAspectFit);
        row->addSubview(icon);
        row->addSubview(label(Rect{35, 0, W - 80, h}, spec.title, 15, kTitle));
        auto more = std::make_shared<ImageView>(Rect{W - 15 - 8, (h - 14) / 2, 8, 14});
        more->setImage(imageNamed("icon_more"));
        more->setContentMode(ContentMode::ScaleAspectFit);
        row->addSubview(more);
        // The title in the table is empty for this row because it draws two lines of text of its
        // own.
        if (spec.tag == kDataRow) {
            row->addSubview(label(Rect{37, 20, 150, 20}, "向导资料", 15, kTitle));
            row->addSubview(label(Rect{37, 42, 200, 18}, "资料完善后才能接单哦", 13, Color::rgb(150, 150, 150)));
            ziLiaoLab = label(Rect{100, 0, W - 130, h}, "资料完整度66%", 13, Color::rgb(52, 155, 231));
            ziLiaoLab->textAlignment = TextAlignment::Right;
            row->addSubview(ziLiaoLab);
        }
        // One line between stacked rows; the inner ones start at the titles.
        const bool stackedBelow = spec.tag == kOrdersRow || spec.tag == kServicesRow;
        row->addSubview(stackedBelow ? line(35, 0, W - 35) : line(0, 0, W));
        // The lines and orders rows get no bottom line, since the row below draws its top line
        // there. The other three end a block and close it.
        if (spec.tag != kLinesRow && spec.tag != kOrdersRow) row->addSubview(line(0, h - 1, W));
        scrollView->addSubview(row);
        y += h;
    }
    scrollView->setContentSize({W, y + 20});
    // Comes last because Successful writes to ziLiaoLab, which exists only once the rows are
    // built.
    LoadData();
}

void YTGuideTwoViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/Guide15/Guide15Completed", "POST", Value(), self(),
                                    handler(&YTGuideTwoViewController::Successful),
                                    handler(&YTGuideTwoViewController::Failure), view());
}

void YTGuideTwoViewController::Successful(const Value& answer) {
    ziLiaoLab->setText(completenessText(answer["respBody"]));
}

void YTGuideTwoViewController::Failure(const Value& failure) {
    // A lapsed login shows no message here; the request is repeated from LoginSuccessful.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTGuideTwoViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}

void YTGuideTwoViewController::myGuideCilck(ViewPtr sender) {
    auto nav = navigationController();
    if (!sender || !nav) return;
    ViewControllerPtr target;
    switch (sender->tag()) {
        case kDataRow:
            // The data page stores status 22 after a successful submission, so it cannot be opened
            // again while that status lasts. The return leaves before anything is pushed.
            if (net::SignedInState::userField("guide_status") == "22") return alertShowWithMsg("你的资料正在审核中");
            target = std::make_shared<YTGuide_DataViewController>();
            break;
        case kLinesRow: target = std::make_shared<YTChoiceManagementViewController>(); break;
        case kOrdersRow: target = std::make_shared<YTGuideOrder15ViewController>(); break;
        case kServicesRow: target = std::make_shared<YTServiceManagementViewController>(); break;
        case kScheduleRow: target = std::make_shared<YTGuideTripViewController>(); break;
        default: return;
    }
    nav->pushViewController(target, true);
}
