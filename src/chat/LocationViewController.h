#pragma once
// The location page: a map centred on a place with one pin (show mode), or
// the device's own place named by reverse geocoding and handed to a delegate
// (pick mode, which nothing opens).

#include <memory>
#include <string>

#include "chat/ChatHelpers.h"
#include "platform/media/Location.h"
#include "platform/media/MapView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

class LocationViewDelegate {
public:
    virtual ~LocationViewDelegate() = default;
    virtual void sendLocationLatitude(double latitude, double longitude, const std::string& address) = 0;
};

class LocationViewController : public plat::ViewController, public HudKeeper {
public:
    // Show mode.
    explicit LocationViewController(plat::Coordinate location);
    // Pick mode.
    LocationViewController();
    static std::shared_ptr<LocationViewController> initWithLocation(plat::Coordinate c) {
        return std::make_shared<LocationViewController>(c);
    }
    PLAT_CLASS_NAME(LocationViewController)

    void viewDidLoad() override;
    void removeToLocation(plat::Coordinate c);
    void createAnnotationWithCoords(plat::Coordinate c);
    // Pick mode: the map reports the user's place.
    void didUpdateUserLocation(plat::Coordinate c);
    void sendLocation();

    std::shared_ptr<plat::MapView> mapView() const { return mapView_; }
    plat::PointAnnotationPtr annotation() const { return annotation_; }
    plat::Coordinate currentLocationCoordinate() const { return current_; }
    bool isSendLocation() const { return isSendLocation_; }
    std::string addressString;
    std::weak_ptr<LocationViewDelegate> delegate;
    std::string title;

private:
    std::shared_ptr<plat::MapView> mapView_;
    plat::PointAnnotationPtr annotation_;
    plat::Coordinate current_;
    bool isSendLocation_ = false;
    std::shared_ptr<plat::Button> sendButton_;
};
