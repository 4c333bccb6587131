/*
 * Small helpers that build a label or button, attach it to a parent view and hand it back, and one
 * that pushes a screen onto a navigation stack.
 */
#include "earlier/orders/OrderViews.h"

#include <memory>
#include <string>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

using namespace plat;

namespace earlier::orders {

// Without a navigation controller the call does nothing and reports nothing, so a caller cannot
// tell from it whether the screen opened.
void push(ViewController& from, const ViewControllerPtr& vc) {
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// The parent is dereferenced unchecked and must not be null. Later calls on the same parent put
// their views in front of earlier ones.
LabelPtr makeLabel(const ViewPtr& in, Rect r, const Font& font, Color color, const std::string& text,
                   TextAlignment align) {
    auto l = std::make_shared<Label>(r);
    l->font = font;
    l->textColor = color;
    l->textAlignment = align;
    l->setText(text);
    in->addSubview(l);
    return l;
}

// The white title is fixed, so the background has to be dark enough to read it on.
ButtonPtr makeButton(const ViewPtr& in, Rect r, const std::string& title, Color background) {
    auto b = std::make_shared<Button>(r);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setBackgroundColor(background);
    in->addSubview(b);
    return b;
}

}  // namespace earlier::orders
