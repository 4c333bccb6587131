// The booked-days calendar of a guide, the wonderful-moment photo set and the
// empty highlights page.

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/guide_centre/GuideCentreScreens.h"
#include "guide/YTGuideTripViewController.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Window.h"
#include "screenkit/NibParts.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace earlier {

namespace {

// kThumbTag names the thumbnail's root view. The other two find the buttons inside one fresh
// thumbnail, and ScrollImgView then replaces them with tags made from the position.
constexpr int64_t kThumbTag = 45000, kThumbPictureTag = 4500, kThumbDeleteTag = 4501;

// Builds the thumbnail in code for when MyXIB supplies none. The delete button ends at x 70 while
// the picture ends at 65, so it overhangs the picture's upper right corner.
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

// ---- booked-days calendar ----

void YTScheduleViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    // Both backgrounds fill the page and are added before everything else, so the bar and the
    // calendar lie in front of them.
    for (const char* name : {"login_bj", "bg_wmap"}) {
        auto bg = std::make_shared<ImageView>(Rect{0, 0, W, H});
        bg->setImage(imageNamed(name));
        root->addSubview(bg);
    }
    root->setBackgroundColor(Color::rgb(120, 190, 240));
    auto bar = addNav("我的日程", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setHidden(true);
    root->addSubview(bar);

    const double inner = W - 20;
    // Both position and height are provisional. The calendar starts 20 points above the bar's
    // lower edge, which is why the bar is brought to the front further down.
    calendarView = std::make_shared<View>(Rect{0, bar->endY() - 20, W, 400});
    calendarView->setClipsToBounds(false);
    root->addSubview(calendarView);
    topViewOne = std::make_shared<ImageView>(Rect{10, 0, inner, 70});
    std::static_pointer_cast<ImageView>(topViewOne)->setImage(imageNamed("pay2_time_bj1"));
    topViewOne->setUserInteractionEnabled(true);
    calendarView->addSubview(topViewOne);
    monthLabel = std::make_shared<Label>(Rect{(inner - 100) / 2, 35, 100, 22});
    monthLabel->font = Font::boldSystem(17);
    monthLabel->textColor = Color::white();
    monthLabel->textAlignment = TextAlignment::Center;
    topViewOne->addSubview(monthLabel);
    lastBtn = std::make_shared<Button>(Rect{20, 40, 12, 22});
    lastBtn->setImage(imageNamed("pay2_time_btn1"));
    lastBtn->addTarget(this, &YTScheduleViewController::lastMonth, TouchUpInside);
    topViewOne->addSubview(lastBtn);
    nextBtn = std::make_shared<Button>(Rect{inner - 32, 40, 12, 22});
    nextBtn->setBackgroundImage(imageNamed("pay2_time_btn2"));
    nextBtn->addTarget(this, &YTScheduleViewController::nextMonth, TouchUpInside);
    topViewOne->addSubview(nextBtn);
    topViewTwo = std::make_shared<View>(Rect{10, 70, inner, 40});
    topViewTwo->setBackgroundColor(Color::white(215 / 255.0));
    // Seven equal columns, starting with Sunday as weekArray does, so indexes 0 and 6 are the
    // weekend and are drawn red.
    for (int i = 0; i < 7; ++i) {
        auto l = std::make_shared<Label>(Rect{i * inner / 7, 10, inner / 7, 20});
        l->font = Font::system(14);
        l->textAlignment = TextAlignment::Center;
        l->textColor = (i == 0 || i == 6) ? Color::rgb(230, 40, 40) : Color::white();
        l->setText(weekArray[static_cast<size_t>(i)]);
        topViewTwo->addSubview(l);
    }
    calendarView->addSubview(topViewTwo);
    footerView = std::make_shared<ImageView>(Rect{10, topViewTwo->endY(), inner, 30});
    std::static_pointer_cast<ImageView>(footerView)->setImage(imageNamed("pay2_time_bj2"));
    calendarView->addSubview(footerView);

    // The bar's title stays readable in front of the month header.
    root->bringSubviewToFront(bar);
    // Taller screens centre the calendar once its grid is drawn; until then
    // (or after a failed load) it sits under the bar, clear of the placeholder.
    if (Screen::size().height > 480) {
        Rect cal = calendarView->frame();
        cal.origin.y = bar->endY();
        calendarView->setFrame(cal);
    }

    // recordMonth keeps today's date as the reference for the grid; paging moves the other two
    // dates. The label is set before the request, so the month shows while the days are still
    // loading.
    recordMonth = currentDate();
    currentShowDate = currentMonth = recordMonth;
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    LoadData();
}

void YTScheduleViewController::LoadData() {
    // The request names the guide but no month, so one loaded answer also serves the months
    // reached later by paging.
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/disbookdate"), "POST",
                                    paramDic(Value::object({{"serve_uid", guideDic["uid"].stringValue()}})), self(),
                                    handler(&YTScheduleViewController::Successful),
                                    handler(&YTScheduleViewController::Failure), view());
}

