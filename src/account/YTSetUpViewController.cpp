/*
 * Drives the settings page: a table built from one nested value, whose section and row numbers
 * choose the action. Log-out and cache clearing both ask through an alert and are told apart by
 * its tag. The chat sync fetches the exported history, rebuilds its items as local messages and
 * shows progress on a panel laid over the page; a lapsed session logs in again and repeats the
 * sync. Helpers measure and clear caches and build the addresses of the review page and of chat
 * attachments.
 */
#include "account/YTSetUpViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "account/YTWelcomeTwoViewController.h"
#include "net/AnswerBounds.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ChatExportedPlacing.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "screenkit/NibParts.h"

#include "account/YTAboutUsViewController.h"
#include "account/YTChangePasswordViewController.h"
#include "account/YTComplaintsViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "account/YTUseGuideViewController.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kBandGrey = Color::rgb(239, 239, 239);
constexpr double kRowHeight = 50;

ViewPtr line(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(kLineGrey);
    return v;
}

LabelPtr label(Rect frame, const std::string& text, double size, Color color) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->font = Font::system(size);
    l->textColor = color;
    return l;
}

// The sync panel of "MyXIB": title, bar, per-cent and count labels.
ViewPtr buildSyncPanel() {
    auto panel = std::make_shared<View>(Rect{0, 0, 240, 110});
    // showPanel loads the panel by this tag, and both panel methods find its parts by 4601, 4602
    // and 4603, so the numbers here and there must change together.
    panel->setTag(YTSetUpViewController::kSyncPanelTag);
    panel->setBackgroundColor(Color::white());
    panel->setCornerRadius(6);
    auto title = label({0, 10, 240, 24}, "消息同步中", 15, Color::rgb(50, 50, 50));
    title->textAlignment = TextAlignment::Center;
    title->setTag(4600);
    panel->addSubview(title);
    auto bar = std::make_shared<YTSyncProgressBar>(Rect{20, 48, 200, 4});
    bar->setTag(4601);
    panel->addSubview(bar);
    auto percent = label({20, 66, 100, 20}, "", 13, Color::rgb(150, 150, 150));
    percent->setTag(4602);
    panel->addSubview(percent);
    auto count = label({120, 66, 100, 20}, "", 13, Color::rgb(150, 150, 150));
    count->textAlignment = TextAlignment::Right;
    count->setTag(4603);
    panel->addSubview(count);
    return panel;
}

// Two decimals, so 1.5 reads 1.50MB and an empty cache 0.00MB.
std::string fmt2(double mb) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lfMB", mb);
    return buf;
}

std::string countText(double done, double total) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0lf/%.0lf", done, total);
    return buf;
}

}  // namespace

// ---- progress bar ----

// ---- caches ----

double YTSetUpViewController::cacheMegabytes() {
    // The picture cache's disk store only; clearing also empties the URL cache.
    return double(ImageLoader::shared().diskCacheSize()) / 1024.0 / 1024.0;
}

void YTSetUpViewController::clearCaches() {
    ImageLoader::shared().clearDisk();
    WebView::sharedURLCache().removeAllCachedResponses();
}

std::string YTSetUpViewController::reviewPageAddress() {
    // The store's host and the application's id come from the configured store address.
    std::string store = Bundle::main().string("appStoreUrl");
    std::string host = "https://itunes.apple.com";
    // The search for the slash starts 3 past the scheme, beyond the two slashes that belong to it.
    // With no later slash substr takes the whole address, and with no scheme the default host
    // stays.
    if (auto scheme = store.find("://"); scheme != std::string::npos) {
        auto slash = store.find('/', scheme + 3);
        host = store.substr(0, slash);
    }
    std::string id = Bundle::main().string("appStoreId");
    // A configured id wins. Otherwise the digits after the last "id" in the store address are read
    // up to the first other character: a tail of id123?mt=8 gives 123. With no "id" there the id
    // stays empty.
    if (id.empty()) {
        auto pos = store.rfind("id");
        if (pos != std::string::npos)
            for (size_t i = pos + 2; i < store.size() && std::isdigit(static_cast<unsigned char>(store[i])); ++i)
                id += store[i];
    }
    return host + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + id +
           "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
}

// The hash turns an address of any length into a fixed 32-digit file name, and the same address
// gives the same name again; the extension follows unhashed.
std::string YTSetUpViewController::attachmentName(const std::string& exportedUrl, const std::string& ext) {
    return md5Hex(exportedUrl) + ext;
}

