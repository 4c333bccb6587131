#pragma once
// Nibs that several screens share ("MyXIB", "ChoiceXIB") are assembled from
// parts: each screen adds the top-level views it owns under their tags, and
// the nib's builder makes every part registered so far, in tag order.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/View.h"

struct NibParts {
    using Builder = std::function<plat::ViewPtr()>;
    // Adds or replaces the top-level view with that tag and (re)registers the nib.
    static void add(const std::string& nibName, int64_t tag, Builder builder);
    static bool has(const std::string& nibName, int64_t tag);
};

// The photo slot of "MyXIB": a picture button filling the square and a delete
// button in its top right corner. Several forms take their photos in it.
namespace myxib {
constexpr int64_t kPhotoSlotTag = 47000;
constexpr int64_t kSlotPhotoButtonTag = 4700;
constexpr int64_t kSlotDeleteButtonTag = 4701;
// A fresh slot from the nib (registered there on first use).
plat::ViewPtr loadPhotoSlot();
}  // namespace myxib

// The date sheet of "CustomerService" that several forms open: a shaded
// screen with a bar holding the cancel and confirm buttons over a date
// picker at the bottom. One layout for every form, whichever opens it first.
namespace customerservice {
constexpr int64_t kDateSheetTag = 45000;
constexpr int64_t kDatePickerTag = 4500;
constexpr int64_t kCancelTag = 4501;
constexpr int64_t kConfirmTag = 4502;
// Registers the sheet in the nib once.
void registerDateSheet();
plat::ViewPtr buildDateSheet();
}  // namespace customerservice
