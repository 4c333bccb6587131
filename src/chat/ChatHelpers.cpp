/*
 * Shows brief hints, alerts and the video screen, and keeps the chat's voice and picture state in
 * one shared manager. The timers and the player's tap handlers hold weak pointers, so they do
 * nothing once their view or controller has gone. MessageReadManager tracks at most one current
 * voice model: prepareMessageAudioModel starts or toggles it and stopMessageAudioModel clears it.
 * For pictures, showBrowserWithImages stores the list first and then presents a cached browser,
 * which reads that list through Source.
 */
#include "chat/ChatHelpers.h"

#include "chat/IMCDDeviceManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace chathint {

std::shared_ptr<View> showHint(const std::string& text, double yOffset) {
    auto window = Window::keyWindow();
    if (!window) return nullptr;
    Size screen = Screen::size();
    // The offset places the box's centre, since the 10-point padding cancels out below: on a
    // 568-point screen with yOffset 0 the centre lies at 284 + 200 = 484.
    double offset = (screen.height == 568 ? 200 : 150) + yOffset;
    auto label = std::make_shared<Label>();
    label->font = Font::system(16);
    label->textColor = Color::white();
    label->numberOfLines = 0;
    label->textAlignment = TextAlignment::Center;
    label->setText(text);
    Size s = label->sizeThatFits({screen.width - 60, 200});
    auto box = std::make_shared<View>(Rect{(screen.width - s.width) / 2 - 10, screen.height / 2 + offset - s.height / 2 - 10,
                                           s.width + 20, s.height + 20});
    box->setBackgroundColor(Color::white(0, 0.8));
    box->setCornerRadius(5);
    box->setUserInteractionEnabled(false);
    box->accessibilityIdentifier = "hint";
    label->setFrame({10, 10, s.width, s.height});
    box->addSubview(label);
    window->addSubview(box);
    std::weak_ptr<View> weak = box;
    RunLoop::main().after(2.0, [weak] {
        if (auto b = weak.lock()) b->removeFromSuperview();
    });
    return box;
}

}  // namespace chathint

IMAlertView::IMAlertView(std::string title, std::string message, Completion completion,
                         std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : AlertView(std::move(title), std::move(message), nullptr, std::move(cancelButtonTitle),
                std::move(otherButtonTitles)),
      completion_(std::move(completion)) {
    delegateToSelf(this);
}

std::shared_ptr<IMAlertView> IMAlertView::showAlertWithTitle(std::string title, std::string message,
                                                             Completion completion,
                                                             std::optional<std::string> cancelButtonTitle,
                                                             std::vector<std::string> otherButtonTitles) {
    if (!cancelButtonTitle && otherButtonTitles.empty()) return nullptr;
    auto a = std::make_shared<IMAlertView>(std::move(title), std::move(message), std::move(completion),
                                           std::move(cancelButtonTitle), std::move(otherButtonTitles));
    a->show();
    return a;
}

void IMAlertView::alertViewClickedButtonAtIndex(AlertView&, int index) {
    // Holds the alert for the whole call, since the completion may drop the last other reference
    // while still using the alert it was handed. The alert must be owned by a shared_ptr, as
    // showAlertWithTitle makes it.
    auto keep = std::dynamic_pointer_cast<IMAlertView>(shared_from_this());
    if (completion_) completion_(index, *this);
}

// A path is appended on each appearance, so a screen that appears twice is listed twice. Callers
// get the list itself, not a copy.
std::vector<std::string>& ChatMoviePlayerViewController::played() {
    static std::vector<std::string> list;
    return list;
}

void ChatMoviePlayerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    auto l = std::make_shared<Label>(Rect{0, view()->H() / 2 - 10, view()->W(), 20});
    l->textAlignment = TextAlignment::Center;
    l->textColor = Color::white();
    l->setText("▶");
    view()->addSubview(l);
    // The player's own way out: its close button, a tap anywhere, Escape.
    std::weak_ptr<ChatMoviePlayerViewController> weak =
        std::static_pointer_cast<ChatMoviePlayerViewController>(shared_from_this());
    auto close = std::make_shared<Button>(Rect{10, 20, 60, 40});
    close->setTitle("关闭");
    close->setTitleColor(Color::white());
    close->accessibilityIdentifier = "back";
    // The handlers capture weakly because the controller's view holds the button and the
    // recognizer; a strong capture would close a cycle that keeps the controller alive.
    close->addTarget(
        [weak](const ViewPtr&) {
            if (auto self = weak.lock()) self->close();
        },
        TouchUpInside);
    view()->addSubview(close);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([weak](const GestureRecognizerPtr&) {
        if (auto self = weak.lock()) self->close();
    });
    view()->addGestureRecognizer(tap);
}

void ChatMoviePlayerViewController::close() { dismissViewControllerAnimated(true); }

bool ChatMoviePlayerViewController::performEscape() {
    close();
    return true;
}

void ChatMoviePlayerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    played().push_back(path);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The clock starts when the screen appears, so duration must be set before that; zero or less
    // falls back to one second.
    RunLoop::main().after(duration > 0 ? duration : 1.0, [weak] {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    });
}