std::string YTSetUpViewController::attachmentAddress(const std::string& exportedUrl) {
    // The exported address's last path segment names the file on the attachment
    // server. It goes into our address as one path segment: anything that
    // would end the path or climb out of the folder is escaped.
    const std::string name = exportedUrl.substr(exportedUrl.rfind('/') + 1);
    static const char* hex = "0123456789ABCDEF";
    std::string segment;
    // Read as unsigned, since a negative char would break isalnum and the table index c >> 4.
    for (unsigned char c : name) {
        // strchr also finds the string's closing zero, hence the test for c != 0. A percent sign
        // passes unchanged, so an escape already in the name is not escaped twice; a question mark
        // becomes %3F.
        const bool plain = std::isalnum(c) || (c != 0 && std::strchr("-._~%!$&'()*+,;=:@", c) != nullptr);
        // Only a name that is exactly one or two dots has them escaped, so .. becomes %2E%2E while
        // a.jpg keeps its dot.
        const bool climbs = c == '.' && (name == "." || name == "..");
        if (plain && !climbs) {
            segment += char(c);
        } else {
            segment += '%';
            segment += hex[c >> 4];
            segment += hex[c & 15];
        }
    }
    return "http://" + Bundle::main().string("chatAttachmentHost") + ":" + std::to_string(attachmentPort()) +
           "/chatAttachment/" + segment;
}

int YTSetUpViewController::attachmentPort() {
    // The setting "chatAttachmentPort" (a number or its digits) names another port.
    const Value& v = Bundle::main().infoValue("chatAttachmentPort");
    long long port = 0;
    if (v.isNumber() && v.doubleValue() == double(v.intValue())) port = v.intValue();
    const std::string digits = v.isString() ? v.stringValue() : std::string();
    // At most five digits keeps stoll far from overflow; "70000" still gets through here and falls
    // to the range test, which answers with the default.
    if (!digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        port = std::stoll(digits);
    // 0 doubles as the mark for no usable setting, so a rejected form, such as the number 80.5,
    // ends in the default port.
    return port >= 1 && port <= 65535 ? int(port) : kAttachmentPort;
}

// ---- layout ----

const Value& YTSetUpViewController::sections() {
    // Built on the first call and kept. The order of sections and rows is a contract: openRow and
    // the cache cell go by number, so moving a title means changing them too.
    if (setUpAry.isNull()) {
        auto section = [](std::initializer_list<Value> rows) { return Value::object({{"nameKey", Value::array(rows)}}); };
        setUpAry = Value::array({section({"修改密码"}),
                                 section({"关于我们", "用户协议", "使用指南", "投诉建议"}),
                                 section({"欢迎页", "给个好评哦，亲", "聊天消息同步"}),
                                 section({"清除缓存"})});
    }
    return setUpAry;
}

void YTSetUpViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("系统设置", kLeftBack, kNone);
    root->addSubview(bar);
    MB = cacheMegabytes();

    double top = bar->endY() + 15;
    setUpTableView = std::make_shared<TableView>(Rect{0, top, root->W(), root->H() - bar->endY() - 5});
    // The cells draw their own top lines, so the table's would double them.
    setUpTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    setUpTableView->setBackgroundColor(Color::clear());
    setUpTableView->bounces = false;
    setUpTableView->showsHorizontalScrollIndicator = false;
    setUpTableView->setDataSource(sharedAs<TableViewDataSource>(this));
    setUpTableView->setDelegate(sharedAs<TableViewDelegate>(this));

    auto footer = std::make_shared<View>(Rect{0, 0, root->W(), 90});
    footer->setBackgroundColor(Color::clear());
    auto logout = std::make_shared<Button>(Rect{0, 0, root->W(), 50});
    logout->setBackgroundColor(Color::white());
    logout->setTitle("注销登录");
    logout->setTitleColor(Color::red());
    logout->titleLabel()->font = Font::system(15);
    logout->addSubview(line({0, 0, root->W(), 1}));
    logout->addSubview(line({0, 49, root->W(), 1}));
    logout->addTarget(this, &YTSetUpViewController::cancelCilck, TouchUpInside);
    footer->addSubview(logout);
    setUpTableView->setTableFooterView(footer);
    root->addSubview(setUpTableView);
    setUpTableView->reloadData();
}