// Replaces the booked days and draws the grid. The list is cleared first so that a repeated load
// adds no duplicates, and entries whose user_date is not a string are skipped. An empty body still
// counts as loaded and gives a grid without booked days.
void YTScheduleViewController::Successful(const Value& answer) {
    dataArray.clear();
    const Value body = answer["respBody"];
    for (size_t i = 0; i < body.count(); ++i) {
        const Value date = body[i]["user_date"];
        if (date.isString()) dataArray.push_back(date.stringValue());
    }
    loaded = true;
    // An earlier failed load may have left the placeholder on the page.
    removeKongBaiImageView();
    initContentonth();
}

void YTScheduleViewController::Failure(const Value& answer) {
    alertShowWithMsg(answer["msg"].stringValue());
    // Without the guide's days no grid is shown: a grid of free days would
    // tell the traveller the guide is free when that is not known.
    if (!loaded) addKongBaiImageView();
}

// Draws the month of currentShowDate from scratch: the old grid is removed, a button is made for
// each cell, and then the footer and the calendar's frame are fitted to the new grid. It sends no
// request and relies on dataArray being loaded.
void YTScheduleViewController::initContentonth() {
    if (contentView) contentView->removeFromSuperview();
    const double inner = topViewTwo->W();
    contentView = std::make_shared<View>(Rect{topViewTwo->X(), topViewTwo->endY(), inner, 300});
    contentView->setBackgroundColor(Color::white(246 / 255.0));
    firstWeekDay = DateHelpers::firstWeekDayInMonth(currentShowDate);
    allDayEveryMonth = DateHelpers::numDaysInMonth(currentShowDate);
    const auto cells = YTGuideTripViewController::monthCells(currentShowDate, recordMonth, {}, dataArray);
    // Seven squares with six gaps of one point fill the width: inner 300 gives (300 - 6) / 7 = 42.
    const double s = (inner - 6) / 7;
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& c = cells[i];
        // The cells run row by row. Index 9 falls in row 1, column 2, which with s 42 puts the
        // button at x 86, y 50.
        const int row = static_cast<int>(i) / 7, col = static_cast<int>(i) % 7;
        auto b = std::make_shared<Button>(Rect{col * (s + 1), row * 50.0, s, s});
        // dayButton finds a cell by this tag, counted from kFirstCellTag: index 9 has tag 610.
        b->setTag(kFirstCellTag + static_cast<int64_t>(i));
        b->setTitle(std::to_string(c.day));
        // Past days and booked days look the same, so the page does not tell them apart.
        const bool grey = c.past || c.order;
        b->setTitleColor(grey ? Color::rgb(200, 200, 200) : Color::black(), StateNormal);
        // The buttons are disabled below, so this is the colour that shows. Setting one state
        // without the other would make the look depend on the enabled flag.
        b->setTitleColor(grey ? Color::rgb(200, 200, 200) : Color::black(), StateDisabled);
        // The calendar is for reading; the day buttons have no target.
        b->setEnabled(false);
        contentView->addSubview(b);
    }
    Rect f = contentView->frame();
    // Room for six rows, whatever the month needs: the sixth starts at 250 and is s high, so s 42
    // gives 292. The fixed height keeps the footer in place from month to month.
    f.size.height = 5 * 50 + s;
    contentView->setFrame(f);
    calendarView->addSubview(contentView);
    // The order matters here: the footer goes under the grid, the calendar's height comes from the
    // footer, and the centring needs that height.
    Rect foot = footerView->frame();
    foot.origin.y = contentView->endY();
    footerView->setFrame(foot);
    Rect cal = calendarView->frame();
    cal.size.height = footerView->endY();
    // With a view 568 high and inner 300, the calendar is 110 + 292 + 30 = 432 high and starts at
    // y 68.
    if (Screen::size().height > 480) cal.origin.y = (view()->H() - cal.height()) / 2;
    calendarView->setFrame(cal);
}

