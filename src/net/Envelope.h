#pragma once
// The shared formats of every server exchange: the two form fields of a call,
// the answer envelope and the picture upload's form.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace net {

// "errCode" of a successful answer, and of a lapsed log-in.
inline constexpr const char* kErrCodeSuccess = "0000";
inline constexpr const char* kErrCodeLoginLapsed = "0107";

// The client kind sent as "id" and in the cookie.
inline constexpr const char* kClientKind = "I";

// {"id": "I", "plainText": compact JSON of args}; without args (null or not
// an object or array) only "id".
plat::Value requestBody(const plat::Value& args);

bool isSuccessAnswer(const plat::Value& answer);
// The kit's own failure dictionaries carry only "msg".
plat::Value failureWithMessage(const std::string& msg);

inline constexpr const char* kMsgNotJson = "请求错误";

// A server failure answer as handed to a failure handler: one that is no
// object, or whose "msg" is missing, not text or empty, carries the kit's own
// kMsgNotJson as "msg", so no failure ever shows an empty message.
plat::Value failureAnswer(plat::Value answer);
inline constexpr const char* kMsgNetworkError = "网络异常";
inline constexpr const char* kMsgNotReachable = "网络连接失败，请检查网络连接！";

// The upload's form fields for n pictures: "id", then "fileN" = "fileN" and
// "suffixN" = "jpg" for each; and the part names "file1".."fileN".
plat::Value uploadForm(size_t pictures);
std::vector<std::string> uploadPartNames(size_t pictures);
// The stored names an upload answer gives its n pictures ("respBody"."file1"
// .. "fileN"); nullopt when any is missing or not text, so no picture is
// dropped silently.
std::optional<std::vector<std::string>> uploadedNames(const plat::Value& answer, size_t pictures);
// The same for pictures numbered by their slot (1-based, ascending): a photo
// only in slot 2 goes as part "file2" with "file2" and "suffix2".
plat::Value uploadFormForSlots(const std::vector<size_t>& slots);
std::vector<std::string> uploadPartNamesForSlots(const std::vector<size_t>& slots);
std::optional<std::vector<std::string>> uploadedNamesForSlots(const plat::Value& answer,
                                                              const std::vector<size_t>& slots);

}  // namespace net
