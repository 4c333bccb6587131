/*
 * Adapts TagChipPicker to line tags. LoadData asks the server for the tags on offer and Successful
 * passes them to takePool, while the other overrides supply the custom chip, its form and the
 * rules for comparing and accepting tags.
 */
#include "guide/YTBiaoQianViewController.h"

#include "guide/YTAddBiaoQianViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/http/HttpClient.h"

using namespace plat;

YTBiaoQianViewController::YTBiaoQianViewController()
    : TagChipPicker({"修改线路标签", kChangedNotification, YTAddBiaoQianViewController::kAddedNotification,
                     "tigContent"}) {}

// Uses the same two fields as a tag record, with fixed text in place of an id.
Value YTBiaoQianViewController::customChip() {
    return Value::object({{"tigContent", "+自定义标签"}, {"tigID", "自定义标签"}});
}

std::shared_ptr<ViewController> YTBiaoQianViewController::customForm() const {
    return std::make_shared<YTAddBiaoQianViewController>();
}

// Two records are the same tag only when they are equal whole.
bool YTBiaoQianViewController::sameTag(const Value& a, const Value& b) const { return a == b; }

// The limit was tested before the form opened; only an empty answer adds nothing.
bool YTBiaoQianViewController::takesCustom(const Value& tag) const { return tag.count() > 0; }

// The uid goes out as "accID" here, whereas adding a tag sends it as "user_id".
void YTBiaoQianViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/choiceManage/getTigs", "POST",
                                    paramDic(Value::object({{"accID", net::SignedInState::userField("uid")}})), self(),
                                    handler(&YTBiaoQianViewController::Successful),
                                    handler(&YTBiaoQianViewController::Failure), view());
}

void YTBiaoQianViewController::Successful(const Value& answer) { takePool(answer["respBody"]); }