void YTScheduleViewController::lastMonth(ViewPtr) {
    // Both dates move together, and the label follows at once. If the days have not loaded yet,
    // paging also serves as the retry; Successful then draws whichever month currentShowDate holds
    // when the answer arrives.
    currentShowDate = currentMonth = DateHelpers::offsetMonth(currentShowDate, -1);
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    if (loaded) initContentonth();
    else LoadData();
}

void YTScheduleViewController::nextMonth(ViewPtr) {
    currentShowDate = currentMonth = DateHelpers::offsetMonth(currentShowDate, 1);
    monthLabel->setText(formatDate(currentShowDate, "yyyy-MM"));
    if (loaded) initContentonth();
    else LoadData();
}

// Gives null until a first grid has been drawn, so callers must check the result.
ButtonPtr YTScheduleViewController::dayButton(int64_t tag) const {
    return contentView ? contentView->viewWithTagAs<Button>(tag) : nullptr;
}

// ---- photo set ----

void YTGuideWonderfulViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("上传精彩瞬间", kLeftBack, kNone));
    view()->setBackgroundColor(Color::white());
    LoadData();
}

void YTGuideWonderfulViewController::LoadData() {
    // Marks the load as the request under way, so that LoginSuccessful repeats it after a new
    // login.
    logIndex = 0;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/userphoto/query/type1"), "POST", Value(), self(),
                                    handler(&YTGuideWonderfulViewController::Successful),
                                    handler(&YTGuideWonderfulViewController::Failure), view());
}

// Takes over the stored pictures and redraws. Body entries that are not objects are dropped, since
// the thumbnails read fields from them. imgArray is left alone, so pictures picked but not yet
// uploaded stay in the strip.
void YTGuideWonderfulViewController::Successful(const Value& answer) {
    dataArray.clear();
    const Value body = answer["respBody"];
    for (size_t i = 0; i < body.count(); ++i)
        if (body[i].isObject()) dataArray.push_back(body[i]);
    ScrollImgView();
}

