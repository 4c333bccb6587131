#pragma once
// Reading the order lists' server pages in road tests: a tab as its link
// loads it, and the argument a row's command carries.

#include <functional>
#include <memory>
#include <string>

#include "orders/OrderListPage.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "screenkit/WebBridge.h"

namespace testsupport {

// The page text of a list's tab, loaded as its tab link loads it; settle lets
// the page and its calls finish.
inline std::string loadOrderTab(const std::shared_ptr<OrderListPage>& list, const std::string& path, int index,
                                const std::string& uid, const std::function<void()>& settle) {
    list->webView->loadRequest(WebBridge::serverPageAddress(path + "?uid=" + plat::percentEncode(uid) +
                                                            "&tabIndex=" + std::to_string(index)));
    settle();
    return list->webView->pageText();
}

// The encoded argument of the page's first command `command` whose `key`
// names this order; "" when no row has one.
inline std::string commandArgument(const std::string& page, const std::string& command, const std::string& key,
                                   const std::string& order) {
    const std::string mark = "data-cmd=\"" + command + "\" data-arg=\"";
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) {
        const size_t start = at + mark.size();
        const std::string arg = page.substr(start, page.find('"', start) - start);
        if (plat::Value::parse(plat::percentDecode(arg)).value_or(plat::Value())[key].stringValue() == order)
            return arg;
    }
    return "";
}

}  // namespace testsupport
