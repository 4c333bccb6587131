/*
 * Shows three sections of pictures, a home slot, a cover slot and an album, and lets the user add,
 * view and delete them. Tapping an empty slot stores its section in zhaoIndex and opens a source
 * sheet; the picked and cropped image is encoded into ImgData, uploaded, and the address that
 * comes back goes into the slot zhaoIndex names. Deletes work from the tags of the cell buttons
 * instead. Both paths redraw what changed and post the whole record, so a listener gets the full
 * state. The selected state of the right bar button is the edit mode.
 */
#include "guide/YTGuide_PhotoGalleryViewController.h"

#include "discover/YTPhotoScrollViewController.h"
#include "guide/YTAttractionsCollectionViewCell.h"
#include "net/Envelope.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

// The right button's selected state is the sole store of the edit mode; with no button yet the
// answer is false.
bool YTGuide_PhotoGalleryViewController::editing() const { return nav_rightBtn && nav_rightBtn->isSelected(); }

Value YTGuide_PhotoGalleryViewController::record() const {
    return Value::object(
        {{"fis_photeUrl", fis_photeUrl}, {"present_photoUrl", present_photoUrl}, {"pictureIMGAry", pictureIMGAry}});
}

void YTGuide_PhotoGalleryViewController::post() {
    NotificationCenter::defaultCenter().post(kChangedNotification, record());
}

void YTGuide_PhotoGalleryViewController::viewDidLoad() {
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByIndex,
        [this] {
            // The crop frame is worked out when it is asked for, from the view's width then: 360
            // wide gives 360 / 6 * 7 = 420 high.
            const double width = view()->W();
            return Rect{0, 100, width, width / 6 * 7};
        },
        [this](const ImagePtr& image) { cropped(image); },
        true});
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("管理相册", kLeftBack, kRightText));
    nav_rightBtn->setTitle("编辑");
    nav_rightBtn->setTitle("取消", StateSelected);
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);
    myCollectionView();
}

// Builds the grid anew and drops the old one, so cells take up the current slots and edit mode; it
// runs at load, after an upload and on an edit toggle.
void YTGuide_PhotoGalleryViewController::myCollectionView() {
    auto root = view();
    const double W = root->W(), H = root->H();
    if (collectionView) collectionView->removeFromSuperview();
    auto layout = std::make_shared<FlowLayout>();
    // Three items and the inset of 10 must fit one line: at W = 320 the side is 103, and 3 * 103 +
    // 10 = 319 leaves one point spare.
    const double side = (W - 11) / 3;
    layout->itemSize = {side, side};
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {0, 0, 0, 10};
    layout->headerReferenceSize = {W, 30};
    // Columns hold: one picture and the add item sit side by side.
    layout->linesFromLeadingEdge = true;
    collectionView = std::make_shared<CollectionView>(Rect{0, kBarHeight, W, H - kBarHeight}, layout);
    collectionView->setBackgroundColor(Color::clear());
    collectionView->registerClass<YTAttractionsCollectionViewCell>("Cell");
    collectionView->registerSupplementaryClass(CollectionView::kSectionHeader, "HeaderView",
                                               [] { return std::make_shared<CollectionReusableView>(); });
    // The pointers below share the controller's ownership count but point at its data source and
    // delegate bases, so the controller must already be held by a shared_ptr here.
    auto me = weak_from_this().lock();
    collectionView->setDataSource(std::shared_ptr<CollectionViewDataSource>(me, static_cast<CollectionViewDataSource*>(this)));
    collectionView->setDelegate(
        std::shared_ptr<CollectionViewDelegate>(me, static_cast<CollectionViewDelegateFlowLayout*>(this)));
    // Index 0 keeps the rebuilt grid beneath the bar, which was added earlier.
    root->insertSubview(collectionView, 0);
    collectionView->reloadData();
}

int YTGuide_PhotoGalleryViewController::numberOfSectionsInCollectionView(CollectionView&) { return 3; }

int YTGuide_PhotoGalleryViewController::numberOfItemsInSection(CollectionView&, int section) {
    // The album has one item more than its pictures, the add item; at 12 pictures it is still
    // drawn, and didSelectItemAtIndexPath refuses the tap.
    return section < 2 ? 1 : static_cast<int>(pictureIMGAry.count()) + 1;
}

