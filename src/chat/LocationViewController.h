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

class LocationViewController : public plat::ViewController,
                               public HudKeeper,
                               public plat::MapViewDelegate,
                               public plat::LocationManagerDelegate {
public:
    // Show mode.
    explicit LocationViewController(plat::Coordinate location);
    // Pick mode.
    LocationViewController();
    static std::shared_ptr<LocationViewController> initWithLocation(plat::Coordinate c) {
        return std::make_shared<LocationViewController>(c);
    }
    // One shared page in pick mode, made on first use.
    static std::shared_ptr<LocationViewController> defaultLocation();
    PLAT_CLASS_NAME(LocationViewController)
    static constexpr double kDistanceFilter = 5;

    void viewDidLoad() override;
    void removeToLocation(plat::Coordinate c);
    void createAnnotationWithCoords(plat::Coordinate c);
    // Pick mode: asks for the permission and waits for the map's first place.
    void startLocation();
    void sendLocation();
    // The map's user-location display (pick mode).
    void mapViewDidUpdateUserLocation(plat::MapView& map, const plat::Location& location) override;
    void mapViewDidFailToLocateUserWithError(plat::MapView& map, const plat::LocationError& error) override;
    void didChangeAuthorizationStatus(plat::LocationManager& manager, plat::AuthorizationStatus status) override;

    std::shared_ptr<plat::MapView> mapView() const { return mapView_; }
    plat::PointAnnotationPtr annotation() const { return annotation_; }
    std::shared_ptr<plat::LocationManager> locationManager() const { return locationManager_; }
    std::shared_ptr<plat::Button> sendButton() const { return sendButton_; }
    plat::Coordinate currentLocationCoordinate() const { return current_; }
    bool isSendLocation() const { return isSendLocation_; }
    std::string addressString;
    std::weak_ptr<LocationViewDelegate> delegate;
    std::string title;

private:
    std::shared_ptr<plat::MapView> mapView_;
    plat::PointAnnotationPtr annotation_;
    std::shared_ptr<plat::LocationManager> locationManager_;
    plat::Coordinate current_;
    bool isSendLocation_ = false;
    std::shared_ptr<plat::Button> sendButton_;
};
