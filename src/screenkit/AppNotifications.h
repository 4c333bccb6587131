#pragma once
// Names of the application's own notifications, posted by the launch code and
// observed by screens of every feature.

namespace appnotif {

inline constexpr const char* kNewest = "newestNotif";
inline constexpr const char* kBackRoot = "backRootNotif";
// A WeChat payment answered with error code 0.
inline constexpr const char* kWeixinZhifu = "weixinzhifu";
// A WeChat authorisation answer, {"AuthResp": resp}.
inline constexpr const char* kWeixinShouquan = "weixinshouquan";

}  // namespace appnotif
