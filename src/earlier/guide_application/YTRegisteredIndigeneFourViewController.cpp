/*
 * Collects a cover picture and two rows of three more, uploads the newly picked ones and records
 * the names the server gives them in the draft before the submission page opens. A tap stores its
 * slot in photoIndex, the action sheet picks the source, and the picker callback files the picture
 * under that slot and marks it pending. The next button checks the slots in order and starts an
 * upload if something is pending. The slots sent are kept in sending_ until the answer arrives,
 * because the answer is matched against them.
 */
#include "earlier/guide_application/YTRegisteredIndigeneFourViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_application/ApplicationFrame.h"
#include "earlier/guide_application/YTRegisteredIndigeneSubmitViewController.h"
#include "net/Envelope.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace earlier {

namespace {

constexpr int64_t kSourceSheetTag = 7401;

const Color kLightGrey = Color::rgb(220, 220, 220);

// The outer 35 units on each side keep their shape when the picture is stretched, so borders and
// corners stay undistorted.
ImagePtr stretched(const std::string& name) { return imageNamed(name)->withCapInsets({35, 35, 35, 35}); }

}  // namespace

// Before C++17 a static constexpr array indexed at run time also needs a definition outside the
// class, or linking fails.
constexpr int64_t YTRegisteredIndigeneFourViewController::kSlotTags[7];

constexpr const char* YTRegisteredIndigeneFourViewController::kSlotKeys[7];

// Maps a slot to its member through a table of member pointers and returns a reference, so callers
// can assign through it. Slot 1 gives photoImg1. The slot is not checked here: callers must keep
// it within 1 to 7.
ImagePtr& YTRegisteredIndigeneFourViewController::photoImg(int slot) {
    using Four = YTRegisteredIndigeneFourViewController;
    static constexpr ImagePtr Four::*kPictures[7] = {&Four::photoImg1, &Four::photoImg2, &Four::photoImg3,
                                                     &Four::photoImg4, &Four::photoImg5, &Four::photoImg6,
                                                     &Four::photoImg7};
    return this->*kPictures[slot - 1];
}

// Slots follow the order of kSlotTags, not the size of the tags: 450 is slot 1, 401 stands at
// index 2 and so is slot 3.
int YTRegisteredIndigeneFourViewController::slotOfTag(int64_t tag) {
    for (int i = 0; i < 7; ++i)
        if (kSlotTags[i] == tag) return i + 1;
    return 0;
}

void YTRegisteredIndigeneFourViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    buildFrame();
    const Color blue = applicationBlue();
    buildCard("pic_step04", "Show  yourself", "记得一定要选好看的哟");
    const double cw = BGimgView->W();
    // Read here only to show what was saved earlier; NextCilck loads the draft afresh for its
    // checks.
    const Value draft = ApplicationDraft::loadCurrent();

    auto heading = std::make_shared<ImageView>(Rect{10, 70, 75, 20});
    heading->setImage(imageNamed("pic_fmzp"));
    textIfMissing(heading, "封面照片", 13, Color::clear(), blue);
    BGimgView->addSubview(heading);
    auto example = std::make_shared<ImageView>(Rect{(cw - 250) / 2, heading->endY() + 10, 250, 315});
    example->setImage(imageNamed("pic_fmz"));
    textIfMissing(example, "封面照示例\n\n选一张清晰、明亮的正面照", 15, Color::rgb(200, 225, 245), blue);
    BGimgView->addSubview(example);
    photoBtn = std::make_shared<Button>(Rect{10, example->endY() + 20, cw - 20, 50});
    photoBtn->setTag(kCoverTag);
    photoBtn->setBackgroundImage(stretched("pic_input"));
    photoBtn->setBorderWidth(1);
    photoBtn->setBorderColor(blue.withAlpha(0.5));
    photoBtn->setCornerRadius(8);
    if (!isPlaceholderImage(imageNamed("ico_camare"))) photoBtn->setImage(imageNamed("ico_camare"));
    photoBtn->setTitle("    点击上传图片/拍照");
    photoBtn->setTitleColor(blue);
    photoBtn->addTarget(this, &YTRegisteredIndigeneFourViewController::PhotoCilck, TouchUpInside);
    BGimgView->addSubview(photoBtn);
    photoImgView = std::make_shared<ImageView>(Rect{10, photoBtn->endY() + 10, cw - 20, 180});
    photoImgView->setImage(stretched("pic_input"));
    // The alpha is also the flag moveTheRest reads: zero means there is no cover preview and the
    // space closes up.
    photoImgView->setAlpha(0);
    BGimgView->addSubview(photoImgView);
    photoImgView1 = std::make_shared<ImageView>(Rect{10, 10, photoImgView->W() - 20, 160});
    photoImgView1->setContentMode(ContentMode::ScaleAspectFill);
    photoImgView1->setClipsToBounds(true);
    photoImgView->addSubview(photoImgView1);
    const std::string cover = draft["present_photo"].stringValue();
    if (!cover.empty()) {
        photoImgView->setAlpha(1);
        setImageWithURL(photoImgView1, cover);
    }

    // Position and height are provisional; moveTheRest sets both once the content is in place.
    pictureView = std::make_shared<View>(Rect{0, photoBtn->endY() + 20, cw, 100});
    BGimgView->addSubview(pictureView);
    double y = 0;
    const double W = pictureView->W();
    // Three squares with four gaps of 10. For W = 340 the side is 100 and the squares start at 10,
    // 120 and 230, leaving 10 on the right.
    const double side = (W - 40) / 3;
    struct Section {
        const char *headingImg, *example, *caption;
        double headingWidth;
        int firstSlot;
    };
    // firstSlot ties a section to its slots: 2 covers slots 2 to 4 and 5 covers slots 5 to 7. The
    // caption is a format that takes the number 1 to 3.
    const Section sections[2] = {{"pic_fjzp", "pic_ddfjz", "风景照%d", 186, 2}, {"pic_shz", "pic_grz", "个人照%d", 114, 5}};
    for (const auto& s : sections) {
        auto line = std::make_shared<View>(Rect{0, y, W, 0.5});
        line->setBackgroundColor(kLightGrey);
        pictureView->addSubview(line);
        auto h = std::make_shared<ImageView>(Rect{10, y + 10, s.headingWidth, 20});
        h->setImage(imageNamed(s.headingImg));
        textIfMissing(h, s.firstSlot == 2 ? "风景照片" : "生活照片", 13, Color::clear(), blue);
        pictureView->addSubview(h);
        auto ex = std::make_shared<ImageView>(Rect{(W - 250) / 2, h->endY() + 10, 250, 315});
        ex->setImage(imageNamed(s.example));
        textIfMissing(ex, s.firstSlot == 2 ? "风景照示例\n\n你所在城市的美景" : "个人照示例\n\n生活中的你", 15,
                      Color::rgb(200, 225, 245), blue);
        pictureView->addSubview(ex);
        auto note = std::make_shared<Label>(Rect{30, ex->endY() + 5, W - 40, 20});
        note->font = Font::system(11);
        note->textColor = Color::rgb(150, 150, 150);
        note->setText("需要传三张哦");
        pictureView->addSubview(note);
        const double rowY = note->endY() + 10;
        // The first slot of a row decides whether saved pictures are shown in that row at all;
        // each square then still needs a nonempty address of its own.
        const bool fromDraft = draft[kSlotKeys[s.firstSlot - 1]].isString();
        for (int i = 0; i < 3; ++i) {
            const int slot = s.firstSlot + i;
            auto b = std::make_shared<Button>(Rect{10 + i * (side + 10), rowY, side, side});
            // The tag is the only link from button to slot: PhotoCilck turns it into a slot, and
            // the picker callback and NextCilck find the button by it.
            b->setTag(kSlotTags[slot - 1]);
            b->setBorderWidth(1);
            b->setBorderColor(blue);
            b->setCornerRadius(18);
            b->setClipsToBounds(true);
            b->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            const std::string address = draft[kSlotKeys[slot - 1]].stringValue();
            if (fromDraft && !address.empty())
                setButtonImageWithURL(b, address, StateNormal);
            else
                b->setBackgroundImage(imageNamed("ico_fjz"));
            b->setTitle("+");
            b->setTitleColor(blue.withAlpha(0.6));
            b->addTarget(this, &YTRegisteredIndigeneFourViewController::PhotoCilck, TouchUpInside);
            pictureView->addSubview(b);
            auto cap = std::make_shared<Label>(Rect{b->X(), b->endY() + 5, side, 20});
            cap->font = Font::system(14);
            cap->textColor = blue;
            cap->textAlignment = TextAlignment::Center;
            cap->setText(format(s.caption, i + 1));
            pictureView->addSubview(cap);
            // The three captions of a row end at the same height, so each pass stores the same
            // value; the last one is the top of the next section or of the next button.
            y = cap->endY() + 10;
        }
    }
    nextBtn = std::make_shared<Button>(Rect{10, y + 10, W - 20, 50});
    nextBtn->setBackgroundImage(stretched("btn_xyb"));
    nextBtn->setBackgroundColor(blue);
    nextBtn->setCornerRadius(8);
    nextBtn->setTitle("下一步");
    nextBtn->setTitleColor(Color::white());
    nextBtn->addTarget(this, &YTRegisteredIndigeneFourViewController::NextCilck, TouchUpInside);
    pictureView->addSubview(nextBtn);
    // Has to come last: it needs nextBtn for the height and the preview's alpha as the draft left
    // it.
    moveTheRest();
}