CollectionViewCellPtr YTGuide_PhotoGalleryViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                                  const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTAttractionsCollectionViewCell>("Cell", ip);
    if (!cell) return std::make_shared<YTAttractionsCollectionViewCell>();
    cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->iconImgView->setClipsToBounds(true);
    cell->yuanview->setClipsToBounds(true);
    cell->shanchuBtn->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
    cell->shanchuBtn->setImage(nullptr, StateNormal);
    // Cells are reused, so targets from an earlier use go first; otherwise one tap could call
    // shanchuCilck several times.
    cell->shanchuBtn->removeAllTargets();
    cell->shanchuBtn->addTarget(this, &YTGuide_PhotoGalleryViewController::shanchuCilck, TouchUpInside);
    cell->shanchuBtn->setAlpha(editing() ? 1 : 0);
    // The tag tells shanchuCilck which slot to clear: album item 2 gets 302 + 2 = 304. Album tags
    // run upwards from 302, so a new fixed tag for this handler belongs below 300.
    cell->shanchuBtn->setTag(ip.section == 0 ? kHomeDelete : ip.section == 1 ? kCoverDelete : kAlbumDelete + ip.item());
    std::string url;
    if (ip.section == 0) url = fis_photeUrl;
    if (ip.section == 1) url = present_photoUrl;
    // The add item lies past the last picture, so its address stays empty and it is drawn as an
    // unfilled slot.
    if (ip.section == 2 && size_t(ip.item()) < pictureIMGAry.count()) url = pictureIMGAry[size_t(ip.item())].stringValue();
    const bool filled = !url.empty();
    cell->yuanview->setCornerRadius(filled ? 5 : 0);
    if (filled)
        setImageWithURL(cell->iconImgView, url, imageNamed("me_pass_img1"));
    else
        cell->iconImgView->setImage(imageNamed("all_main_btn_sctp"));
    // Selected means the slot has a picture: it brings up the delete image, and shanchuCilck
    // ignores a button without it.
    cell->shanchuBtn->setSelected(filled);
    return cell;
}

const Value& YTGuide_PhotoGalleryViewController::biaotiAry() {
    if (biaotiAry_.isNull()) biaotiAry_ = Value::array({"首页图片", "封面图片", "个人相册"});
    return biaotiAry_;
}

const Value& YTGuide_PhotoGalleryViewController::biaotiAry2() {
    if (biaotiAry2_.isNull()) biaotiAry2_ = Value::array({" (1张)", " (1张)", " (3-12张)"});
    return biaotiAry2_;
}

CollectionReusableViewPtr YTGuide_PhotoGalleryViewController::viewForSupplementaryElementOfKind(
    CollectionView& cv, const std::string& kind, const IndexPath& ip) {
    auto header = cv.dequeueReusableSupplementaryView(kind, "HeaderView", ip);
    if (!header) return nullptr;
    for (auto& sub : header->subviews()) sub->removeFromSuperview();
    auto label = std::make_shared<Label>(Rect{15, 10, header->W() - 15, header->H() - 10});
    const size_t s = size_t(std::clamp(ip.section, 0, 2));
    const std::string title = biaotiAry()[s].stringValue(), note = biaotiAry2()[s].stringValue();
    AttributedString text(title + note);
    // Ranges are counted in UTF-16 units, not bytes: 首页图片 is 4 units though 12 bytes in UTF-8, so
    // its note starts at 4 and runs for 5.
    const size_t titleLen = utf16Length(title), noteLen = utf16Length(note);
    text.addFont(0, titleLen, Font::system(14)).addColor(0, titleLen, Color::black());
    text.addFont(titleLen, noteLen, Font::system(12)).addColor(titleLen, noteLen, Color::white(150 / 255.0));
    label->setAttributedText(text);
    header->addSubview(label);
    return header;
}

