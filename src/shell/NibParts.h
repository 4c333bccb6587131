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
