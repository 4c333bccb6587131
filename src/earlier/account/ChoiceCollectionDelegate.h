#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace earlier {

class ChoiceCollectionDelegate {
public:
    virtual ~ChoiceCollectionDelegate() = default;
    virtual void choiceCollectionIndexPathDic(const plat::Value& line) {}
    virtual void choiceCollectionFailureStatc(const std::string& statc) {}
    // Shows a text that must outlive the list view (which a re-login replaces); false: not shown.
    virtual bool choiceCollectionAlert(const std::string& text) { return false; }
};

}  // namespace earlier