// Places the lower part below the cover preview if that is visible, otherwise below the cover
// button. The button ends at 485 and the preview at 675, so the top is 505 or 695. The next
// button's end is measured inside pictureView and therefore serves directly as its height.
void YTRegisteredIndigeneFourViewController::moveTheRest() {
    Rect p = pictureView->frame();
    p.origin.y = (photoImgView->alpha() > 0 ? photoImgView->endY() : photoBtn->endY()) + 20;
    p.size.height = nextBtn->endY();
    pictureView->setFrame(p);
    fitCard(pictureView);
}

void YTRegisteredIndigeneFourViewController::PhotoCilck(ViewPtr sender) {
    if (!sender) return;
    // Kept in a member because the picker callback is not told which button started it. An unknown
    // tag gives 0 and opens nothing.
    photoIndex = slotOfTag(sender->tag());
    if (photoIndex == 0) return;
    auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                               std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->setTag(kSourceSheetTag);
    sheet->showInView(view());
}

void YTRegisteredIndigeneFourViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // The tag tells the source sheet from other sheets, whose clicks go on to the base class.
    if (sheet.tag() != kSourceSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    auto picker = std::make_shared<ImagePickerController>();
    // Index 0 takes the camera and 1 the photo library; another index opens no picker. Without a
    // camera the choice ends quietly.
    if (index == 0) {
        if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) return;
        picker->sourceType = ImagePickerSourceType::Camera;
        picker->allowsEditing = true;
    } else if (index == 1) {
        picker->sourceType = ImagePickerSourceType::PhotoLibrary;
    } else {
        return;
    }
    picker->setDelegate(sharedAs<ImagePickerControllerDelegate>(this));
    presentViewController(picker, true);
}

void YTRegisteredIndigeneFourViewController::imagePickerDidFinishPicking(ImagePickerController& picker,
                                                                        const PickedMedia& media) {
    // With no picture or no valid slot nothing is stored, but the picker is still dismissed below.
    if (media.originalImage && photoIndex >= 1 && photoIndex <= 7) {
        auto upright = ImageHelpers::fixOrientation(media.originalImage);
        photoImg(photoIndex) = upright;
        // The flag makes NextCilck upload the picture even if the draft already has a name for the
        // slot.
        pending[photoIndex - 1] = true;
        if (photoIndex == 1) {
            photoImgView->setAlpha(1);
            // A saved cover may still be loading; if it arrived after the new picture was set, it
            // would replace it on screen.
            cancelImageWithURL(photoImgView1.get());
            photoImgView1->setImage(upright);
            // Comes after the alpha is set, since the layout depends on it.
            moveTheRest();
        } else if (auto b = pictureView->viewWithTagAs<Button>(kSlotTags[photoIndex - 1])) {
            cancelImageWithURL(b.get());
            b->setImage(upright);
            b->setTitle("");
        }
    }
    picker.dismissViewControllerAnimated(true);
}

