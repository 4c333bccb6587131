/*
 * Keeps one contact per signed-in account as a JSON file whose name is built from the user's uid.
 * Reading and writing go through the same path function, so both have to run under the same
 * account to meet the same file. Signed out, reading gives an empty Value and writing does
 * nothing.
 */
#include "earlier/booking/StoredContact.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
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

namespace {

// A uid of at most 64 letters, digits or underscores is used as it is, so u_12 gives
// beiyong-u_12.json. Anything else, such as a uid with a slash, is hashed so that it cannot alter
// the path.
std::string contactPath() {
    const std::string uid = net::SignedInState::userField("uid");
    const bool plain = !uid.empty() && uid.size() <= 64 &&
                       std::all_of(uid.begin(), uid.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    return net::SignedInState::accountFilePath("beiyong-" + (plain ? uid : md5Hex(uid)) + ".json");
}

}  // namespace

Value storedContact() {
    if (!net::SignedInState::isSignedIn()) return Value();
    std::string text;
    // A missing file, broken JSON and JSON that is not an object all end as an empty Value.
    if (!readFile(contactPath(), text)) return Value();
    auto parsed = Value::parse(text);
    return parsed && parsed->isObject() ? *parsed : Value();
}

void storeContact(const Value& contact) {
    if (!net::SignedInState::isSignedIn()) return;
    // Mode 0600 limits the file to its owner.
    writeFileAtomically(contactPath(), contact.toJson(), 0600);
}

}  // namespace earlier