int YTSetUpViewController::numberOfSectionsInTableView(TableView&) { return int(sections().count()); }

int YTSetUpViewController::numberOfRowsInSection(TableView&, int section) {
    return int(sections()[section]["nameKey"].count());
}

std::optional<double> YTSetUpViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return kRowHeight;
}

std::optional<double> YTSetUpViewController::heightForHeaderInSection(TableView&, int) { return 0; }

std::optional<double> YTSetUpViewController::heightForFooterInSection(TableView&, int) { return 20; }

ViewPtr YTSetUpViewController::viewForFooterInSection(TableView& tv, int) {
    auto footer = std::make_shared<View>(Rect{0, 0, tv.W(), 20});
    footer->setBackgroundColor(Color::clear());
    auto band = std::make_shared<View>(Rect{0, 10, tv.W(), 10});
    band->setBackgroundColor(kBandGrey);
    band->addSubview(line({0, 0, tv.W(), 1}));
    footer->addSubview(band);
    return footer;
}

TableViewCellPtr YTSetUpViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    // Made anew each time instead of dequeued, so the line and the size label added below never
    // pile up on a reused cell.
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "setUpCell");
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(Color::white());
    const std::string title = sections()[indexPath.section]["nameKey"][indexPath.row].stringValue();
    cell->textLabel()->setText(title);
    cell->textLabel()->font = Font::system(15);
    // The first row's line runs the full width; later ones start 20 in, so at 320 wide they are
    // 300 long.
    double inset = indexPath.row == 0 ? 0 : 20;
    cell->contentView()->addSubview(line({inset, 0, tv.W() - inset, 1}));
    if (indexPath.section == 3 && indexPath.row == 0) {
        // MBLab points at the label of the newest cache cell, for alertViewClickedButtonAtIndex to
        // update. At 320 wide it spans 210 to 280 and leaves 40 for the arrow.
        MBLab = label({tv.W() - 40 - 70, 0, 70, kRowHeight}, fmt2(MB), 13, Color::gray());
        MBLab->textAlignment = TextAlignment::Right;
        cell->contentView()->addSubview(MBLab);
    }
    return cell;
}

void YTSetUpViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    openRow(indexPath.section, indexPath.row);
}

void YTSetUpViewController::openRow(int section, int row) {
    auto nav = navigationController();
    auto push = [&](ViewControllerPtr vc) {
        if (nav && vc) nav->pushViewController(vc, true);
    };
    // Section and row make one number, section 1 and row 2 giving 12. This holds for up to ten
    // rows a section; an eleventh in section 1 would give 20 and collide with section 2.
    switch (section * 10 + row) {
        case 0: push(std::make_shared<YTChangePasswordViewController>()); break;
        case 10: push(std::make_shared<YTAboutUsViewController>()); break;
        case 11: {
            auto terms = std::make_shared<YTServiceTermsViewController>();
            terms->isRegister = false;
            push(terms);
            break;
        }
        case 12: push(std::make_shared<YTUseGuideViewController>()); break;
        case 13: push(std::make_shared<YTComplaintsViewController>()); break;
        case 20: {
            auto welcome = std::make_shared<YTWelcomeTwoViewController>();
            welcome->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
            presentViewController(welcome, true);
            break;
        }
        case 21:
            // Said plainly when no browser here can show the store's page.
            if (!Application::shared().openURL(reviewPageAddress())) alertShowWithMsg("这里没有应用商店，无法打开评分页面");
            break;
        case 22: TongBuDBLoadData(); break;
        case 30: {
            // Carries no log-out tag, which is how the click handler tells it apart.
            auto alert = std::make_shared<AlertView>("提示", "确认清除缓存吗？", sharedAs<AlertViewDelegate>(this),
                                                     std::string("取消"), std::vector<std::string>{"确定"});
            alert->show();
            break;
        }
        default: break;
    }
}

// ---- log-out and cache clearing ----

void YTSetUpViewController::cancelCilck(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "确认要退出登录吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(kLogoutAlertTag);
    alert->show();
}

void YTSetUpViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Index 1 is the confirm button; cancel changes nothing.
    if (index != 1) return;
    if (alert.tag() == kLogoutAlertTag) {
        net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/logout"), "POST", Value(), self(),
                                        handler(&YTSetUpViewController::Successful),
                                        handler(&YTSetUpViewController::Failure), view());
        return;
    }
    // Reached by an alert without the log-out tag, so a third kind of alert with this delegate
    // would need a tag and a test of its own.
    clearCaches();
    if (MBLab) MBLab->setText(fmt2(0));
}

// The common end of a log-out, whether the server accepted it or had already dropped the session:
// the stored sign-in goes first, then the chat login, and needLogin comes last.
void YTSetUpViewController::signOutHere() {
    net::SignedInState::signOut();
    ChatClient::shared().logoff(true);
    needLogin();
}

void YTSetUpViewController::Successful(const Value&) { signOutHere(); }

void YTSetUpViewController::Failure(const Value& failure) {
    // A lapsed session is as good as logged out, so it takes the same path; for other errors the
    // user stays signed in and sees the message.
    if (failure["errCode"].stringValue() == net::kErrCodeLoginLapsed) {
        signOutHere();
        return;
    }
    alertShowWithMsg(failure["msg"].stringValue());
}

// ---- chat-history sync ----

void YTSetUpViewController::TongBuDBLoadData() {
    net::RQHttpKit::AsyncRequestApi(net::kHistoryPath, "POST", Value(), self(),
                                    handler(&YTSetUpViewController::TBSuccessful),
                                    handler(&YTSetUpViewController::TBFailure), view());
}

void YTSetUpViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The sync is the one request in this class that asks for a new login, so it is the one to
    // repeat.
    TongBuDBLoadData();
}

void YTSetUpViewController::TBFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].description());
}

void YTSetUpViewController::showPanel(size_t total) {
    auto root = view();
    syncPanel_ = std::make_shared<ImageView>(Rect{0, 0, root->W(), root->H()});
    std::static_pointer_cast<ImageView>(syncPanel_)->setImage(imageNamed("pub_bj11"));
    // The cover fills the page and takes touches itself, which keeps them from the rows beneath
    // during the sync.
    syncPanel_->setUserInteractionEnabled(true);
    // Registered once under the name and tag; if loading still yields nothing, the panel is built
    // directly, so there is one to show either way.
    if (!NibParts::has("MyXIB", kSyncPanelTag)) NibParts::add("MyXIB", kSyncPanelTag, buildSyncPanel);
    ViewPtr panel = loadXIB("MyXIB", int32_t(kSyncPanelTag));
    if (!panel) panel = buildSyncPanel();
    panel->setCenter(Point{root->W() / 2, root->H() / 2});
    syncPanel_->addSubview(panel);
    root->addSubview(syncPanel_);
    if (auto bar = std::dynamic_pointer_cast<YTSyncProgressBar>(panel->viewWithTag(4601))) bar->setProgress(0);
    if (auto l = std::dynamic_pointer_cast<Label>(panel->viewWithTag(4602))) l->setText("%0");
    if (auto l = std::dynamic_pointer_cast<Label>(panel->viewWithTag(4603))) l->setText(countText(0, double(total)));
}

void YTSetUpViewController::updatePanel(size_t done, size_t total) {
    // Without a panel there is nothing to draw on, and a total of 0 would divide by zero below.
    if (!syncPanel_ || total == 0) return;
    if (auto bar = std::dynamic_pointer_cast<YTSyncProgressBar>(syncPanel_->viewWithTag(4601)))
        bar->setProgress(double(done) / double(total));
    // Whole-number division rounds down: 1 of 3 shows %33, and %100 appears only with the last
    // item.
    if (auto l = std::dynamic_pointer_cast<Label>(syncPanel_->viewWithTag(4602)))
        l->setText("%" + std::to_string(done * 100 / total));
    if (auto l = std::dynamic_pointer_cast<Label>(syncPanel_->viewWithTag(4603)))
        l->setText(countText(double(done), double(total)));
}

