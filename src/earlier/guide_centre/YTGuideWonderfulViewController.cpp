/*
 * Lets the user manage a set of pictures: those already on the server are in dataArray, newly
 * picked ones in imgArray, and ids to remove in deleteArray. Adding and deleting change these
 * lists alone, and ScrollImgView() then rebuilds the page from them. The upload button sends new
 * pictures and removals in one request. logIndex remembers which request is under way, so that
 * LoginSuccessful() can repeat the right one after a lapsed login.
 */
#include "earlier/guide_centre/YTGuideWonderfulViewController.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "discover/YTPhotoScrollViewController.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/NibParts.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

// These tags find the parts of a freshly loaded thumbnail; ScrollImgView() then replaces the two
// button tags with ones that carry the picture's position.
constexpr int64_t kThumbTag = 45000, kThumbPictureTag = 4500, kThumbDeleteTag = 4501;

// The picture starts 5 below the top and ends 5 short of the right edge, so the round delete
// button can stick out over its corner and still lie inside the 70 by 70 view.
ViewPtr buildThumb() {
    auto v = std::make_shared<View>(Rect{0, 0, 70, 70});
    v->setTag(kThumbTag);
    auto picture = std::make_shared<Button>(Rect{0, 5, 65, 65});
    picture->setTag(kThumbPictureTag);
    picture->setBackgroundColor(Color::rgb(230, 230, 230));
    v->addSubview(picture);
    auto del = std::make_shared<Button>(Rect{48, 0, 22, 22});
    del->setTag(kThumbDeleteTag);
    del->setTitle("×");
    del->setTitleColor(Color::white());
    del->setBackgroundColor(Color::rgb(250, 90, 93));
    del->setCornerRadius(11);
    v->addSubview(del);
    return v;
}

}  // namespace

// Sets up just the bar and background. The strip, add button and upload button come from
// ScrollImgView(), which first runs when the list has arrived.
void YTGuideWonderfulViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("上传精彩瞬间", kLeftBack, kNone));
    view()->setBackgroundColor(Color::white());
    LoadData();
}

void YTGuideWonderfulViewController::LoadData() {
    // 0 marks the list request as the one to repeat after a new login.
    logIndex = 0;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/userphoto/query/type1"), "POST", Value(), self(),
                                    handler(&YTGuideWonderfulViewController::Successful),
                                    handler(&YTGuideWonderfulViewController::Failure), view());
}

// Replaces the server list but leaves imgArray alone. Entries that are not objects are dropped, so
// the later reads of "img" and "id" work on objects.
void YTGuideWonderfulViewController::Successful(const Value& answer) {
    dataArray.clear();
    const Value body = answer["respBody"];
    for (size_t i = 0; i < body.count(); ++i)
        if (body[i].isObject()) dataArray.push_back(body[i]);
    ScrollImgView();
}

void YTGuideWonderfulViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// Builds the page anew from both lists. The buttons' tags hold positions in those lists, so this
// must run after each change to them, or a tap would reach the wrong picture.
void YTGuideWonderfulViewController::ScrollImgView() {
    // There is nothing to remove on the first call. Later, taking out the outer view takes the
    // strip and buttons inside it along.
    if (toalScrollView) toalScrollView->removeFromSuperview();
    const double W = view()->W();
    toalScrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, view()->H() - kBarHeight});
    toalScrollView->bounces = false;
    toalScrollView->showsHorizontalScrollIndicator = false;
    view()->addSubview(toalScrollView);
    scrollView = std::make_shared<ScrollView>(Rect{0, 10, W, 70});
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    toalScrollView->addSubview(scrollView);
    if (!NibParts::has("MyXIB", kThumbTag)) NibParts::add("MyXIB", kThumbTag, buildThumb);
    const size_t total = dataArray.size() + imgArray.size();
    double right = 0;
    for (size_t i = 0; i < total; ++i) {
        auto thumb = loadXIB("MyXIB", static_cast<int32_t>(kThumbTag));
        if (!thumb) break;
        const double w = thumb->W(), h = thumb->H();
        // Thumbnails 70 wide start at 5, 80, 155 and so on, 5 apart.
        thumb->setFrame({5 + static_cast<double>(i) * (w + 5), 0, w, h});
        thumb->setBackgroundColor(Color::clear());
        auto picture = thumb->viewWithTagAs<Button>(kThumbPictureTag);
        auto del = thumb->viewWithTagAs<Button>(kThumbDeleteTag);
        if (picture) {
            // The tag is 100 plus the position in the joined order, server pictures first and
            // picked ones after. SeeCilck() takes the 100 off again.
            picture->setTag(100 + static_cast<int64_t>(i));
            picture->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            // With 3 server pictures, positions 0 to 2 load from their addresses and position 4 is
            // imgArray[1].
            if (i < dataArray.size())
                setButtonImageWithURL(picture, dataArray[i]["img"].stringValue(), StateNormal);
            else
                picture->setImage(imgArray[i - dataArray.size()]);
            picture->addTarget(this, &YTGuideWonderfulViewController::SeeCilck, TouchUpInside);
        }
        if (del) {
            // Same position as the picture button but counted from 200, which DeleteCilck()
            // subtracts.
            del->setTag(200 + static_cast<int64_t>(i));
            del->setImage(imageNamed("x9_icon22"));
            thumb->bringSubviewToFront(del);
            del->addTarget(this, &YTGuideWonderfulViewController::DeleteCilck, TouchUpInside);
        }
        scrollView->addSubview(thumb);
        right = thumb->endX();
    }
    scrollView->setContentSize({right, 70});
    addBtn = std::make_shared<Button>(Rect{10, scrollView->endY() + 20, 300, 330});
    addBtn->setImage(imageNamed("me_box1"));
    addBtn->setImage(imageNamed("me_box1"), StateHighlighted);
    // The box picture draws its own dashed frame; the camera picture says what it does.
    auto plus = std::make_shared<ImageView>(Rect{107, 127, 85, 75});
    plus->setImage(imageNamed("me_top3-1"));
    plus->accessibilityIdentifier = "me_top3-1";
    // Lets a tap on the camera picture reach the add button beneath it.
    plus->setUserInteractionEnabled(false);
    addBtn->addSubview(plus);
    addBtn->addTarget(this, &YTGuideWonderfulViewController::PhotoCilck, TouchUpInside);
    toalScrollView->addSubview(addBtn);
    uploadBtn = std::make_shared<Button>(Rect{10, addBtn->endY() + 10, scrollView->W() - 20, 50});
    uploadBtn->setBackgroundImage(imageNamed("wo_btn"));
    uploadBtn->setBackgroundColor(Color::rgb(28, 158, 252));
    uploadBtn->setCornerRadius(8);
    uploadBtn->setTitle("上传图片");
    uploadBtn->setTitleColor(Color::white());
    uploadBtn->titleLabel()->font = Font::boldSystem(17);
    uploadBtn->addTarget(this, &YTGuideWonderfulViewController::ShangChuanCilck, TouchUpInside);
    toalScrollView->addSubview(uploadBtn);
    toalScrollView->setContentSize({W, uploadBtn->endY() + 20});
}

