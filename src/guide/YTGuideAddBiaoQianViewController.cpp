/*
 * Posts the form's tag text to "/guidetig/add" and turns the answer into the tag handed back.
 */
#include "guide/YTGuideAddBiaoQianViewController.h"

#include "net/Envelope.h"

using namespace plat;

void YTGuideAddBiaoQianViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/guidetig/add", "POST", paramDic(Value::object({{"content", sentName_}})), self(),
                                    handler(&YTGuideAddBiaoQianViewController::Successful),
                                    handler(&YTGuideAddBiaoQianViewController::Failure), view());
}

// The server's "tigId" becomes "ID"; both values are passed on as text.
Value YTGuideAddBiaoQianViewController::addedTag(const Value& body) const {
    return Value::object({{"ID", body["tigId"].stringValue()}, {"content", body["content"].stringValue()}});
}