void YTRegisteredIndigeneFourViewController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

// Stops at the first slot that has neither a string in the draft nor a new picture, and points the
// user to it. Only when all seven pass is the account checked and the upload started; with nothing
// pending the submission page opens at once.
void YTRegisteredIndigeneFourViewController::NextCilck(ViewPtr) {
    const Value draft = ApplicationDraft::loadCurrent();
    for (int slot = 1; slot <= 7; ++slot) {
        const bool satisfied = draft[kSlotKeys[slot - 1]].isString() || photoImg(slot) != nullptr;
        if (satisfied) continue;
        ViewPtr button = slot == 1 ? ViewPtr(photoBtn) : pictureView->viewWithTag(kSlotTags[slot - 1]);
        // The scroll offset follows the place on the page: the cover near the top, slots 2 to 4 in
        // the middle, 5 to 7 at the bottom.
        const double offset = slot == 1 ? 300 : slot <= 4 ? 800 : bottomOffset();
        return invalidField(button, offset, true);
    }
    if (needsAccount()) return;
    bool anyPending = false;
    for (bool p : pending) anyPending = anyPending || p;
    if (anyPending) return LoadDatas();
    openSubmission();
}

// Builds one upload from the pending pictures. data and sending_ grow together, so a position in
// one matches the same position in the other: with slots 1 and 3 new, data has two parts and
// sending_ is {1, 3}.
void YTRegisteredIndigeneFourViewController::LoadDatas() {
    sending_.clear();
    std::vector<std::string> data;
    for (size_t slot = 1; slot <= 7; ++slot) {
        const ImagePtr& picture = photoImg(int(slot));
        if (!pending[slot - 1] || !picture) continue;
        const float quality = compressImage(picture, 1024);
        auto jpeg = encodeJpeg(*picture, quality);
        // Skipped before either list is touched, which keeps the two aligned.
        if (!jpeg) continue;
        data.emplace_back(jpeg->begin(), jpeg->end());
        sending_.push_back(slot);
    }
    // LoginSuccessful calls this without looking at pending, so having nothing to send is a normal
    // case and leads straight on.
    if (sending_.empty()) return openSubmission();
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, net::uploadPartNamesForSlots(sending_),
                                    net::uploadFormForSlots(sending_), self(),
                                    handler(&YTRegisteredIndigeneFourViewController::Successful),
                                    handler(&YTRegisteredIndigeneFourViewController::Failure), view());
}

// Gathers every name before the draft is touched, so an incomplete answer changes nothing in it.
// For slot 3 the name is read from file3 and saved as photo_1_2.
void YTRegisteredIndigeneFourViewController::Successful(const Value& answer) {
    const Value body = answer["respBody"];
    Value fields = Value::object();
    for (size_t slot : sending_) {
        const std::string name = body["file" + std::to_string(slot)].stringValue();
        // A picture sent and not named back was not stored: the upload failed,
        // and the pictures stay here to be sent again.
        if (name.empty()) return alertShowWithMsg("上传失败");
        fields.set(kSlotKeys[slot - 1], name);
    }
    // The pictures stay new: going back and on again sends them again.
    sending_.clear();
    // If the names cannot be saved the user stays on this page and the submission page is not
    // opened.
    if (!ApplicationDraft::merge(fields)) return alertShowWithMsg("保存失败");
    openSubmission();
}

void YTRegisteredIndigeneFourViewController::Failure(const Value& answer) {
    // A lapsed login is dealt with first and ends the handling, so its message is not shown as an
    // upload error.
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// Takes up the upload where the login interrupted it. NextCilck asks for an account only after all
// slots have passed, so it need not run again.
void YTRegisteredIndigeneFourViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadDatas();
}

// Without a navigation controller this does nothing.
void YTRegisteredIndigeneFourViewController::openSubmission() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTRegisteredIndigeneSubmitViewController>(), true);
}

}  // namespace earlier
