/*
 * Supplies the certificate variant of the picture page: a sample picture while nothing was handed
 * in, and its own picture scaling and icon position. The base class's viewDidLoad runs first, and
 * the sample is laid over its result.
 */
#include "earlier/chat_entry/YTAuthent_CertificatePhotosViewController.h"

#include "earlier/chat_entry/AuthentPicturePage.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

using namespace plat;

namespace earlier {

void YTAuthent_CertificatePhotosViewController::viewDidLoad() {
    AuthentPicturePage::viewDidLoad();
    if (!handedIn) {
        // A sample to show what to take; it never goes back as the answer.
        photoImgIiew->setImage(imageNamed("me_imgbox-img"));
        photoImgIiew->setContentMode(ContentMode::Center);
    }
}

void YTAuthent_CertificatePhotosViewController::showPicture(const ImagePtr& image) {
    // The sample leaves the view centred and unscaled, so the mode is set back before a real
    // picture goes in.
    photoImgIiew->setContentMode(ContentMode::ScaleToFill);
    photoImgIiew->setImage(image);
}

void YTAuthent_CertificatePhotosViewController::placeIcon() {
    const Point c = {photoBtn->W() / 2, photoBtn->H() / 2};
    // The 85 by 75 icon is centred across the button, with its top 80 below the middle: in a 300
    // by 200 button it spans x 108 to 193 and starts at y 180.
    photoImgIiew2->setFrame({c.x - 42, c.y + 80, 85, 75});
}

}  // namespace earlier