// Hands the viewer both lists and the position tapped. That position counts through server
// pictures first, so the viewer has to join the lists in the same order.
void YTGuideWonderfulViewController::SeeCilck(ViewPtr sender) {
    if (!sender) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->isWonderful = "Wonderful";
    Value remote = Value::array();
    for (const auto& d : dataArray) remote.push(d);
    viewer->dataImgArray = remote;
    viewer->imgImages = imgArray;
    viewer->imgIndex = sender->tag() - 100;
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

// Removes a picture from the page at once, but a server picture is just noted by id until the
// upload button is pressed. With 3 server and 2 picked pictures, tag 204 gives position 4, which
// is imgArray[1]. A position beyond both lists changes nothing.
void YTGuideWonderfulViewController::DeleteCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t d = sender->tag() - 200;
    // Must come before the cast, which would turn a negative number into a huge position.
    if (d < 0) return;
    const size_t index = static_cast<size_t>(d);
    if (index < dataArray.size()) {
        deleteArray.push_back(dataArray[index]["id"].stringValue());
        dataArray.erase(dataArray.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (index - dataArray.size() < imgArray.size()) {
        // The subtraction cannot wrap below zero, because this branch is reached when index is at
        // least dataArray.size().
        imgArray.erase(imgArray.begin() + static_cast<std::ptrdiff_t>(index - dataArray.size()));
    } else {
        return;
    }
    ScrollImgView();
}

void YTGuideWonderfulViewController::PhotoCilck(ViewPtr) {
    // More than 11 means 12 are already there, so a twelfth picture can still be added but not a
    // thirteenth. Both lists count together.
    if (imgArray.size() + dataArray.size() > 11) return alertShowWithMsg("精彩瞬间不能超过12张，请删除一些在上传");
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = ImagePickerSourceType::PhotoLibrary;
    picker->setDelegate(sharedAs<ImagePickerControllerDelegate>(this));
    presentViewController(picker, true);
}

void YTGuideWonderfulViewController::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    // The limit is tested again here, where the picture is really added; PhotoCilck() tests it
    // just when the picker opens.
    if (media.originalImage && imgArray.size() + dataArray.size() < kMaxPictures) {
        imgArray.push_back(ImageHelpers::fixOrientation(media.originalImage));
        ScrollImgView();
        // scrollView is now the strip just built by ScrollImgView(), starting at its left end, so
        // it is moved to show the new picture. In a width of 320, six thumbnails end at 450 and
        // the offset is 130.
        if (scrollView->contentSize().width > scrollView->W())
            scrollView->setContentOffset({scrollView->contentSize().width - scrollView->W(), 0});
    }
    // Closes the picker whether or not a picture was added.
    picker.dismissViewControllerAnimated(true);
}

void YTGuideWonderfulViewController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void YTGuideWonderfulViewController::ShangChuanCilck(ViewPtr) {
    // With no new picture and no removal there is nothing to send.
    if (imgArray.empty() && deleteArray.empty()) return;
    // Set before the request goes out, so that a lapsed login repeats the upload and not the list
    // query.
    logIndex = 1;
    AddImgLoadData();
}

// Builds the whole request from imgArray and deleteArray without changing them, so it can run
// again after a new login with nothing lost.
void YTGuideWonderfulViewController::AddImgLoadData() {
    Value form = paramDic(Value());
    // Ids "12" and "15" go out as "12,15".
    form.set("delids", join(deleteArray, ","));
    std::vector<std::string> data, names;
    for (size_t i = 0; i < imgArray.size(); ++i) {
        auto jpeg = encodeJpeg(*imgArray[i], 0.1);
        // A picture that cannot be encoded is left out. The names keep the list position, so if
        // the second of three fails, "img0" and "img2" are sent.
        if (!jpeg) continue;
        const std::string name = "img" + std::to_string(i);
        form.set(name, name);
        // data and names are filled together and must stay the same length, as entry n of one
        // belongs to entry n of the other.
        data.emplace_back(jpeg->begin(), jpeg->end());
        names.push_back(name);
    }
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/userphoto/set/type1"), data, names, form, self(),
                                    handler(&YTGuideWonderfulViewController::AddImgSuccessful),
                                    handler(&YTGuideWonderfulViewController::AddImgFailure), view());
}

void YTGuideWonderfulViewController::AddImgSuccessful(const Value&) {
    // Any value other than 0 or 1 makes LoginSuccessful() repeat nothing. It must be set before
    // LoginLoadData(), or the refreshed login would send the upload again.
    logIndex = 2;
    LoginLoadData();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTGuideWonderfulViewController::AddImgFailure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// The base class handles the login first, then the request named by logIndex is sent again: 0 for
// the list, 1 for the upload, and nothing once the upload has succeeded.
void YTGuideWonderfulViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (logIndex == 0) LoadData();
    else if (logIndex == 1) AddImgLoadData();
}

}  // namespace earlier
