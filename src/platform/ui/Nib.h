#pragma once
// Nibs: a nib is a function that builds the view trees it names, registered
// under the nib's name. Loading runs the builder afresh, so every load gets
// new views, as loading a nib file does.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace plat {

// Returns the nib's top-level views in order, each a tagged view tree.
using NibBuilder = std::function<std::vector<ViewPtr>()>;

// Replaces any builder already registered under that name.
void registerNib(const std::string& name, NibBuilder builder);
void unregisterNib(const std::string& name);
bool hasNib(const std::string& name);
// The top-level views of a fresh load; empty for an unknown nib. A builder
// that hands back null entries has them dropped.
std::vector<ViewPtr> loadNib(const std::string& name);

}  // namespace plat
