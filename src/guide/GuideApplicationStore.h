#pragma once
// The copy of a sent guide application, one per account: the form's city,
// texts and both photos. It holds an identity number and an identity photo,
// so it lives in an owner-only account file of the private folder, not in the
// user defaults, and goes when the account signs out.

#include <string>

#include "platform/foundation/Value.h"

namespace guide {

// {"cityDic", "realName", "card_num", "major", "weixin", "realPic", "idcard"};
// the two photos as JPEG bytes. Null when there is none or it cannot be read.
plat::Value loadApplicationCopy(const std::string& uid);
bool saveApplicationCopy(const std::string& uid, const plat::Value& record);
// Where an account's copy lives ("applicationDic" + uid).
std::string applicationCopyPath(const std::string& uid);

}  // namespace guide