MessageReadManager& MessageReadManager::defaultManager() {
    static MessageReadManager* m = new MessageReadManager;  // never destroyed: see Application::shutdown
    return *m;
}

// The browser's data source: the manager's photos.
class MessageReadManager::Source : public PhotoBrowserDelegate {
public:
    // Keeps a plain reference, so the manager must outlive the source. The photo list is read at
    // call time rather than kept here, so a changed list needs only a reload.
    explicit Source(MessageReadManager& m) : manager(m) {}
    size_t numberOfPhotosInPhotoBrowser(PhotoBrowser&) override { return manager.photos.size(); }
    std::optional<BrowserPhoto> photoAtIndex(PhotoBrowser&, size_t index) override {
        if (index < manager.photos.size()) return manager.photos[index];
        return std::nullopt;
    }
    MessageReadManager& manager;
};

std::shared_ptr<PhotoBrowser> MessageReadManager::photoBrowser() {
    if (!photoBrowser_) {
        if (!source_) source_ = std::make_shared<Source>(*this);
        auto b = std::make_shared<PhotoBrowser>();
        b->setDelegate(source_);
        b->displayActionButton = true;
        b->displayNavArrows = true;
        b->displaySelectionButtons = false;
        b->alwaysShowControls = false;
        b->wantsFullScreenLayout = true;
        b->zoomPhotosToFill = true;
        b->enableGrid = false;
        b->startOnGrid = false;
        b->setCurrentPhotoIndex(0);
        photoBrowser_ = b;
    }
    return photoBrowser_;
}

std::shared_ptr<NavigationController> MessageReadManager::photoNavigationController() {
    if (!photoNavigationController_) {
        photoNavigationController_ = std::make_shared<NavigationController>(photoBrowser());
        photoNavigationController_->setNavigationBarHidden(true);
        photoNavigationController_->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
    }
    // The stack is cached but photos may have changed since the last showing, so each access
    // reloads; photos must be set before this call.
    photoBrowser()->reloadData();
    return photoNavigationController_;
}

std::shared_ptr<Window> MessageReadManager::keyWindow() {
    auto window = keyWindow_.lock();
    if (!window) {
        window = Window::keyWindow();
        keyWindow_ = window;
    }
    return window;
}

// The list is stored before the window check, so pictures handed over while nothing can be
// presented are still the ones an empty list shows later.
void MessageReadManager::showBrowserWithImages(const std::vector<BrowserPhoto>& images) {
    if (!images.empty()) photos = images;
    auto window = keyWindow();
    if (!window || !window->rootViewController()) return;
    window->rootViewController()->presentViewController(photoNavigationController(), true);
}

// Toggles a voice and tells the caller through the result whether to start playback. With A
// playing, a call for B clears A's flag, sets B's, reports (A, B) and returns true; a second call
// for B stops the device, reports (B, null) and returns false. A null model or one of another type
// returns false without calling update.
bool MessageReadManager::prepareMessageAudioModel(
    const MessageModelPtr& model, const std::function<void(MessageModelPtr, MessageModelPtr)>& update) {
    if (!model || model->type != 5) return false;
    MessageModelPtr previous = audioMessageModel;
    audioMessageModel = model;
    bool answer;
    MessageModelPtr current;
    if (model->isPlaying) {
        model->isPlaying = false;
        audioMessageModel = nullptr;
        IMCDDeviceManager::sharedInstance().stopPlaying();
        answer = false;
    } else {
        model->isPlaying = true;
        if (previous && previous != model) previous->isPlaying = false;
        if (!model->isPlayed) {
            model->isPlayed = true;
            // The played flag is saved only when ext is an object that does not already carry it,
            // which spares a needless write.
            if (model->message && model->message->ext.isObject() && !model->message->ext["isPlayed"].boolValue()) {
                Value ext = model->message->ext;
                ext.set("isPlayed", true);
                model->message->ext = ext;
                ChatClient::shared().saveMessage(model->message);
            }
        }
        answer = true;
        current = model;
    }
    // Runs last so that the callback sees the flags of both models settled. Either argument can be
    // null.
    if (update) update(previous, current);
    return answer;
}

// Answers the model only if it was playing, but drops it as the current one either way. Only flags
// change here; the device manager is not called.
MessageModelPtr MessageReadManager::stopMessageAudioModel() {
    if (!audioMessageModel || audioMessageModel->type != 5) return nullptr;
    MessageModelPtr m = audioMessageModel->isPlaying ? audioMessageModel : nullptr;
    audioMessageModel->isPlaying = false;
    audioMessageModel = nullptr;
    return m;
}

void MessageReadManager::resetForTests() {
    audioMessageModel = nullptr;
    finishBlock = nullptr;
    textAlertView.reset();
    keyWindow_.reset();
    photos.clear();
    // Browser and stack are reset together: the stack is built around the browser, and dropping
    // only the browser would make reloadData act on one the stack does not show.
    photoBrowser_.reset();
    photoNavigationController_.reset();
}