void YTGuideWonderfulViewController::Failure(const Value& answer) {
    // A lapsed login shows no message here; once the login succeeds, LoginSuccessful repeats the
    // request noted in logIndex.
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// Rebuilds the whole page below the bar from dataArray and imgArray. The tags hold positions in
// the two lists, so a change to either list must be followed by a call here, or taps would reach
// the wrong picture.
void YTGuideWonderfulViewController::ScrollImgView() {
    if (toalScrollView) toalScrollView->removeFromSuperview();
    const double W = view()->W();
    toalScrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, view()->H() - kBarHeight});
    toalScrollView->bounces = false;
    toalScrollView->showsHorizontalScrollIndicator = false;
    view()->addSubview(toalScrollView);
    // The strip of thumbnails scrolls sideways inside toalScrollView, which scrolls the page.
    scrollView = std::make_shared<ScrollView>(Rect{0, 10, W, 70});
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    toalScrollView->addSubview(scrollView);
    // The code-built thumbnail is registered just when the nib has none, so a thumbnail from the
    // nib takes precedence.
    if (!NibParts::has("MyXIB", kThumbTag)) NibParts::add("MyXIB", kThumbTag, buildThumb);
    // One index runs over both lists, stored pictures first. With three stored and two new ones,
    // index 3 is imgArray[0].
    const size_t total = dataArray.size() + imgArray.size();
    double right = 0;
    for (size_t i = 0; i < total; ++i) {
        auto thumb = loadXIB("MyXIB", static_cast<int32_t>(kThumbTag));
        if (!thumb) break;
        const double w = thumb->W(), h = thumb->H();
        // Thumbnails 70 wide start at x 5, 80, 155 and so on, with gaps of 5.
        thumb->setFrame({5 + static_cast<double>(i) * (w + 5), 0, w, h});
        thumb->setBackgroundColor(Color::clear());
        // Both buttons are looked up by their template tags before either is given its new one.
        auto picture = thumb->viewWithTagAs<Button>(kThumbPictureTag);
        auto del = thumb->viewWithTagAs<Button>(kThumbDeleteTag);
        if (picture) {
            // SeeCilck takes 100 off again to get the position; the delete button does the same
            // with 200. The ranges stay apart because the set is held to twelve pictures.
            picture->setTag(100 + static_cast<int64_t>(i));
            picture->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            picture->setClipsToBounds(true);
            if (i < dataArray.size())
                setButtonImageWithURL(picture, dataArray[i]["img"].stringValue(), StateNormal);
            else
                picture->setImage(imgArray[i - dataArray.size()]);
            picture->addTarget(this, &YTGuideWonderfulViewController::SeeCilck, TouchUpInside);
        }
        if (del) {
            del->setTag(200 + static_cast<int64_t>(i));
            del->setImage(imageNamed("x9_icon22"));
            // The two buttons overlap, and the delete button has to be in front to receive the tap
            // in its corner.
            thumb->bringSubviewToFront(del);
            del->addTarget(this, &YTGuideWonderfulViewController::DeleteCilck, TouchUpInside);
        }
        scrollView->addSubview(thumb);
        right = thumb->endX();
    }
    // right is the end of the last thumbnail, or 0 for an empty set, so an empty strip has nothing
    // to scroll.
    scrollView->setContentSize({right, 70});
    addBtn = std::make_shared<Button>(Rect{10, scrollView->endY() + 20, 300, 330});
    addBtn->setImage(imageNamed("me_box1"));
    addBtn->setImage(imageNamed("me_box1"), StateHighlighted);
    addBtn->setBorderWidth(1);
    addBtn->setBorderColor(Color::rgb(200, 200, 200));
    addBtn->setCornerRadius(8);
    auto plus = std::make_shared<ImageView>(Rect{107, 127, 85, 75});
    plus->setImage(imageNamed("me_top3-1"));
    // The plus and the hint lie on top of addBtn; without interaction they let the tap through to
    // it.
    plus->setUserInteractionEnabled(false);
    addBtn->addSubview(plus);
    auto hint = std::make_shared<Label>(Rect{0, 210, 300, 30});
    hint->textAlignment = TextAlignment::Center;
    hint->textColor = Color::rgb(150, 150, 150);
    hint->font = Font::system(14);
    hint->setText("+ 添加精彩瞬间");
    hint->setUserInteractionEnabled(false);
    addBtn->addSubview(hint);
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

// Opens the viewer over this page. It gets the stored records and the new pictures separately,
// with an index that counts through both in the strip's order.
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