void YTSetUpViewController::TBSuccessful(const Value& answer) {
    const Value& body = answer["respBody"];
    const Value& received = body["accept_msg"];
    const Value& sent = body["send_msg"];
    // Either list may be missing; it then counts 0 and is skipped in the loop.
    const size_t total = (received.isArray() ? received.count() : 0) + (sent.isArray() ? sent.count() : 0);
    if (total == 0) {
        alertShowWithMsg("你没有可同步的消息！");
        return;
    }
    showPanel(total);
    // Only the signed-in account's own messages belong in its store.
    const std::string me = net::SignedInState::userField("hx_id");
    // One pass over thousands: each conversation's order is read once.
    plat::ExportedPlacing placing(ChatClient::shared());
    size_t done = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const Value& list = pass == 0 ? received : sent;
        if (!list.isArray()) continue;
        for (const Value& item : list.items()) {
            // An item that rebuildItem turns down still counts as done, so the bar reaches the
            // total.
            rebuildItem(item, pass == 1, me, body["now"]);
            updatePanel(++done, total);
        }
    }
    if (syncPanel_) syncPanel_->removeFromSuperview();
    syncPanel_.reset();
    alertShowWithMsg("消息同步成功");
}

// Turns one exported item into a stored message. It returns false for an item that cannot be read
// or is not this account's, and true if the message was stored or already held. For a sent item
// the conversation's partner record is written before the duplicate check, so it is refreshed even
// when the message itself is left alone.
bool YTSetUpViewController::rebuildItem(const Value& item, bool sent, const std::string& me, const Value& serviceNow) {
    auto parsed = Value::parse(item["MESSAGES"].stringValue());
    if (!parsed || !parsed->isObject()) return false;
    const Value& m = *parsed;
    const std::string from = m["from"].stringValue();
    const std::string to = m["to"].stringValue();
    const std::string msgId = m["msg_id"].stringValue();
    // The account has to be one of the two ends, and the id is needed for the duplicate check
    // below; an empty account id refuses the item outright.
    if (me.empty() || (from != me && to != me) || from.empty() || to.empty() || msgId.empty()) return false;
    const std::string partner = from == me ? to : from;
    const std::string type = item["TYPE"].stringValue();
    if (type != "txt" && type != "img" && type != "audio") return false;
    const Value& bodyDict = m["payload"]["bodies"][0];
    if (!bodyDict.isObject()) return false;
    const Value& ext = m["payload"]["ext"];

    auto& chat = ChatClient::shared();
    if (sent) {
        auto partnerRecord = Value::parse(item["EXTTO"].stringValue());
        if (partnerRecord && !partnerRecord->isNull()) {
            Value convExt = Value::object({{"user", *partnerRecord}, {"time", m["timestamp"]}});
            if (auto conv = chat.conversationForChatter(to)) conv->setExt(convExt);
        }
    }

    // A message the device holds already keeps what it has (a fetched picture,
    // its read state): the export's copy would only point elsewhere.
    if (auto conv = chat.existingConversation(partner); conv && conv->messageWithId(msgId)) return true;

    MessageBody body;
    if (type == "txt") {
        body = MessageBody::makeText(bodyDict["msg"].stringValue());
    } else {
        const bool picture = type == "img";
        const std::string exported = bodyDict["url"].stringValue();
        const std::string ext2 = picture ? ".jpg" : ".amr";
        // The body is described as a dictionary for fromDictionary, with our own attachment
        // address in place of the exported one; a picture adds its size, a voice note its length.
        Value dict = Value::object({{"secret", bodyDict["secret"]},
                                    {"filename", attachmentName(exported, ext2)},
                                    {"type", type == "img" ? "img" : "audio"},
                                    {"url", attachmentAddress(exported)},
                                    {"file_length", bodyDict["file_length"]}});
        if (picture)
            dict.set("size", Value::object({{"width", bodyDict["size"]["width"]},
                                            {"height", bodyDict["size"]["height"]}}));
        else
            dict.set("length", bodyDict["length"]);
        body = MessageBody::fromDictionary(picture ? BodyKind::Image : BodyKind::Voice, dict);
    }
    auto message = Message::make(msgId, from, to, {body});
    message->conversationChatter = partner;
    // On this device's clock, as a message relayed live would be (a clock
    // behind the service's would otherwise page it out of sight), and among
    // what the phone holds by the order the service took them in.
    chat.placeExported(message, m["timestamp"].intValue(), serviceNow);
    // An extension that came as a plain string is not copied; other values are, null included.
    if (!ext.isString()) message->ext = ext;
    message->isEncrypted = false;
    message->chatType = ChatType::Chat;
    // Set before the insert, so synced history is not stored as unread.
    message->isRead = true;
    message->isReadAcked = type != "txt";
    message->deliveryState = DeliveryState::Delivered;
    message->conversationChatter = partner;
    chat.insertMessage(message);
    return true;
}
