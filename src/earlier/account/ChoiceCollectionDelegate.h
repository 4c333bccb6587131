#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace earlier {

class ChoiceCollectionDelegate {
public:
    virtual ~ChoiceCollectionDelegate() = default;
    virtual void choiceCollectionIndexPathDic(const plat::Value& line) {}
    // The list view's "0107"; true when a silent re-login went out.
    virtual bool choiceCollectionFailureStatc(const std::string& statc) { return false; }
    // Shows a text that must outlive the list view (which a re-login replaces); false: not shown.
    virtual bool choiceCollectionAlert(const std::string& text) { return false; }
};

}  // namespace earlier
