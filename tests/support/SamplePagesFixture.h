#pragma once
// A shell whose server pages run in the browser engine against a sample server
// of their own, on a free port.

#include <memory>

#include "SampleServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/WebView.h"
#include "shell/ShellFixture.h"
#include "support/SamplePagesSignIn.h"

namespace testsupport {

class SamplePagesFixture : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        plat::WebView::setUsesBrowserEngine(true);
        sample = std::make_unique<sample::SampleServer>(0);
        plat::Bundle::main().set("baseUrl", sample->hostPort());
    }
    // A suite lets its screens go first; the server their pages talked to goes
    // after the shell.
    void TearDown() override {
        ShellFixture::TearDown();
        sample.reset();
        plat::WebView::setUsesBrowserEngine(false);
    }
    void signIn(const char* phone) { signInForPages(sample->hostPort(), phone); }

    std::unique_ptr<sample::SampleServer> sample;
};

}  // namespace testsupport
