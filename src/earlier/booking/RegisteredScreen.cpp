/*
 * Turns a screen's class name and its inputs into a view controller by way of ScreenDirectory. The
 * name is looked up in the directory's list first, so an unregistered screen and one that failed
 * to build leave different lines on stderr. In both cases the caller receives null and has to
 * check for it before pushing the result.
 */
#include "earlier/booking/RegisteredScreen.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "net/RQHttpKit.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"

using namespace plat;

namespace earlier {

ViewControllerPtr makeRegisteredScreen(const std::string& className, const Value& inputs) {
    const auto names = ScreenDirectory::names();
    // An unlisted name stops here, before make is called, and the message carries the class name
    // that was asked for.
    if (std::find(names.begin(), names.end(), className) == names.end()) {
        std::cerr << "earlier booking: " << className << " is not available in this build" << std::endl;
        return nullptr;
    }
    // make reports its reason through this string, which is printed when no screen came back.
    std::string error;
    auto screen = ScreenDirectory::make(className, inputs, error);
    if (!screen) std::cerr << "earlier booking: " << className << ": " << error << std::endl;
    return screen;
}

}  // namespace earlier
