/*
 * Builds the HTML of the sample's pages as strings, from whole documents down to single links and
 * pictures. Each document carries the same style sheet and script inline. Links made by action
 * hold their command and argument in data attributes, which the script's click listener reads and
 * queues as navigations to the application. Titles, attribute values and picture addresses are
 * escaped here, while body, header and inner HTML go in as given, so whoever builds those must
 * escape their text first.
 */
#include "pages/PageKit.h"

#include "platform/foundation/Text.h"

namespace sample::pages {

namespace {

// Two rules depend on classes the script switches: signed-only blocks appear once setSession marks
// the body as signed, and chooseQuan marks the chosen coupon. The text is placed inside a style
// element unescaped, so it must not contain a closing style tag.
const char* kStyle = R"CSS(
*{box-sizing:border-box;-webkit-tap-highlight-color:transparent}
html,body{margin:0;padding:0}
body{font-family:"Noto Sans CJK SC","Noto Sans CJK",sans-serif;font-size:14px;color:#333;background:#f2f2f2;
  line-height:1.5;max-width:480px;margin:0 auto}
h1{font-size:18px;margin:0;padding:14px 44px 8px;background:#fff;text-align:center}
h2{font-size:15px;margin:12px 0 0;padding:10px 14px 6px;background:#fff;border-left:3px solid #16a8e0}
h3{font-size:16px;margin:0;padding:10px 14px 0;background:#fff}
p{margin:0;padding:6px 14px;background:#fff}
.muted{color:#888;font-size:12px}
.price{color:#f06a00;font-weight:bold}
.hero{display:block;width:100%;height:160px;object-fit:cover;background:#ddd}
.hero.tall{height:200px}
.band{height:64px;background:linear-gradient(#16a8e0,#4fc3f0)}
.list{list-style:none;margin:0;padding:0;background:#fff}
.list li{display:flex;align-items:center;padding:10px 14px;border-bottom:1px solid #eee;min-height:44px}
.list li:last-child{border-bottom:0}
.thumb{width:72px;height:54px;object-fit:cover;border-radius:4px;background:#ddd;margin-right:10px;flex:none}
.avatar{width:44px;height:44px;object-fit:cover;border-radius:22px;background:#ddd;margin-right:10px;flex:none}
.grow{flex:1;min-width:0}
.name{font-size:15px;color:#222}
.act{color:#16a8e0;text-decoration:none;cursor:pointer}
a.act.row{display:flex;align-items:center;flex:1;color:inherit}
a.act.card{display:block;margin-top:10px}
.btn{display:inline-block;padding:6px 14px;border-radius:15px;background:#16a8e0;color:#fff;font-size:13px;
  text-decoration:none;margin:2px 4px 2px 0}
.btn.ghost{background:#fff;color:#16a8e0;border:1px solid #16a8e0}
.bar{display:flex;flex-wrap:wrap;padding:10px 14px;background:#fff}
.chips{display:flex;flex-wrap:wrap;padding:8px 10px;background:#fff}
.chips .btn{margin:4px}
.coupon{display:flex;margin:10px 12px;background:#fff;border-radius:6px;overflow:hidden;border:1px solid #eee}
.coupon .amount{min-width:112px;box-sizing:border-box;padding:0 8px;flex:none;white-space:nowrap;background:#ff7a45;
  color:#fff;font-size:22px;font-weight:bold;display:flex;align-items:center;justify-content:center}
.coupon .body{flex:1;padding:8px 10px}
.coupon a.act.row{align-items:stretch}
.coupon.chosen{border-color:#16a8e0;box-shadow:0 0 0 2px #16a8e0}
.coupon.chosen .amount{background:#16a8e0}
.list li.order{display:block;padding:10px 14px}
.order a.act.row{display:block}
.order-head{display:flex;justify-content:space-between;align-items:baseline}
.order .muted{display:block}
.acts{display:block;margin-top:6px}
.empty{text-align:center;color:#999;padding:40px 0;background:transparent}
.signed-only{display:none}
body.signed .signed-only{display:block}
)CSS";

// Calls wait in App.queue and leave 60 ms apart. On load, getSession navigates at once and sets
// busy, loadCompleted follows on the next timer, and the timer after that finds the queue empty
// and clears busy. Arguments are appended as they are, so they must already be percent-encoded,
// which action does. Session text that does not parse counts as signed out. The click listener
// uses closest, so a tap on a picture or text inside a link still finds the link's command.
const char* kScript = R"JS(
var App = {session: null, queue: [], busy: false};
// One call at a time: a second navigation started at once would cancel the first.
App.call = function (command, argument) {
  App.queue.push('objc://' + command + '?/?' + (argument || ''));
  if (!App.busy) App.next();
};
App.next = function () {
  var address = App.queue.shift();
  if (!address) { App.busy = false; return; }
  App.busy = true;
  location.href = address;
  setTimeout(App.next, 60);
};
function setSession(text) {
  try { App.session = JSON.parse(text); } catch (e) { App.session = null; }
  document.body.classList.toggle('signed', !!(App.session && App.session.uid));
}
var WAP = {
  setSession: setSession,
  chooseQuan: function (id) {
    var items = document.querySelectorAll('[data-coupon]');
    for (var i = 0; i < items.length; i++)
      items[i].classList.toggle('chosen', items[i].getAttribute('data-coupon') === String(id));
  }
};
document.addEventListener('click', function (e) {
  var el = e.target.closest ? e.target.closest('[data-cmd]') : null;
  if (!el) return;
  e.preventDefault();
  App.call(el.getAttribute('data-cmd'), el.getAttribute('data-arg'));
});
window.addEventListener('load', function () {
  App.call('getSession', '');
  App.call('loadCompleted', '');
});
)JS";

}  // namespace

// Going byte by byte is sound for UTF-8, because the bytes of a multi-byte character are all 0x80
// or above and cannot match a case here. Both quote marks are replaced, so the result fits in an
// attribute quoted either way. Escape a text only once: a second pass turns "&lt;" into
// "&amp;lt;", which the reader would see as code.
std::string escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string document(std::string_view title, std::string_view body, std::string_view header, bool heading) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
                       "<title>";
    html += escape(title);
    html += "</title>\n<style>";
    // Style and script go in raw because browsers do not decode entities inside these elements;
    // escaping would break the quotes and the && in the script.
    html += kStyle;
    html += "</style>\n<script>";
    html += kScript;
    html += "</script></head>\n<body>\n";
    // The header comes before the h1, so a picture or band lies at the very top of the page, with
    // or without a heading.
    html += header;
    if (heading) {
        html += "<h1>";
        html += escape(title);
        html += "</h1>\n";
    }
    html += body;
    html += "\n</body></html>\n";
    return html;
}

// The innerHtml and cls parameters are inserted unescaped, so pass finished markup and plain class
// names.
std::string action(std::string_view command, std::string_view argument, std::string_view innerHtml,
                   std::string_view cls) {
    std::string out = "<a href=\"#\" class=\"act";
    if (!cls.empty()) {
        out += ' ';
        out += cls;
    }
    // The argument is encoded twice for two readers, and the order matters. The browser undoes the
    // HTML escaping when the script reads the attribute, which leaves the percent-encoded form to
    // go into the address.
    out += "\" data-cmd=\"" + escape(command) + "\" data-arg=\"" + escape(plat::percentEncode(argument)) + "\">";
    out += innerHtml;
    out += "</a>";
    return out;
}

std::string askFirstScript() {
    // Counted in ticks of the page's timers rather than read off the clock:
    // a page held up between the two clicks of a double click (a busy
    // machine) has not shown its question any longer for that.
    constexpr int kTickMs = 50;
    // 0.5 s at 50 ms a tick gives 10 ticks.
    const int ticks = int(kAnswerAfterSeconds * 1000 / kTickMs);
    // The data-asked attribute holds the state of each element: absent, shown, ready, answered.
    // The first click replaces the element's content with the question and starts the ticks. With
    // left at 10, nine ticks set another timer and the tenth brings it to 0 and sets ready, so at
    // least about 500 ms pass. Only a click in the ready state returns true; clicks while shown or
    // after answered fall through to false.
    return "function askFirst(el,question){var state=el.getAttribute('data-asked');"
           "if(state==='ready'){el.setAttribute('data-asked','answered');return true;}"
           "if(state===null){el.setAttribute('data-asked','shown');el.textContent=question;var left=" +
           std::to_string(ticks) +
           ";var tick=function(){if(--left>0)setTimeout(tick," + std::to_string(kTickMs) +
           ");else el.setAttribute('data-asked','ready');};setTimeout(tick," + std::to_string(kTickMs) +
           ");}return false;}";
}

// The address is escaped because a query string may hold an ampersand. The empty alt text marks
// the picture as decoration, so screen readers pass over it.
std::string picture(std::string_view url, std::string_view cls) {
    return "<img class=\"" + escape(cls) + "\" src=\"" + escape(url) + "\" alt=\"\">";
}

}  // namespace sample::pages
