/*
 * Shows a fixed list of four help topics and opens the page behind a tapped one. viewDidLoad lays
 * out the rows by hand and covers each with a button whose tag is 300 plus the row index. That tag
 * is all manyCilck has to pick the next screen: three topics fill the shared text page with a
 * title and a text, while the third has a screen of its own. The order of kRowTexts and the cases
 * of the switch must therefore stay in step.
 */
#include "account/YTUseGuideViewController.h"

#include "account/InfoPageTexts.h"
#include "account/YTDescriptionViewController.h"
#include "account/YTUseLiuChengViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace plat;

namespace {
const char* const kRowTexts[] = {"快来了解「云途星球」吧", "什么样的人会成为“小9”", "预定的流程是什么样", "谁来制定行程"};
}

void YTUseGuideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("使用指南", kLeftBack, kNone));
    const double width = root->bounds().width();
    const Color hairline = Color::rgb(216, 216, 216);
    for (int i = 0; i < 4; ++i) {
        // Row i starts 15 + 60 * i points below kBarHeight, so row 2 starts 135 points below it.
        auto row = std::make_shared<View>(Rect{0, kBarHeight + 15 + i * kRowHeight, width, kRowHeight});
        row->setBackgroundColor(Color::white());

        auto label = std::make_shared<Label>(Rect{15, 0, width - 30, kRowHeight});
        label->font = Font::system(14);
        label->setText(kRowTexts[i]);
        row->addSubview(label);

        auto arrow = std::make_shared<ImageView>(Rect{width - 15 - 8, (kRowHeight - 13) / 2, 8, 13});
        arrow->setImage(imageNamed("icon_more"));
        row->addSubview(arrow);

        const double lineX = i == 0 ? 0 : 15;
        auto top = std::make_shared<View>(Rect{lineX, 0, width - 15, 0.5});
        top->setBackgroundColor(hairline);
        row->addSubview(top);
        // Rows draw only their top line, so the last one also closes the list.
        if (i == 3) {
            auto bottom = std::make_shared<View>(Rect{0, kRowHeight - 0.5, width, 0.5});
            bottom->setBackgroundColor(hairline);
            row->addSubview(bottom);
        }

        // Added after the label and the arrow, so it lies over them and takes a tap anywhere in
        // the row.
        auto button = std::make_shared<Button>(Rect{0, 0, width, kRowHeight});
        button->setTag(300 + i);
        button->addTarget(this, &YTUseGuideViewController::manyCilck, TouchUpInside);
        row->addSubview(button);
        root->addSubview(row);
        rows.push_back(row);
    }
}

void YTUseGuideViewController::manyCilck(ViewPtr sender) {
    if (!sender) return;
    ViewControllerPtr next;
    auto page = [](const std::string& title, const std::string& text) {
        auto p = std::make_shared<YTDescriptionViewController>();
        p->titlStr = title;
        p->contentStr = text;
        return p;
    };
    switch (sender->tag()) {
        case 300: next = page("云途星球是什么", infotext::introduction()); break;
        case 301: next = page("什么人可以成为小9", infotext::requirements()); break;
        case 302: next = std::make_shared<YTUseLiuChengViewController>(); break;
        case 303: next = page("谁来制定行程", infotext::itinerary()); break;
        default: return;
    }
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}
