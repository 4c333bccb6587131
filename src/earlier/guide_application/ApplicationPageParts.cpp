/*
 * Pushes a page, animated, onto the navigation stack of the page given, and does nothing without
 * one.
 */
#include "earlier/guide_application/ApplicationPageParts.h"

#include "platform/ui/ViewController.h"

using namespace plat;

namespace earlier::pageparts {

void pushBare(ViewController& from, const ViewControllerPtr& next) {
    if (auto nav = from.navigationController()) nav->pushViewController(next, true);
}

}  // namespace earlier::pageparts
