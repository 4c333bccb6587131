#include "platform/automation/JsonProtocol.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "ui/UiFixture.h"

using namespace plat;

namespace {

class JsonProtocolTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
    }
    Value ask(const std::string& line) {
        auto a = Value::parse(protocol.handleLine(line));
        return a ? *a : Value();
    }
    ViewControllerPtr root;
    JsonProtocol protocol;
};

TEST_F(JsonProtocolTest, ServicesAnswerThroughTheirHandlers) {
    Value seen;
    protocol.registerService("alipay", [&](const Value& c) {
        seen = c;
        if (c["event"].stringValue() != "result") return Value::object({{"ok", false}, {"error", "unknown event"}});
        return Value::object({{"status", "9000"}});
    });
    Value a = ask(R"({"cmd":"service","name":"alipay","event":"result","code":"9000"})");
    EXPECT_TRUE(a["ok"].boolValue());
    EXPECT_EQ(a["status"].stringValue(), "9000");
    EXPECT_EQ(seen["code"].stringValue(), "9000");

    Value bad = ask(R"({"cmd":"service","name":"alipay","event":"refund"})");
    EXPECT_FALSE(bad["ok"].boolValue());
    EXPECT_EQ(bad["error"].stringValue(), "unknown event");
    EXPECT_NE(ask(R"({"cmd":"service","name":"wechat"})")["error"].stringValue().find("unknown service"),
              std::string::npos);
}

TEST_F(JsonProtocolTest, TypeTakesItsTargetFromTheOtherKeys) {
    auto field = std::make_shared<TextField>(Rect{{10, 10}, {200, 30}});
    field->placeholder = "昵称";
    root->view()->addSubview(field);

    Value a = ask(R"({"cmd":"type","text":"小明","placeholder":"昵称"})");
    EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
    EXPECT_EQ(a["accepted"].intValue(), 2);
    EXPECT_EQ(field->text(), "小明");
    EXPECT_EQ(ask(R"({"cmd":"paste","text":"!","id":"none"})")["ok"].boolValue(), false);
    EXPECT_EQ(field->text(), "小明");
}

TEST_F(JsonProtocolTest, LaunchReportsTheLaunchersFailure) {
    EXPECT_EQ(ask(R"({"cmd":"launch"})")["error"].stringValue(), "no launcher");
    protocol.setLauncher([](std::string& e) {
        e = "no server";
        return false;
    });
    EXPECT_EQ(ask(R"({"cmd":"launch"})")["error"].stringValue(), "no server");
}

TEST_F(JsonProtocolTest, RunAnswersOneLinePerLine) {
    std::istringstream in("{\"cmd\":\"screen\"}\r\n{oops\n{\"cmd\":\"advance\",\"seconds\":1}\n");
    std::ostringstream out;
    protocol.run(in, out);
    EXPECT_EQ(out.str().substr(0, 12), "{\"ok\":true,\"");
    std::istringstream answers(out.str());
    std::string line;
    std::vector<bool> oks;
    while (std::getline(answers, line)) oks.push_back((*Value::parse(line))["ok"].boolValue());
    EXPECT_EQ(oks, (std::vector<bool>{true, false, true}));
}

}  // namespace
