/*
 * Shows a place on a map, or finds the user's own place and hands it to a delegate;
 * isSendLocation_, set by the constructor, decides which. Both ways meet in removeToLocation,
 * which stores the coordinate, centres the map and moves the pin. In pick mode it is reached only
 * after the map has reported a place and the geocoder has named it, and it is what enables the
 * send button.
 */
#include "chat/LocationViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"

using namespace plat;

LocationViewController::LocationViewController(Coordinate location) : current_(location), isSendLocation_(false) {}

LocationViewController::LocationViewController() : isSendLocation_(true) {}

// Every caller gets the same page, so the place, address and pin of an earlier use are still on
// it.
std::shared_ptr<LocationViewController> LocationViewController::defaultLocation() {
    // Never destroyed (see Application::shutdown): the screen may still be on a stack the application ends.
    static auto* page = new std::shared_ptr<LocationViewController>(std::make_shared<LocationViewController>());
    return *page;
}

void LocationViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    title = Bundle::main().localizedString("location.messageType");
    mapView_ = std::make_shared<MapView>(view()->bounds());
    mapView_->zoomEnabled = true;
    mapView_->setDelegate(sharedAs<MapViewDelegate>(this));
    view()->addSubview(mapView_);
    // The stack keeps its bar hidden, so the way back is drawn on the map itself.
    auto back = std::make_shared<Button>(Rect{8, 24, 44, 44});
    back->setImage(imageNamed("back.png"));
    back->accessibilityIdentifier = "back";
    // The button's action holds the page weakly: the page owns the view that owns the button, and
    // a strong pointer would close a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    back->addTarget(
        [weak](const ViewPtr&) {
            if (auto self = weak.lock())
                if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
        },
        TouchUpInside);
    view()->addSubview(back);
    // Show mode ends here, so sendButton_ and locationManager_ stay null in it.
    if (!isSendLocation_) {
        removeToLocation(current_);
        return;
    }
    mapView_->setShowsUserLocation(true);
    sendButton_ = std::make_shared<Button>(Rect{view()->W() - 60, 20, 60, 44});
    sendButton_->setTitle(Bundle::main().localizedString("send"));
    // Drawn on the map itself: the system's tint, greyed while disabled.
    sendButton_->setTitleColor(Color::rgb(0, 122, 255));
    sendButton_->setTitleColor(Color::gray(), StateDisabled);
    // Locked until a place is known; current_ holds nothing worth sending before that.
    sendButton_->setEnabled(false);
    sendButton_->accessibilityIdentifier = "send";
    sendButton_->addTarget(this, &LocationViewController::sendLocation, TouchUpInside);
    view()->addSubview(sendButton_);
    startLocation();
}

// Locks the button and shows the HUD whether or not location services are on. The HUD goes away in
// removeToLocation or in the map's failure callback.
void LocationViewController::startLocation() {
    if (LocationManager::locationServicesEnabled()) {
        locationManager_ = LocationManager::create();
        locationManager_->setDelegate(sharedAs<LocationManagerDelegate>(this));
        locationManager_->distanceFilter = kDistanceFilter;
        locationManager_->desiredAccuracy = kLocationAccuracyBestForNavigation;
        // Only asked: the map's own display delivers the places.
        locationManager_->requestWhenInUseAuthorization();
    }
    if (sendButton_) sendButton_->setEnabled(false);
    showHudInView(view(), Bundle::main().localizedString("location.ongoning"));
}

void LocationViewController::removeToLocation(Coordinate c) {
    hideHud();
    current_ = c;
    mapView_->setRegion({c, 0.01, 0.01}, true);
    if (isSendLocation_ && sendButton_) sendButton_->setEnabled(true);
    createAnnotationWithCoords(c);
}

// One pin object serves the page's whole life. It is taken off the map before its coordinate
// changes, then put back.
void LocationViewController::createAnnotationWithCoords(Coordinate c) {
    if (annotation_) mapView_->removeAnnotation(annotation_);
    else annotation_ = std::make_shared<PointAnnotation>();
    annotation_->coordinate = c;
    mapView_->addAnnotation(annotation_);
}

// The answer may come after the page is gone, hence the weak pointer and the coordinate captured
// by value. An error or an empty answer leaves the last place and address as they were.
void LocationViewController::mapViewDidUpdateUserLocation(MapView&, const Location& location) {
    if (!isSendLocation_) return;
    const Coordinate c{location.latitude, location.longitude};
    std::weak_ptr<ViewController> weak = weak_from_this();
    Geocoder geocoder;
    geocoder.reverseGeocode(c.latitude, c.longitude, [weak, c](const std::vector<Placemark>& marks,
                                                               const std::optional<LocationError>& error) {
        auto self = std::dynamic_pointer_cast<LocationViewController>(weak.lock());
        if (!self || error || marks.empty()) return;
        // Set before removeToLocation enables the button, so a first tap already finds the
        // address.
        self->addressString = marks.front().name;
        self->removeToLocation(c);
    });
}

void LocationViewController::mapViewDidFailToLocateUserWithError(MapView&, const LocationError& error) {
    // The HUD goes on any error, the alert appears for code 0 only.
    hideHud();
    if (error.code != 0) return;
    auto alert = std::make_shared<AlertView>("", error.recoverySuggestion, nullptr,
                                             Bundle::main().localizedString("ok"), std::vector<std::string>{});
    alert->show();
}

void LocationViewController::didChangeAuthorizationStatus(LocationManager& manager, AuthorizationStatus status) {
    if (status == AuthorizationStatus::NotDetermined) manager.requestWhenInUseAuthorization();
}

// The page closes even when the delegate is already gone.
void LocationViewController::sendLocation() {
    if (auto d = delegate.lock()) d->sendLocationLatitude(current_.latitude, current_.longitude, addressString);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
