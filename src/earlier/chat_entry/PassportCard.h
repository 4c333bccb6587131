#pragma once

#include <cstdint>

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

namespace earlier {

// The identity card ("MyXIB" 10000) and the input row ("CustomerService" 20000).
inline constexpr int32_t kPassportCardTag = 10000;
inline constexpr int32_t kInputRowTag = 20000;

// Verified 3, under review 1, anything else (none, rejected, absent) not verified.
int passportState(const plat::Value& user);

// A fresh card from the nib (registered there on first use).
plat::ViewPtr loadPassportCard();

plat::ViewPtr loadInputRow();

// Stamp and the four lines by the account and its state; the portrait is the caller's.
void fillPassportCard(plat::View& card, const plat::Value& user, int state, bool phoneFallback);

}  // namespace earlier