void YTGuide_PhotoGalleryViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
    const bool album = ip.section == 2;
    const bool filled = ip.section == 0   ? !fis_photeUrl.empty()
                        : ip.section == 1 ? !present_photoUrl.empty()
                                          : size_t(ip.item()) < pictureIMGAry.count();
    if (filled) {
        Value all = Value::array();
        int64_t index = 0;
        if (!fis_photeUrl.empty()) all.push(fis_photeUrl);
        // The index is taken before the cover is pushed, so it counts what stands ahead of it: 1
        // with a home picture, 0 without.
        if (ip.section == 1) index = int64_t(all.count());
        if (!present_photoUrl.empty()) all.push(present_photoUrl);
        // Album pictures follow the filled single slots: with both filled, album item 1 is at 2 +
        // 1 = 3.
        if (album) index = int64_t(all.count()) + ip.item();
        for (const auto& p : pictureIMGAry.items()) all.push(p);
        auto viewer = std::make_shared<YTPhotoScrollViewController>();
        viewer->imgArray = all;
        viewer->imgIndex = index;
        viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
        presentViewController(viewer, true);
        return;
    }
    if (album && pictureIMGAry.count() >= kMaxAlbum) return alertShowWithMsg("最多只能选择12张");
    // The upload answers later, so the target slot is remembered here for imgSuccessful.
    zhaoIndex = std::clamp(ip.section, 0, 2);
    showSourceSheet();
}

void YTGuide_PhotoGalleryViewController::showSourceSheet() {
    auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                               std::nullopt, std::vector<std::string>{"直接拍照", "从相册中选择"});
    sheet->setTag(kSourceSheetTag);
    sheet->showInView(view());
}

void YTGuide_PhotoGalleryViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (sheet.tag() != kSourceSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

void YTGuide_PhotoGalleryViewController::cropped(const ImagePtr& image) {
    if (!image) return;
    auto jpeg = PhotoPickFlow::jpeg(image);
    if (!jpeg) return;
    ImgData.assign(jpeg->begin(), jpeg->end());
    imgLoadData();
}

void YTGuide_PhotoGalleryViewController::imgLoadData() {
    if (ImgData.empty()) return;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), {ImgData}, net::uploadPartNames(1), net::uploadForm(1),
                                    self(), handler(&YTGuide_PhotoGalleryViewController::imgSuccessful),
                                    handler(&YTGuide_PhotoGalleryViewController::imgFailure), view());
}

void YTGuide_PhotoGalleryViewController::imgSuccessful(const Value& answer) {
    // One part is sent, and its address comes back under file1; without one no slot changes and
    // nothing is posted.
    const std::string url = answer["respBody"]["file1"].stringValue();
    if (url.empty()) return alertShowWithMsg("请求错误");
    alertShowWithMsg("添加成功");
    if (zhaoIndex == 0) fis_photeUrl = url;
    if (zhaoIndex == 1) present_photoUrl = url;
    // The limit also holds for an upload that was started when the album had room.
    if (zhaoIndex == 2 && pictureIMGAry.count() < kMaxAlbum) pictureIMGAry.push(url);
    myCollectionView();
    post();
}

void YTGuide_PhotoGalleryViewController::imgFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTGuide_PhotoGalleryViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // ImgData and zhaoIndex still hold the interrupted upload, so it is sent again for the same
    // slot without a new pick.
    imgLoadData();
}

void YTGuide_PhotoGalleryViewController::shanchuCilck(ViewPtr sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    if (!button || !button->isSelected()) return;
    const int64_t tag = button->tag();
    int section = 2;
    if (tag == kHomeDelete) {
        fis_photeUrl.clear();
        section = 0;
    } else if (tag == kCoverDelete) {
        present_photoUrl.clear();
        section = 1;
    } else if (tag >= kAlbumDelete && size_t(tag - kAlbumDelete) < pictureIMGAry.count()) {
        // Later pictures move down by one, so their tags are stale until the section is reloaded
        // below: after 303 goes, the former 304 becomes 303.
        pictureIMGAry.removeAt(size_t(tag - kAlbumDelete));
    } else {
        return;
    }
    collectionView->reloadSections({section});
    post();
}

void YTGuide_PhotoGalleryViewController::PreservationClick(ViewPtr) {
    nav_rightBtn->setSelected(!nav_rightBtn->isSelected());
    // Cells set the delete button's alpha when they are filled in, so the toggle shows only after
    // a rebuild.
    myCollectionView();
}
