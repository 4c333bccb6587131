/*
 * Supplies the portrait variant of the picture page: the picture goes in with the view's current
 * scaling, and the icon sits mid-button.
 */
#include "earlier/chat_entry/YTAuthent_PhotoViewController.h"

#include "platform/media/Image.h"
#include "platform/ui/Geometry.h"

using namespace plat;

namespace earlier {

void YTAuthent_PhotoViewController::showPicture(const ImagePtr& image) { photoImgIiew->setImage(image); }

void YTAuthent_PhotoViewController::placeIcon() {
    const Point c = {photoBtn->W() / 2, photoBtn->H() / 2};
    // In a 200 by 200 button the icon spans x 58 to 143 and y 63 to 138.
    photoImgIiew2->setFrame({c.x - 42, c.y - 37, 85, 75});
}

}  // namespace earlier
