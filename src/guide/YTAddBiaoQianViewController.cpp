/*
 * Sends the typed tag and the user's uid to the server, and supplies the record for the new tag.
 */
#include "guide/YTAddBiaoQianViewController.h"

#include "net/Envelope.h"
#include "net/SignedInState.h"

using namespace plat;

void YTAddBiaoQianViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/choiceManage/addTig", "POST",
                                    paramDic(Value::object({{"content", sentName_},
                                                            {"user_id", net::SignedInState::userField("uid")}})),
                                    self(), handler(&YTAddBiaoQianViewController::Successful),
                                    handler(&YTAddBiaoQianViewController::Failure), view());
}

// A body that isn't an object becomes an empty one, whose count of 0
// YTBiaoQianViewController::takesCustom refuses.
Value YTAddBiaoQianViewController::addedTag(const Value& body) const {
    return body.isObject() ? body : Value::object();
}
