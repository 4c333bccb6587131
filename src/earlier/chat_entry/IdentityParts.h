/*
 * Declares the Value-to-text helper and a template that forwards a typed, tag-based view lookup to
 * account::viewAt.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "screenkit/AccountForms.h"

namespace earlier::identity {

std::string text(const plat::Value& v);

template <class T>
std::shared_ptr<T> at(plat::View& root, int64_t tag) {
    return account::viewAt<T>(root, tag);
}

}  // namespace earlier::identity
