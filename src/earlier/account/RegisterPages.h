#pragma once
// The first log-in, registration and password-recovery screens: light text on
// a dark world map, the pages of "RegisterXIB" picked by tag (10000 phone,
// 15000 code, 20000 new account, 25000 log-in, 30000 new password).

#include <cstdint>

namespace earlier {

// The pages' tags in "RegisterXIB"; added to the nib once.
inline constexpr int32_t kPhonePageTag = 10000;
inline constexpr int32_t kCodePageTag = 15000;
inline constexpr int32_t kAccountPageTag = 20000;
inline constexpr int32_t kLogonPageTag = 25000;
inline constexpr int32_t kNewPasswordPageTag = 30000;
void ensureFirstAccountPages();

}  // namespace earlier
