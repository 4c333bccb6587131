// The application's string table: a key reads as its text in the resources'
// Localizable.json, or as itself where the table has none (no such key, no
// table, a table that cannot be read); every key the program looks up has
// its Chinese text there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

using plat::Bundle;

namespace {

namespace fs = std::filesystem;

struct Lookup {
    std::string key;  // empty: the argument is no literal
    std::string where;
};

// Every look-up in the string table among the program's sources: a call of
// localizedString or of a wrapper named localized. The wrappers' own
// parameter ("key") is passed on, so it is no key of its own.
std::vector<Lookup> lookupsInSources() {
    static const std::regex call(R"re((?:localizedString|localized)\s*\(\s*("((?:[^"\\]|\\.)*)"\s*\)|[^)]*))re");
    std::vector<Lookup> out;
    for (const char* folder : {"src", "modules"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(GUIDEAPP_SOURCE_DIR) / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
            // The file without its line comments, so a call may span lines.
            std::ifstream in(entry.path());
            std::string code, line;
            while (std::getline(in, line)) code += line.substr(0, line.find("//")) + "\n";
            for (size_t at = code.find("localized"); at != std::string::npos; at = code.find("localized", at + 1)) {
                if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
                const std::string from = code.substr(at, 400);
                std::smatch m;
                if (!std::regex_search(from, m, call, std::regex_constants::match_continuous)) continue;
                const auto n = std::count(code.begin(), code.begin() + at, '\n') + 1;
                const std::string where =
                    fs::relative(entry.path(), GUIDEAPP_SOURCE_DIR).string() + ":" + std::to_string(n) + ": " + m.str();
                if (m[2].matched) out.push_back({m[2].str(), where});
                else if (!std::regex_search(m[1].str(), std::regex(R"(\bkey\s*$)"))) out.push_back({"", where});
            }
        }
    }
    return out;
}

TEST(StringTable, EveryKeyTheProgramLooksUpHasItsChineseText) {
    std::string text;
    ASSERT_TRUE(plat::readFile(std::string(GUIDEAPP_SOURCE_DIR) + "/resources/Localizable.json", text));
    auto table = plat::Value::parse(text);
    ASSERT_TRUE(table && table->isObject());
    const auto lookups = lookupsInSources();
    std::map<std::string, std::string> keys;
    for (const auto& l : lookups) {
        if (l.key.empty()) ADD_FAILURE() << "a key no one can read off the code: " << l.where;
        else keys.emplace(l.key, l.where);
    }
    EXPECT_TRUE(keys.count("message.forbiddenWords") && keys.count("send")) << "the scan reads the sources";
    for (const auto& [key, where] : keys) {
        const plat::Value& entry = (*table)[key];
        if (!entry.isString()) {
            ADD_FAILURE() << "no text for \"" << key << "\", looked up at " << where;
            continue;
        }
        const std::string shown = entry.stringValue();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            << "\"" << key << "\" reads \"" << shown << "\", no Chinese text";
    }
}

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