// Removes one picture from the page. A stored one is merely noted in deleteArray, and the service
// learns of it with the next upload; a new one is simply dropped. With three stored and two new
// pictures, tag 204 gives index 4, which is imgArray[1].
void YTGuideWonderfulViewController::DeleteCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t d = sender->tag() - 200;
    if (d < 0) return;
    const size_t index = static_cast<size_t>(d);
    if (index < dataArray.size()) {
        // The id must be read before the erase, which removes the record that holds it.
        deleteArray.push_back(dataArray[index]["id"].stringValue());
        dataArray.erase(dataArray.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (index - dataArray.size() < imgArray.size()) {
        imgArray.erase(imgArray.begin() + static_cast<std::ptrdiff_t>(index - dataArray.size()));
    } else {
        return;
    }
    // Redrawing renumbers the tags, as the pictures behind the removed one have moved up by one.
    ScrollImgView();
}

void YTGuideWonderfulViewController::PhotoCilck(ViewPtr) {
    // Counts stored and new pictures together: with 11 there is room for one more, with 12 the
    // picker stays closed.
    if (imgArray.size() + dataArray.size() > 11) return alertShowWithMsg("精彩瞬间不能超过12张，请删除一些在上传");
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = ImagePickerSourceType::PhotoLibrary;
    picker->setDelegate(sharedAs<ImagePickerControllerDelegate>(this));
    presentViewController(picker, true);
}

void YTGuideWonderfulViewController::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    // The limit is checked again where the list grows, and media without an original image adds
    // nothing.
    if (media.originalImage && imgArray.size() + dataArray.size() < kMaxPictures) {
        imgArray.push_back(ImageHelpers::fixOrientation(media.originalImage));
        ScrollImgView();
        // ScrollImgView has made a new strip standing at its start, so it is moved to its end to
        // show the added picture. Five thumbnails end at x 375; in a strip 320 wide that is an
        // offset of 55.
        if (scrollView->contentSize().width > scrollView->W())
            scrollView->setContentOffset({scrollView->contentSize().width - scrollView->W(), 0});
    }
    picker.dismissViewControllerAnimated(true);
}

void YTGuideWonderfulViewController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void YTGuideWonderfulViewController::ShangChuanCilck(ViewPtr) {
    // With no new picture and no deletion there is nothing to send.
    if (imgArray.empty() && deleteArray.empty()) return;
    logIndex = 1;
    AddImgLoadData();
}

// Sends deletions and new pictures in one request. It changes neither list, so it can be called
// again after a login or a failure with the same content.
void YTGuideWonderfulViewController::AddImgLoadData() {
    Value form = paramDic(Value());
    // The ids are joined with commas: "4" and "7" become "4,7". With no deletions the field is
    // sent empty.
    form.set("delids", join(deleteArray, ","));
    // data and names run in parallel: entry n of one belongs to entry n of the other, so they are
    // filled together.
    std::vector<std::string> data, names;
    for (size_t i = 0; i < imgArray.size(); ++i) {
        auto jpeg = encodeJpeg(*imgArray[i], 0.1);
        // A picture that cannot be encoded is left out of the form, the data and the names alike.
        // The numbers keep the list position, so if the second of three fails, img0 and img2 are
        // sent.
        if (!jpeg) continue;
        const std::string name = "img" + std::to_string(i);
        form.set(name, name);
        data.emplace_back(jpeg->begin(), jpeg->end());
        names.push_back(name);
    }
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/userphoto/set/type1"), data, names, form, self(),
                                    handler(&YTGuideWonderfulViewController::AddImgSuccessful),
                                    handler(&YTGuideWonderfulViewController::AddImgFailure), view());
}

void YTGuideWonderfulViewController::AddImgSuccessful(const Value&) {
    // Set before LoginLoadData, so that LoginSuccessful repeats neither the load nor the upload.
    logIndex = 2;
    LoginLoadData();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The lists stay as they are, so the user can press upload again without picking the pictures
// anew.
void YTGuideWonderfulViewController::AddImgFailure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTGuideWonderfulViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Repeats the request that was under way when the login lapsed: 0 is the load, 1 the upload.
    // After a finished upload the value is 2 and nothing is repeated.
    if (logIndex == 0) LoadData();
    else if (logIndex == 1) AddImgLoadData();
}

// ---- highlights ----

void YTLiangdianViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("添加线路亮点", kLeftBack, kNone));
}

}  // namespace earlier
