/*
 * Sets up the shared TagChipPicker for guide tags: it supplies the title, the two notification
 * names, the "content" field, the custom chip and its form, then fetches the signed-in guide's
 * tags and hands the unselected ones to the picker.
 */
#include "guide/YTGuideBiaoQianViewController.h"

#include "guide/YTGuideAddBiaoQianViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/http/HttpClient.h"

using namespace plat;

YTGuideBiaoQianViewController::YTGuideBiaoQianViewController()
    : TagChipPicker({"小九标签", kChangedNotification, YTGuideAddBiaoQianViewController::kAddedNotification, "content"}) {}

Value YTGuideBiaoQianViewController::customChip() {
    return Value::object({{"ID", "自定义标签"}, {"content", "+自定义标签"}});
}

std::shared_ptr<ViewController> YTGuideBiaoQianViewController::customForm() const {
    return std::make_shared<YTGuideAddBiaoQianViewController>();
}

void YTGuideBiaoQianViewController::LoadData() {
    // The uid travels in the query string, hence the encoding; the request body is left empty.
    const std::string path = "/guidetig/list?guide_id=" + formUrlEncodeComponent(net::SignedInState::userField("uid"));
    net::RQHttpKit::AsyncRequestApi(path, "POST", Value(), self(), handler(&YTGuideBiaoQianViewController::Successful),
                                    handler(&YTGuideBiaoQianViewController::Failure), view());
}

// Just the "unselect" list is read from the answer; takePool does the rest.
void YTGuideBiaoQianViewController::Successful(const Value& answer) { takePool(answer["respBody"]["unselect"]); }
