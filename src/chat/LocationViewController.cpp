#include "chat/LocationViewController.h"

#include "platform/media/ImageCodec.h"

using namespace plat;

LocationViewController::LocationViewController(Coordinate location) : current_(location), isSendLocation_(false) {}

LocationViewController::LocationViewController() : isSendLocation_(true) {}

void LocationViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    title = "location.messageType";
    mapView_ = std::make_shared<MapView>(view()->bounds());
    mapView_->zoomEnabled = true;
    view()->addSubview(mapView_);
    // The stack keeps its bar hidden, so the way back is drawn on the map itself.
    auto back = std::make_shared<Button>(Rect{8, 24, 44, 44});
    back->setImage(imageNamed("back.png"));
    back->accessibilityIdentifier = "back";
    std::weak_ptr<ViewController> weak = weak_from_this();
    back->addTarget(
        [weak](const ViewPtr&) {
            if (auto self = weak.lock())
                if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
        },
        TouchUpInside);
    view()->addSubview(back);
    if (!isSendLocation_) {
        removeToLocation(current_);
        return;
    }
    mapView_->showsUserLocation = true;
    sendButton_ = std::make_shared<Button>(Rect{view()->W() - 60, 20, 60, 44});
    sendButton_->setTitle(std::string("send"));
    sendButton_->setEnabled(false);
    sendButton_->addTarget(this, &LocationViewController::sendLocation, TouchUpInside);
    view()->addSubview(sendButton_);
    showHudInView(view(), "location.ongoning");
}

void LocationViewController::removeToLocation(Coordinate c) {
    hideHud();
    current_ = c;
    mapView_->setRegion({c, 0.01, 0.01}, true);
    if (isSendLocation_ && sendButton_) sendButton_->setEnabled(true);
    createAnnotationWithCoords(c);
}

void LocationViewController::createAnnotationWithCoords(Coordinate c) {
    if (annotation_) mapView_->removeAnnotation(annotation_);
    else annotation_ = std::make_shared<PointAnnotation>();
    annotation_->coordinate = c;
    mapView_->addAnnotation(annotation_);
}

void LocationViewController::didUpdateUserLocation(Coordinate c) {
    if (!isSendLocation_) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    Geocoder geocoder;
    geocoder.reverseGeocode(c.latitude, c.longitude, [weak, c](const std::vector<Placemark>& marks,
                                                               const std::optional<LocationError>& error) {
        auto self = std::dynamic_pointer_cast<LocationViewController>(weak.lock());
        if (!self || error || marks.empty()) return;
        self->addressString = marks.front().name;
        self->removeToLocation(c);
    });
}

void LocationViewController::sendLocation() {
    if (auto d = delegate.lock()) d->sendLocationLatitude(current_.latitude, current_.longitude, addressString);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
