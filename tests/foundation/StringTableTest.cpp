// The application's string table: a key reads as its text in the resources'
// Localizable.json, or as itself where the table has none (no such key, no
// table, a table that cannot be read).

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/foundation/Bundle.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

using plat::Bundle;

namespace {

TEST(StringTable, TheApplicationsTextsByKey) {
    Bundle::main().reload();
    struct Case {
        const char *key, *text;
    } cases[] = {{"location.messageType", "位置信息"}, {"send", "发送"},       {"location.ongoning", "正在定位..."},
                 {"ok", "确定"},                     {"down", "完成"},       {"searchResults", "搜索结果"},
                 {"no.such.key", "no.such.key"},     {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Bundle::main().localizedString(c.key), c.text) << c.key;
}

TEST(StringTable, WithoutAReadableTableEveryKeyReadsAsItself) {
    testsupport::TempDir dir;
    {
        testsupport::EnvVar resources("GUIDEAPP_RESOURCES");
        resources.set(dir.path());
        struct Case {
            const char* name;
            const char* table;  // null: no file
        } cases[] = {{"none", nullptr},
                     {"not json", "{\"send\": \"发送\""},
                     {"a list", "[\"发送\"]"},
                     {"not texts", "{\"send\": 1, \"ok\": null}"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.table) std::ofstream(dir.path() + "/Localizable.json") << c.table;
            Bundle::main().reload();
            EXPECT_EQ(Bundle::main().localizedString("send"), "send");
            EXPECT_EQ(Bundle::main().localizedString("ok"), "ok");
        }
    }
    Bundle::main().reload();
    EXPECT_EQ(Bundle::main().localizedString("send"), "发送") << "the resources' own table again";
}

}  // namespace
