/*
 * Hosts a server page in a panel and turns the commands it sends into native work. A page request
 * passes through the bridge to performCommand, which shows or hides progress, runs script back in
 * the page or posts a search. Rows found go to the delegate, tagged 0 for the line search and 1
 * for the city search. Location runs alongside: the constructor starts it, the geocoder fills in
 * the two names later, and the page reads whatever is known when it asks. The geocoder and search
 * callbacks hold a weak alive_ and do nothing once it has expired.
 */
#include "discover/YTChoiecfilterView.h"

#include <cstdio>

#include "net/RQHttpKit.h"
#include "net/WebSession.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/WebBridge.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

// Takes the web view and location callbacks on the panel's behalf. The back pointer is raw because
// the panel owns this object through glue_; a shared pointer here would form a cycle.
struct YTChoiecfilterView::Glue : WebViewDelegate, LocationManagerDelegate {
    explicit Glue(YTChoiecfilterView* p) : panel(p) {}
    YTChoiecfilterView* panel;

    bool webViewShouldStartLoadWithRequest(WebView& wv, const std::string& url, WebViewNavigationType) override {
        auto* p = panel;
        return WebBridge::route(wv, url, true, [p](const std::string& command, const std::string& argument) {
            p->performCommand(command, argument);
        });
    }
    void webViewDidFinishLoad(WebView& wv) override {
        // The page lays itself out for the panel's width, without zooming.
        wv.stringByEvaluatingJavaScriptFromString(
            format("document.getElementsByName(\"viewport\")[0].content = \"width=%f, initial-scale=1.0, "
                   "minimum-scale=1.0, maximum-scale=1.0, user-scalable=no\"",
                   wv.bounds().width()));
    }
    void didUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) override {
        // Updates are stopped only past this check, so an empty batch keeps them coming, and a
        // geocode already running is left to finish.
        if (locations.empty() || !panel->geocoder_ || panel->geocoder_->isGeocoding()) return;
        manager.stopUpdatingLocation();
        // The geocoder answers later, so the raw pointer is touched only after the alive check. An
        // answer without places leaves both names as they were.
        std::weak_ptr<int> alive = panel->alive_;
        auto* p = panel;
        panel->geocoder_->reverseGeocodeLocation(
            locations.back(), [p, alive](const std::vector<Placemark>& places, const std::optional<LocationError>&) {
                if (alive.expired()) return;
                // The last place wins.
                for (const auto& place : places) {
                    p->countyStr = place.country;
                    p->cityStr = place.locality;
                }
            });
    }
    void didFailWithError(LocationManager&, const LocationError& error) override {
        std::fprintf(stderr, "error:%s\n", error.description.c_str());
        // cityStr is left alone: a failure before any place was found makes locationScript send
        // "-1" and "(null)".
        panel->countyStr = "-1";
    }
};

