#pragma once
// Stand-in for the map view: a region (centre and span), a user-location
// display switch and point annotations, drawn as a plain map-coloured area
// with a grid and pins; no tiles are fetched.

#include <memory>
#include <vector>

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

class MapView : public View {
public:
    explicit MapView(Rect frame);
    std::string className() const override { return "MapView"; }
    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& r, bool animated);
    bool zoomEnabled = true;
    bool showsUserLocation = false;
    const std::vector<PointAnnotationPtr>& annotations() const { return annotations_; }
    void addAnnotation(const PointAnnotationPtr& a);
    void removeAnnotation(const PointAnnotationPtr& a);
    // Where a coordinate falls in the view (the region's centre is the middle).
    Point pointForCoordinate(const Coordinate& c) const;
    void layoutSubviews() override;

private:
    void redraw();
    CoordinateRegion region_;
    std::vector<PointAnnotationPtr> annotations_;
};

}  // namespace plat
