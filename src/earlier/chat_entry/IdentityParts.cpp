/*
 * Turns a Value into text: strings pass unchanged, null becomes empty, other kinds give their
 * description.
 */
#include "earlier/chat_entry/IdentityParts.h"

#include <string>

#include "platform/foundation/Value.h"

using namespace plat;

namespace earlier::identity {

std::string text(const Value& v) { return v.isString() ? v.stringValue() : (v.isNull() ? "" : v.description()); }

}  // namespace earlier::identity
