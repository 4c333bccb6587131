#pragma once
// Small chat helpers: text hints over the window, a kept progress indicator
// per screen, the alert with a completion, the read manager (voice play
// state, the picture browser), and the media screens a bubble tap opens.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/MessageModel.h"
#include "platform/media/PhotoBrowser.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/HudKeeper.h"

namespace chathint {
// A text-only hint for 2 s, below the window's centre (200 points on a
// 568-point screen, else 150) plus yOffset; touches pass through.
std::shared_ptr<plat::View> showHint(const std::string& text, double yOffset = 0);
}  // namespace chathint

// An alert whose button taps go to a completion (index, alert).
class IMAlertView : public plat::AlertView, public plat::AlertViewDelegate {
public:
    using Completion = std::function<void(int index, IMAlertView& alert)>;
    IMAlertView(std::string title, std::string message, Completion completion,
                std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    // Null (nothing shown) without any button title.
    static std::shared_ptr<IMAlertView> showAlertWithTitle(std::string title, std::string message,
                                                           Completion completion,
                                                           std::optional<std::string> cancelButtonTitle,
                                                           std::vector<std::string> otherButtonTitles);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    std::string className() const override { return "IMAlertView"; }

private:
    Completion completion_;
};

// Plays a video file: shown for the video's length on the clock, then closes;
// its close button ("关闭"), a tap or Escape close it sooner.
class ChatMoviePlayerViewController : public plat::ViewController {
public:
    explicit ChatMoviePlayerViewController(std::string path) : path(std::move(path)) {}
    PLAT_CLASS_NAME(ChatMoviePlayerViewController)
    std::string path;
    double duration = 0;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool performEscape() override;
    void close();
    static std::vector<std::string>& played();
};

class MessageReadManager {
public:
    static MessageReadManager& defaultManager();
    // Presents the pictures (pictures or picture addresses); an empty list
    // shows the previous ones.
    void showBrowserWithImages(const std::vector<plat::BrowserPhoto>& images);
    // True when the caller should now play this voice.
    bool prepareMessageAudioModel(const MessageModelPtr& model,
                                  const std::function<void(MessageModelPtr previous, MessageModelPtr current)>& update);
    MessageModelPtr stopMessageAudioModel();
    // Nothing sets or calls it.
    std::function<void()> finishBlock;
    MessageModelPtr audioMessageModel;
    // The application's key window, taken on first use and kept (while it
    // lives: a test's window goes with the test).
    std::shared_ptr<plat::Window> keyWindow();
    std::vector<plat::BrowserPhoto> photos;
    // Made on first use; every access of the stack reloads the browser.
    std::shared_ptr<plat::PhotoBrowser> photoBrowser();
    std::shared_ptr<plat::NavigationController> photoNavigationController();
    // Nothing sets or shows it.
    std::shared_ptr<plat::AlertView> textAlertView;
    void resetForTests();

private:
    class Source;
    std::shared_ptr<Source> source_;
    std::shared_ptr<plat::PhotoBrowser> photoBrowser_;
    std::shared_ptr<plat::NavigationController> photoNavigationController_;
    std::weak_ptr<plat::Window> keyWindow_;
};