YTChoiecfilterView::YTChoiecfilterView(Rect frame) : YTBaseView(frame) {
    const double W = frame.width(), H = frame.height();
    glue_ = std::make_shared<Glue>(this);
    geocoder_ = std::make_shared<Geocoder>();
    // Needs glue_ and geocoder_ in place: the first becomes the location delegate, and
    // didUpdateLocations ignores every position while there is no geocoder.
    localstart();
    std::fprintf(stderr, "进入这里\n");

    auto dim = std::make_shared<ImageView>(Rect{0, 0, W, H});
    dim->setImage(imageNamed("pub_bj11"));
    addSubview(dim);
    // From here on everything starts at x = 60, which leaves a strip of the background picture
    // uncovered on the left.
    auto titleArea = std::make_shared<View>(Rect{60, 0, W - 60, 64});
    titleArea->setBackgroundColor(Color::white());
    addSubview(titleArea);
    closeBtn = std::make_shared<Button>(Rect{60, 22, 50, 40});
    closeBtn->setImage(imageNamed("btn_close_saixuan"));
    std::weak_ptr<int> alive = alive_;
    closeBtn->addTarget(
        [this, alive](const ViewPtr& sender) {
            if (!alive.expired()) backClick(sender);
        },
        TouchUpInside);
    auto line = std::make_shared<View>(Rect{60, 63, W - 60, 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    addSubview(line);
    auto title = std::make_shared<Label>(Rect{60, 20, W - 60, 44});
    title->setText("筛选");
    title->textAlignment = TextAlignment::Center;
    title->textColor = Color::black();
    addSubview(title);
    // Added after the title, whose frame (y 20 to 64, full width) contains the button's (y 22 to
    // 62), so the button ends up on top.
    addSubview(closeBtn);

    webView = std::make_shared<WebView>(Rect{60, 64, W - 60, H - 64});
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    webView->setDelegate(glue_);
    webView->setBackgroundColor(Color::clear());
    addSubview(webView);
}

// Stops both sources of late callbacks. alive_ is destroyed with the members after this body, so
// an answer that comes later finds its weak pointer expired.
YTChoiecfilterView::~YTChoiecfilterView() {
    if (locationManager) locationManager->stopUpdatingLocation();
    if (geocoder_) geocoder_->cancelGeocode();
}

void YTChoiecfilterView::localstart() {
    locationManager = LocationManager::create();
    locationManager->desiredAccuracy = kLocationAccuracyBest;
    locationManager->distanceFilter = 100;
    locationManager->setDelegate(glue_);
    const auto status = LocationManager::authorizationStatus();
    // A service that is off, or a status other than "always" or "not asked yet", is only logged;
    // the request and the start below run in either case.
    if (!LocationManager::locationServicesEnabled() ||
        (status != AuthorizationStatus::AuthorizedAlways && status != AuthorizationStatus::NotDetermined))
        std::fprintf(stderr, "请开启定位功能！\n");
    locationManager->requestAlwaysAuthorization();
    locationManager->startUpdatingLocation();
}

void YTChoiecfilterView::backClick(ViewPtr) {
    // The panel does not remove itself: closing is left to the delegate, and without one the tap
    // has no effect.
    if (auto d = delegate.lock()) d->closeFilter();
}

// A name not known yet is sent as "(null)", so the page gets two strings whenever it asks.
std::string YTChoiecfilterView::locationScript() const {
    // Names from the geocoder go into the page as string literals only.
    return WebBridge::scriptCall("WAP.setLocation", {countyStr.value_or("(null)"), cityStr.value_or("(null)")});
}

// Gives nothing for text that is not a JSON object. {"areaID": 3, "countryID": 7} becomes
// "country_id=7&zou_id=3".
std::optional<std::string> YTChoiecfilterView::travelQuery(const std::string& argument) {
    auto parsed = Value::parse(argument);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    const Value& area = (*parsed)["areaID"];
    const Value& country = (*parsed)["countryID"];
    const std::string zou = percentEncode(area.description());
    // A country that is absent or null leaves the area alone in the query, as in "zou_id=3".
    if (parsed->has("countryID") && !country.isNull())
        return "country_id=" + percentEncode(country.description()) + "&zou_id=" + zou;
    return "zou_id=" + zou;
}

// Does nothing when no indicator is held. Dropping the pointer lets the next "showLoading" create
// a new one.
void YTChoiecfilterView::hideProgress() {
    if (progress_) progress_->hide(true);
    progress_.reset();
}

void YTChoiecfilterView::performCommand(const std::string& command, const std::string& argument) {
    if (command == "showLoading") {
        // A repeated "showLoading" keeps the indicator already up; a second one would replace the
        // pointer, and "closeLoading" could no longer reach the first.
        if (progress_ && progress_->isShowing()) return;
        progress_ = ProgressIndicator::showOn(self(), true);
        progress_->labelText = "加载中...";
        // hideProgress gives up the panel's reference, so the indicator has to leave the view tree
        // by itself.
        progress_->removeFromSuperViewOnHide = true;
    } else if (command == "closeLoading") {
        hideProgress();
    } else if (command == "showToast") {
        alertString(argument);
        // A toast ends the loading state too, without a separate "closeLoading".
        hideProgress();
    } else if (command == "getSession") {
        webView->stringByEvaluatingJavaScriptFromString(WebBridge::scriptCall("setSession", net::UserIDTime()));
    } else if (command == "getLocation") {
        webView->stringByEvaluatingJavaScriptFromString(locationScript());
    } else if (command == "search") {
        ChoiecLoadData(argument);
    } else if (command == "submitSearch") {
        ChoiecLoadData(argument);
        // Closes right after sending, without waiting for the answer. The rows still reach the
        // delegate afterwards, provided the panel is alive by then.
        if (auto d = delegate.lock()) d->closeFilter();
    } else if (command == "travelSearch") {
        if (auto query = travelQuery(argument)) TravelLoadDataUrl(*query);
    }
}

void YTChoiecfilterView::ChoiecLoadData(const std::string& text) {
    std::weak_ptr<int> alive = alive_;
    // The page builds the JSON itself; it goes out unwrapped.
    const Value body = Value::object({{"id", "I"}, {"plainText", text}});
    net::RQHttpKit::AsyncRequestApi(
        "/choice/getScreenList", "POST", body, std::make_shared<int>(0),
        [this, alive](const Value& v) {
            if (!alive.expired()) ChoiecSuccessful(v);
        },
        [this, alive](const Value& v) {
            if (!alive.expired()) ChoiecFailure(v);
        },
        nullptr);
}

void YTChoiecfilterView::ChoiecSuccessful(const Value& answer) {
    // An answer without a list is passed on as an empty array, so the delegate can count on an
    // array either way.
    const Value& rows = answer["respBody"]["gameList"];
    if (auto d = delegate.lock()) d->filterContentArray(rows.isArray() ? rows : Value::array(), 0);
}

void YTChoiecfilterView::ChoiecFailure(const Value& failure) { alertString(failure["msg"].stringValue()); }

void YTChoiecfilterView::TravelLoadDataUrl(const std::string& query) {
    std::weak_ptr<int> alive = alive_;
    // The query travels in the address, where it must arrive already encoded; the posted body is
    // an empty object.
    net::RQHttpKit::AsyncRequestApi(
        format("/city/search/Result?%@", query), "POST", Value::object(), std::make_shared<int>(0),
        [this, alive](const Value& v) {
            if (!alive.expired()) TravelSuccessful(v);
        },
        [this, alive](const Value& v) {
            if (!alive.expired()) TravelFailure(v);
        },
        nullptr);
}

void YTChoiecfilterView::TravelSuccessful(const Value& answer) {
    const Value& rows = answer["respBody"]["countrys"];
    if (auto d = delegate.lock()) d->filterContentArray(rows.isArray() ? rows : Value::array(), 1);
}

void YTChoiecfilterView::TravelFailure(const Value& failure) { alertString(failure["msg"].stringValue()); }
