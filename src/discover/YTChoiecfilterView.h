#pragma once
// The filter panel that slides over the root screen for panes 0 and 1: a
// server page that does the choosing, learns the traveller's place through
// the web bridge and starts the searches; the rows found go back through
// FilterDelegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/media/Location.h"
#include "platform/ui/Control.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseView.h"

class FilterDelegate {
public:
    virtual ~FilterDelegate() = default;
    // index 1: cities; any other: featured lines.
    virtual void filterContentArray(const plat::Value& array, int64_t index) {}
    virtual void closeFilter() {}
};

class YTChoiecfilterView : public YTBaseView {
public:
    explicit YTChoiecfilterView(plat::Rect frame);
    ~YTChoiecfilterView() override;
    PLAT_CLASS_NAME(YTChoiecfilterView)

    std::weak_ptr<FilterDelegate> delegate;
    plat::WebViewPtr webView;
    std::shared_ptr<plat::LocationManager> locationManager;
    // Unknown until the place is found; the country is "-1" after a failure.
    std::optional<std::string> countyStr;
    std::optional<std::string> cityStr;
    plat::ButtonPtr closeBtn;

    void backClick(plat::ViewPtr sender);
    // The line search with the page's JSON text, sent as it is.
    void ChoiecLoadData(const std::string& text);
    void ChoiecSuccessful(const plat::Value& answer);
    void ChoiecFailure(const plat::Value& failure);
    // The city search with an already encoded query.
    void TravelLoadDataUrl(const std::string& query);
    void TravelSuccessful(const plat::Value& answer);
    void TravelFailure(const plat::Value& failure);
    void localstart();

    // The query of a "travelSearch" argument, each value percent-encoded;
    // nothing when the argument names no area.
    static std::optional<std::string> travelQuery(const std::string& argument);
    // The script answering "getLocation".
    std::string locationScript() const;
    // The panel's indicator while the page asks for one.
    std::shared_ptr<plat::ProgressIndicator> progress() const { return progress_; }

    // Acts on one bridge command of the page.
    void performCommand(const std::string& command, const std::string& argument);

private:
    struct Glue;
    void hideProgress();
    std::shared_ptr<Glue> glue_;
    std::shared_ptr<plat::Geocoder> geocoder_;
    std::shared_ptr<plat::ProgressIndicator> progress_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
