#pragma once
// Stand-in for the map view: a region (centre and span), a user-location
// display switch and point annotations, drawn as a plain map-coloured area
// with a grid and pins; no tiles are fetched.

#include <memory>
#include <optional>
#include <vector>

#include "platform/media/Location.h"
#include "platform/ui/View.h"

namespace plat {

struct Coordinate {
    double latitude = 0, longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

struct CoordinateRegion {
    Coordinate center;
    double latitudeDelta = 0, longitudeDelta = 0;
};

struct PointAnnotation {
    Coordinate coordinate;
    std::string title;
};
using PointAnnotationPtr = std::shared_ptr<PointAnnotation>;

class MapView;
// Every method is optional.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void mapViewDidUpdateUserLocation(MapView& map, const Location& location) {}
    virtual void mapViewDidFailToLocateUserWithError(MapView& map, const LocationError& error) {}
};

class MapView : public View {
public:
    explicit MapView(Rect frame);
    std::string className() const override { return "MapView"; }
    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& r, bool animated);
    bool zoomEnabled = true;
    // Shown, the map follows the device's place through a location manager
    // of its own and tells its delegate (held weakly) of each place or failure.
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    std::optional<Location> userLocation() const { return userLocation_; }
    void setDelegate(const std::shared_ptr<MapViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }
    const std::vector<PointAnnotationPtr>& annotations() const { return annotations_; }
    void addAnnotation(const PointAnnotationPtr& a);
    void removeAnnotation(const PointAnnotationPtr& a);
    // Where a coordinate falls in the view (the region's centre is the middle).
    Point pointForCoordinate(const Coordinate& c) const;
    void layoutSubviews() override;

private:
    class Follower;
    void redraw();
    bool showsUserLocation_ = false;
    std::optional<Location> userLocation_;
    std::weak_ptr<MapViewDelegate> delegate_;
    std::shared_ptr<LocationManager> userLocationManager_;
    std::shared_ptr<Follower> follower_;
    CoordinateRegion region_;
    std::vector<PointAnnotationPtr> annotations_;
};

}  // namespace plat
