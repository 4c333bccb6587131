#include "platform/ui/WebView.h"

#include <cairo.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageCookie.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebEngineStart.h"
#include "platform/ui/WebViewEngine.h"
#include "platform/ui/Window.h"

namespace plat {

// The engine page of one web view; events reach the view through the run loop.
struct WebEngineLink {
    std::unique_ptr<webengine::Page> page;
};

// The scrolling part of an engine page: moving it scrolls the page.
class WebScrollView : public ScrollView {
public:
    WebScrollView(Rect frame, WebView* owner) : ScrollView(frame), owner_(owner) {}

protected:
    void contentOffsetChanged() override {
        if (owner_) owner_->pageScrolled();
    }

private:
    WebView* owner_;
};

namespace {

std::atomic<bool> g_useEngine{false};
// The engine's start was begun in this process (its threads may be running).
std::atomic<bool> g_engineBegun{false};

struct EngineModule {
    std::mutex mu;
    std::condition_variable changed;
    enum class State { Idle, Starting, Ready, Failed } state = State::Idle;
    bool exiting = false;  // the program is ending: the start waits for nothing more
    webengine::Engine* engine = nullptr;
    std::string error;
};

EngineModule& engineModule() {
    static EngineModule* m = new EngineModule;  // read from atexit: never destroyed
    return *m;
}

// The folder of the running program: the module is built next to it.
std::string programFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, size_t(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Main thread only: the engine's start has reached this thread (views wait
// for this, not for the engine itself), and what waits for it.
bool g_engineArrived = false;
bool g_handOverHeld = false;
std::vector<std::function<void()>>& waitingForEngine() {
    static auto* waiting = new std::vector<std::function<void()>>;
    return *waiting;
}

void handOverEngine() {
    if (!g_engineArrived || g_handOverHeld) return;
    // Each may add more (a view whose delegate opens another): taken in rounds.
    while (!waitingForEngine().empty()) {
        auto waiting = std::exchange(waitingForEngine(), {});
        for (auto& fn : waiting) fn();
    }
}

// The engine's thread asks the main thread to do something (write the
// environment) and waits for it. Asked again now and then: a test's reset of
// the run loop may drop the task.
bool callOnMainAndWait(std::function<void()> fn) {
    auto& m = engineModule();
    auto ran = std::make_shared<bool>(false);
    std::unique_lock lock(m.mu);
    for (int round = 0; round < 60 && !*ran && !m.exiting; ++round) {
        RunLoop::main().post([fn, ran] {
            auto& mod = engineModule();
            {
                std::lock_guard lock(mod.mu);
                if (*ran) return;
            }
            fn();
            {
                std::lock_guard lock(mod.mu);
                *ran = true;
            }
            mod.changed.notify_all();
        });
        m.changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return *ran || m.exiting; });
    }
    return *ran;
}

// Opens the module and starts the engine (seconds: the display, the GTK
// thread, the web process). Off the main thread, so taps are answered meanwhile.
void startEngineModule(std::string path) {
    auto& m = engineModule();
    webengine::Engine* engine = nullptr;
    std::string error;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot open the web engine module " + path + (why ? std::string(": ") + why : "");
    } else if (auto entry = reinterpret_cast<webengine::EngineEntry>(dlsym(handle, webengine::kEngineEntryName));
               !entry) {
        error = "the web engine module has no entry point";
    } else {
        engine = entry();
        error = engine->start(20, callOnMainAndWait);
    }
    if (!error.empty()) std::fprintf(stderr, "guideapp: web pages cannot be shown: %s\n", error.c_str());
    {
        std::lock_guard lock(m.mu);
        m.error = error;
        m.engine = error.empty() ? engine : nullptr;
        m.state = error.empty() ? EngineModule::State::Ready : EngineModule::State::Failed;
    }
    m.changed.notify_all();
}

// The engine's proxy resolver follows the environment's proxy for every host,
// loopback too, where no proxy reaches this machine's own server: loopback
// joins no_proxy (NO_PROXY's list when only that is set). libcurl reads the
// same list and already goes to loopback directly.
void keepLoopbackOffProxies() {
    bool proxied = false;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (const char* v = std::getenv(name); v && *v) proxied = true;
    if (!proxied) return;
    const char* lower = std::getenv("no_proxy");
    const char* upper = std::getenv("NO_PROXY");
    setenv("no_proxy", noProxyWithLoopback(lower ? lower : upper ? upper : "").c_str(), 1);
}

// Main thread: starts the engine once a run, in the background.
void beginEngineStart() {
    auto& m = engineModule();
    {
        std::lock_guard lock(m.mu);
        if (m.state != EngineModule::State::Idle) return;
        m.state = EngineModule::State::Starting;
    }
    g_engineBegun = true;
    // The environment the engine reads, written here before its thread reads it.
    int scale = int(Screen::scale() + 0.5);
    setenv("GDK_SCALE", std::to_string(scale < 1 ? 1 : scale).c_str(), 1);
    for (const auto& e : webengine::kEngineEnvironment) setenv(e.name, e.value, e.overwrite ? 1 : 0);
    keepLoopbackOffProxies();
    const char* env = std::getenv("GUIDEAPP_WEB_MODULE");
    std::string path = env && *env ? std::string(env) : programFolder() + "/" + webengine::kEngineModuleName;
    std::atexit([] {
        // A start under way is waited for (a little): its thread must not run
        // into the program's exit.
        auto& mod = engineModule();
        std::unique_lock lock(mod.mu);
        mod.exiting = true;
        mod.changed.notify_all();
        mod.changed.wait_for(lock, std::chrono::seconds(5),
                             [&] { return mod.state != EngineModule::State::Starting; });
        if (mod.engine) mod.engine->shutdown();
    });
    RunLoop::main().beginWork();
    std::thread([path] {
        startEngineModule(path);
        RunLoop::main().post([] {
            g_engineArrived = true;
            handOverEngine();
        });
        RunLoop::main().endWork();
    }).detach();
}

// Main thread: the engine when its start has reached this thread, else null.
webengine::Engine* arrivedEngine() {
    if (!g_engineArrived || g_handOverHeld) return nullptr;
    auto& m = engineModule();
    std::lock_guard lock(m.mu);
    return m.engine;
}

// Where the cookie shared with a server's pages comes from (main thread).
std::function<PageCookie()>& sharedCookieSource() {
    static auto* source = new std::function<PageCookie()>;
    return *source;
}

PageCookie currentSharedCookie() {
    auto& source = sharedCookieSource();
    return source ? source() : PageCookie{};
}

// What the engine was last given (main thread); none before the first.
std::optional<PageCookie>& engineSharedCookie() {
    static auto* given = new std::optional<PageCookie>;
    return *given;
}

// "host:port" of an http(s) address, the host in lower case and the port
// spelt out; "" for any other address. A cookie goes by host and port.
std::string originOf(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos) return {};
    const std::string scheme = toLowerAscii(std::string(url.substr(0, sep)));
    if (scheme != "http" && scheme != "https") return {};
    std::string_view rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find_first_of("/?#\\"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string_view host = rest, port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return {};
        host = rest.substr(0, close + 1);
        std::string_view after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') return {};
        if (!after.empty()) port = after.substr(1);
    } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return {};
    const std::string number = port.empty() ? (scheme == "https" ? "443" : "80") : std::to_string(std::stoi(std::string(port)));
    return toLowerAscii(std::string(host)) + ":" + number;
}

// A cookie goes by host, not port: while one is shared, the engine's pages
// do not go to the same host on another port (its web processes stop what
// the pages ask for themselves; these are the loads the views see).
constexpr const char* kOtherPortRefusal = "the signed-in server's host is not reached on another port";
bool otherPortOfSharedHost(const std::string& url) {
    const PageCookie shared = currentSharedCookie();
    if (shared.setCookie.empty()) return false;
    const std::string asked = originOf(url), server = originOf(shared.server);
    if (asked.empty() || server.empty() || asked == server) return false;
    return asked.substr(0, asked.rfind(':')) == server.substr(0, server.rfind(':'));
}

// The engine sends what the application shares now; pages it kept for
// another session are dropped. Before every call into a page: the engine
// runs calls in order, so the page's next request sees it.
void syncEngineCookie() {
    webengine::Engine* engine = arrivedEngine();
    if (!engine) return;
    PageCookie now = currentSharedCookie();
    auto& given = engineSharedCookie();
    if (given && *given == now) return;
    const bool first = !given;
    given = now;
    engine->shareCookie(now.server, now.setCookie);
    if (!first) engine->clearCaches();
}

// Views with an engine page, for redrawing before screenshots (main thread only).
std::set<WebView*>& enginePages() {
    // Never destroyed: views still alive at exit leave it in their destructors.
    static auto* views = new std::set<WebView*>;
    return *views;
}

WebViewNavigationType typeOf(webengine::NavigationKind k) { return static_cast<WebViewNavigationType>(int(k)); }

// Schemes the engine loads itself.
bool engineLoads(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data";
}

// Two taps make a double click when the second comes this soon, this close
// (points), in the field the first one focused.
constexpr double kDoubleClickSeconds = 0.5;
constexpr double kDoubleClickDistance = 10;
// How long a tap waits for the page to have taken it: keys and typing that
// follow go to the field it focused.
constexpr double kTapWaitSeconds = 2;

// Puts the caret of field a where (x, y) lies in its text: right of the text
// is its end, left of it its start. The engine's script focus() selects all
// of a filled field and a script's click() moves no caret, so a click in one
// would otherwise leave its whole text to be typed over. Inputs measure their
// text (as the word selection does); text areas ask a copy of their text laid
// out the same way; editable content asks the engine.
constexpr const char* kPlaceCaretScript = R"JS(function(a,x,y){
var put=function(t,i){if(i>0&&i<t.length){var c=t.charCodeAt(i);if(c>=0xDC00&&c<=0xDFFF)i--;}
 try{a.setSelectionRange(i,i);}catch(e){}};
if(a.matches('input')){var n;try{n=a.selectionStart;}catch(e){n=null;}if(n===null||n===undefined)return;
 var st=getComputedStyle(a),r=a.getBoundingClientRect(),t=a.value,len=t.length;
 var shown=a.type=='password'?'\u2022'.repeat(len):t;
 var c=document.createElement('canvas').getContext('2d');c.font=st.font;
 var w=function(k){return c.measureText(shown.substring(0,k)).width;};
 var pl=parseFloat(st.paddingLeft)||0,pr=parseFloat(st.paddingRight)||0;
 var inner=a.clientWidth-pl-pr,full=w(len),shift=0;
 if(full<inner){if(st.textAlign=='center')shift=(inner-full)/2;else if(st.textAlign=='right'||st.textAlign=='end')shift=inner-full;}
 var px=x-r.left-(parseFloat(st.borderLeftWidth)||0)-pl-shift+a.scrollLeft;
 var lo=0,hi=len;while(lo<hi){var m=(lo+hi+1)>>1;if(w(m)<=px)lo=m;else hi=m-1;}
 if(lo<len&&px-w(lo)>w(lo+1)-px)lo++;
 put(t,lo);return;}
if(a.matches('textarea')){var st=getComputedStyle(a),r=a.getBoundingClientRect(),t=a.value;
 var d=document.createElement('div'),ds=d.style;
 ['fontFamily','fontSize','fontWeight','fontStyle','fontVariant','fontStretch','letterSpacing','wordSpacing',
  'lineHeight','textAlign','textIndent','textTransform','tabSize','direction','paddingTop','paddingRight',
  'paddingBottom','paddingLeft','borderTopWidth','borderRightWidth','borderBottomWidth','borderLeftWidth',
  'borderTopStyle','borderRightStyle','borderBottomStyle','borderLeftStyle','whiteSpace','wordBreak','overflowWrap'
 ].forEach(function(k){ds[k]=st[k];});
 ds.position='fixed';ds.left=r.left+'px';ds.top=r.top+'px';ds.margin='0';ds.boxSizing='border-box';
 ds.width=(a.clientWidth+a.clientLeft*2)+'px';ds.height=r.height+'px';ds.overflow='hidden';
 ds.opacity='0';ds.zIndex='2147483647';ds.pointerEvents='auto';ds.borderColor='transparent';
 if(st.whiteSpace=='normal')ds.whiteSpace='pre-wrap';
 var text=document.createTextNode(t),tail=document.createTextNode('\u200b');d.appendChild(text);d.appendChild(tail);
 (document.body||document.documentElement).appendChild(d);d.scrollTop=a.scrollTop;d.scrollLeft=a.scrollLeft;
 var g=document.caretRangeFromPoint&&document.caretRangeFromPoint(x,y),i=t.length;
 if(g&&g.startContainer===text)i=g.startOffset;else if(g&&g.startContainer===d&&g.startOffset==0)i=0;
 d.remove();put(t,i);return;}
var g=document.caretRangeFromPoint&&document.caretRangeFromPoint(x,y);
if(!g||!a.contains(g.startContainer)){g=document.createRange();g.selectNodeContents(a);
 var b=a.getBoundingClientRect();g.collapse(y<b.top||(y<=b.bottom&&x<b.left));}
var s=getSelection();s.removeAllRanges();s.addRange(g);})JS";

// Selects the word of field a at (x, y) in the page: in a text input or
// text area by measuring its text, in editable content by the engine's word
// boundaries.
constexpr const char* kSelectWordScript = R"JS(function(a,x,y){
var word=function(t,i){var w=/[\p{L}\p{N}_]/u;
 var inWord=function(j){var c=t[j];if(c===undefined)return false;if(w.test(c))return true;
  return (c=='.'||c==',')&&/\d/.test(t[j-1]||'')&&/\d/.test(t[j+1]||'');};
 if(!inWord(i)&&inWord(i-1))i--;if(!inWord(i))return [i,Math.min(i+1,t.length)];
 var s=i,e=i;while(s>0&&inWord(s-1))s--;while(e<t.length&&inWord(e))e++;return [s,e];};
if(a.matches('input')){var st=getComputedStyle(a),r=a.getBoundingClientRect();
 var c=document.createElement('canvas').getContext('2d');c.font=st.font;
 var px=x-r.left-parseFloat(st.borderLeftWidth)-parseFloat(st.paddingLeft)+a.scrollLeft;
 var t=a.value,i=0;while(i<t.length&&c.measureText(t.substring(0,i+1)).width<=px)i++;
 var b=word(t,i);a.setSelectionRange(b[0],b[1]);return;}
var g=document.caretRangeFromPoint&&document.caretRangeFromPoint(x,y);if(!g)return;
var s=getSelection();s.removeAllRanges();s.addRange(g);
s.modify('move','backward','word');s.modify('extend','forward','word');})JS";

// Puts text into field a at its selection as one edit; answers how many
// UTF-16 units went in. The engine's own insertion takes one editing step
// per line (seconds for a few thousand lines): text with line breaks goes
// into inputs and text areas at once, and into editable content as one
// piece of markup.
constexpr const char* kInsertTextScript = R"JS(function(a,t){
var ce=a.isContentEditable,len=function(){return ce?a.textContent.length:a.value.length;};
var before=len(),sel=0,done=false,lines=/[\r\n]/.test(t);
if(ce){var s=getSelection();sel=s.rangeCount?s.toString().length:0;
 if(lines){var d=document.createElement('div');d.textContent=t;
  done=document.execCommand('insertHTML',false,d.innerHTML.replace(/\r\n?|\n/g,'<br>'));}
 if(!done)document.execCommand('insertText',false,t);
 return Math.max(0,len()-before+sel);}
var st=null,en=null;try{st=a.selectionStart;en=a.selectionEnd;}catch(x){}
var plain=st!==null&&st!==undefined;if(plain)sel=en-st;
if(lines&&plain){try{var v=a.matches('textarea')?t:t.replace(/[\r\n]/g,'');
 var max=a.maxLength;if(max>=0)v=v.substring(0,Math.max(0,max-(a.value.length-sel)));
 a.setRangeText(v,st,en,'end');
 a.dispatchEvent(new InputEvent('input',{bubbles:true,inputType:'insertFromPaste',data:v}));done=true;}catch(x){}}
if(!done&&!document.execCommand('insertText',false,t)){
 if(plain)a.value=a.value.substring(0,st)+t+a.value.substring(en);else a.value+=t;
 a.dispatchEvent(new Event('input',{bubbles:true}));}
return Math.max(0,len()-before+sel);})JS";

// An editing key in the focused field of the page: text inputs and areas by
// their own selection, editable content through the engine's selection.
// Answers the field's text and selection (UTF-16 offsets), what Copy and Cut
// took, or an error.
constexpr const char* kPageKeyScript = R"JS(function(k,clip,insert){
var a=document.activeElement;
var isField=function(e){return e&&e.matches&&(e.matches('input,textarea')||e.isContentEditable);};
var state=function(o){o=o||{};o.field=true;var e=document.activeElement;
 if(!isField(e)){o.text='';o.start=0;o.end=0;return JSON.stringify(o);}
 if(e.isContentEditable){o.text=e.textContent;var s=getSelection();var g=s.rangeCount?s.getRangeAt(0):null;
  var off=function(n,i){var r=document.createRange();r.selectNodeContents(e);try{r.setEnd(n,i);}catch(x){return 0;}return r.toString().length;};
  o.start=g?off(g.startContainer,g.startOffset):0;o.end=g?off(g.endContainer,g.endOffset):0;}
 else{o.text=e.value;o.start=e.selectionStart||0;o.end=e.selectionEnd||0;}
 return JSON.stringify(o);};
if(k=='Tab'||k=='BackTab'){
 var all=Array.prototype.filter.call(document.querySelectorAll(
  'input:not([type=hidden]),textarea,select,button,a[href],[tabindex],[contenteditable]'),function(e){
  return !e.disabled&&e.tabIndex>=0&&e.getClientRects().length>0&&getComputedStyle(e).visibility!='hidden';});
 if(!all.length)return JSON.stringify({field:false,error:'the page has nothing to move to'});
 var at=all.indexOf(a),n=all.length;
 var next=all[at<0?(k=='Tab'?0:n-1):(k=='Tab'?(at+1)%n:(at+n-1)%n)];
 next.focus();if(next.select&&next.matches('input,textarea'))next.select();
 return state();}
if(!isField(a))return JSON.stringify({field:false});
if(k=='State')return state();
var ce=a.isContentEditable,shift=k.indexOf('Shift+')==0;if(shift)k=k.substring(6);
if(ce){var s=getSelection(),how=shift?'extend':'move';
 switch(k){
 case 'Backspace':document.execCommand('delete');break;
 case 'Delete':document.execCommand('forwardDelete');break;
 case 'Left':case 'Right':
  if(!shift&&!s.isCollapsed){if(k=='Left')s.collapseToStart();else s.collapseToEnd();}
  else s.modify(how,k=='Left'?'backward':'forward','character');break;
 case 'Up':case 'Down':s.modify(how,k=='Up'?'backward':'forward','line');break;
 case 'Home':case 'End':s.modify(how,k=='Home'?'backward':'forward','lineboundary');break;
 case 'SelectAll':s.selectAllChildren(a);break;
 case 'Copy':case 'Cut':{if(s.isCollapsed)s.selectAllChildren(a);var t=s.toString();
  if(k=='Cut')document.execCommand('delete');return state({copied:t});}
 case 'Paste':insert(a,clip);break;
 case 'Return':document.execCommand('insertParagraph');break;
 default:return JSON.stringify({field:true,error:'unknown key "'+k+'"'});}
 return state();}
var t=a.value,area=a.matches('textarea');
var st,en,dir;try{st=a.selectionStart;en=a.selectionEnd;dir=a.selectionDirection;}catch(x){st=null;}
var plain=st!==null&&st!==undefined;
if(!plain){st=en=t.length;dir='none';}
var anchor=dir=='backward'?en:st,focus=dir=='backward'?st:en;
var prev=function(i){if(i<=0)return 0;var c=t.charCodeAt(i-1);return i-(c>=0xDC00&&c<=0xDFFF&&i>1?2:1);};
var next=function(i){if(i>=t.length)return t.length;var c=t.charCodeAt(i);return i+(c>=0xD800&&c<=0xDBFF&&i+1<t.length?2:1);};
var lineStart=function(i){return area?t.lastIndexOf('\n',i-1)+1:0;};
var lineEnd=function(i){if(!area)return t.length;var j=t.indexOf('\n',i);return j<0?t.length:j;};
var put=function(f){if(!plain)return;if(shift)a.setSelectionRange(Math.min(anchor,f),Math.max(anchor,f),f<anchor?'backward':'forward');
 else a.setSelectionRange(f,f);};
var isPassword=a.matches('input[type=password]');
switch(k){
case 'Backspace':document.execCommand('delete');break;
case 'Delete':document.execCommand('forwardDelete');break;
case 'Left':put(shift?prev(focus):(st!=en?st:prev(st)));break;
case 'Right':put(shift?next(focus):(st!=en?en:next(en)));break;
case 'Home':put(lineStart(shift?focus:st));break;
case 'End':put(lineEnd(shift?focus:en));break;
case 'Up':case 'Down':
 if(area){var s=getSelection();s.modify(shift?'extend':'move',k=='Up'?'backward':'forward','line');}
 else put(k=='Up'?0:t.length);break;
case 'SelectAll':a.select();break;
case 'Copy':case 'Cut':{if(isPassword)return JSON.stringify({field:true,error:'a password is not copied'});
 if(st==en)a.select();var c=t.substring(a.selectionStart,a.selectionEnd);
 if(k=='Cut')document.execCommand('delete');return state({copied:c});}
case 'Paste':insert(a,clip);break;
case 'Return':
 if(area){document.execCommand('insertLineBreak');break;}
 var ev=new KeyboardEvent('keydown',{key:'Enter',code:'Enter',bubbles:true,cancelable:true});
 if(a.dispatchEvent(ev)&&a.form){if(a.form.requestSubmit)a.form.requestSubmit();else a.form.submit();}
 break;
default:return JSON.stringify({field:true,error:'unknown key "'+k+'"'});}
return state();})JS";

// Text as a script string literal (JSON's rules are a subset of the script's).
std::string scriptString(const std::string& text) { return Value(text).toJson(); }

// The scheme in lower case, "" when the address has none.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return {};
    }
    return toLowerAscii(s);
}

// The spinner of a page that waited for the engine goes.
void dropStartSpinner(std::shared_ptr<ActivityIndicatorView>& spinner) {
    if (!spinner) return;
    spinner->stopAnimating();
    spinner->removeFromSuperview();
    spinner.reset();
}

}  // namespace

// ---- URLCache ----

void URLCache::storePage(const std::string& url, const std::string& body) {
    std::lock_guard lock(mu_);
    pages_[url] = body;
}

std::optional<std::string> URLCache::cachedPage(const std::string& url) const {
    std::lock_guard lock(mu_);
    auto it = pages_.find(url);
    if (it == pages_.end()) return std::nullopt;
    return it->second;
}

void URLCache::removeCachedResponse(const std::string& url) {
    std::lock_guard lock(mu_);
    pages_.erase(url);
}

void URLCache::removeAllCachedResponses() {
    {
        std::lock_guard lock(mu_);
        pages_.clear();
        ++clears_;
    }
    // The engine keeps its own cache: emptied too, when it runs.
    auto& m = engineModule();
    std::lock_guard lock(m.mu);
    if (m.engine) m.engine->clearCaches();
}

size_t URLCache::count() const {
    std::lock_guard lock(mu_);
    return pages_.size();
}

int URLCache::clearCount() const {
    std::lock_guard lock(mu_);
    return clears_;
}

// ---- WebView ----

WebView::WebView() = default;

WebView::WebView(Rect frame) : View(frame) {}

WebView::~WebView() {
    enginePages().erase(this);
    if (engine_ && engine_->page) engine_->page->close();
}

void WebView::setUsesBrowserEngine(bool on) { g_useEngine = on; }
bool WebView::usesBrowserEngine() { return g_useEngine; }

std::string WebView::engineError() {
    auto& m = engineModule();
    std::lock_guard lock(m.mu);
    return m.error;
}

bool webEngineStartBegun() { return g_engineBegun; }

bool WebView::engineStarted() {
    auto& m = engineModule();
    std::lock_guard lock(m.mu);
    return m.engine != nullptr;
}

void WebView::holdEngineHandOver(bool held) {
    g_handOverHeld = held;
    handOverEngine();
}

void setPageCookieSource(std::function<PageCookie()> source) {
    sharedCookieSource() = std::move(source);
    pageCookieChanged();
}

void pageCookieChanged() { syncEngineCookie(); }

std::string pageCookieFor(const std::string& url) {
    const PageCookie cookie = currentSharedCookie();
    const std::string origin = originOf(cookie.server);
    if (cookie.setCookie.empty() || origin.empty() || originOf(url) != origin) return {};
    // "name=value" of "name=value; Path=/; HttpOnly".
    std::string_view pair = cookie.setCookie;
    pair = pair.substr(0, pair.find(';'));
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (pair.find('=') == std::string_view::npos || pair.find_first_of("\r\n") != std::string_view::npos) return {};
    return std::string(pair);
}

URLCache& WebView::sharedURLCache() {
    static URLCache cache;
    return cache;
}

std::shared_ptr<ScrollView> WebView::scrollView() {
    if (!scrollView_) {
        Rect r{0, 0, bounds().width(), bounds().height()};
        scrollView_ = g_useEngine ? std::make_shared<WebScrollView>(r, this) : std::make_shared<ScrollView>(r);
        insertSubview(scrollView_, 0);
    }
    return scrollView_;
}

void WebView::layoutSubviews() {
    Rect r{0, 0, bounds().width(), bounds().height()};
    if (scrollView_) scrollView_->setFrame(r);
    if (pageImage_) pageImage_->setFrame(r);
    if (startSpinner_) startSpinner_->setCenter({r.width() / 2, r.height() / 2});
    if (engine_ && engine_->page) engine_->page->resize(int(r.width()), int(r.height()));
}

std::weak_ptr<WebView> WebView::weakSelf() {
    auto owner = weak_from_this().lock();
    return std::static_pointer_cast<WebView>(owner);
}

void WebView::loadRequest(const std::string& url) { begin(url, WebViewNavigationType::Other, std::nullopt); }

bool WebView::navigate(const std::string& url, WebViewNavigationType type, std::vector<std::string> fromDocuments) {
    if (fromDocuments.empty()) fromDocuments.push_back(currentURL_);
    return begin(url, type, std::nullopt, std::move(fromDocuments));
}

bool WebView::ask(WebNavigation& nav) {
    auto d = delegate();
    if (!d) return true;
    // A delegate may start another navigation while it decides.
    std::vector<std::string> outer = std::exchange(sources_, nav.sources);
    const bool allowed = d->webViewShouldStartLoadWithRequest(*this, nav.url, nav.type);
    sources_ = std::move(outer);
    return allowed;
}

void WebView::reload() {
    if (currentURL_.empty()) return;
    std::optional<int> target;
    if (historyIndex_ >= 0) target = historyIndex_;
    begin(currentURL_, WebViewNavigationType::Reload, target);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    begin(history_[size_t(historyIndex_ - 1)], WebViewNavigationType::BackForward, historyIndex_ - 1);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    begin(history_[size_t(historyIndex_ + 1)], WebViewNavigationType::BackForward, historyIndex_ + 1);
}

void WebView::stopLoading() {
    // Answers still on their way are dropped by the generation check.
    ++generation_;
    loading_ = false;
    dropStartSpinner(startSpinner_);
    if (engine_ || waitingForEngine_) callPage([](webengine::Page& page) { page.stop(); });
}

void WebView::clearLogs() {
    scripts_.clear();
    navigations_.clear();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    if (!engine_ || pageGone_) return {};
    bool finished = false;
    std::string result = evaluateNow(script, 5, &finished);
    if (finished) requestDrawing();
    return result;
}

void WebView::evaluateJavaScript(const std::string& script,
                                 std::function<void(const std::string&, const std::string&)> done) {
    scripts_.push_back(script);
    auto weak = weakSelf();
    if (!engine_ && !waitingForEngine_) {
        RunLoop::main().post([done] {
            if (done) done({}, "no page engine");
        });
        return;
    }
    if (pageGone_) {
        RunLoop::main().post([done] {
            if (done) done({}, kPageGoneError);
        });
        return;
    }
    callPage([weak, script, done](webengine::Page& page) {
        page.evaluate(script, [weak, done](std::string result, std::string error) {
            RunLoop::main().post([weak, done, result = std::move(result), error = std::move(error)] {
                if (auto self = weak.lock()) self->requestDrawing();
                if (done) done(result, error);
            });
        });
    });
}

bool WebView::begin(const std::string& url, WebViewNavigationType type, std::optional<int> historyTarget,
                    std::vector<std::string> sources) {
    // The delegate may drop this view while it decides.
    auto keep = weak_from_this().lock();
    WebNavigation nav;
    nav.url = url;
    nav.type = type;
    nav.sources = std::move(sources);
    nav.allowed = ask(nav);
    const size_t index = navigations_.size();
    navigations_.push_back(nav);
    if (!nav.allowed) return false;

    const std::string scheme = schemeOf(url);
    if (g_useEngine && scheme == "file") {
        // Local files are never shown in a web view.
        std::fprintf(stderr, "guideapp: a web view refused a local file address\n");
        return true;
    }
    if (g_useEngine && engineLoads(scheme)) {
        if (otherPortOfSharedHost(url)) {
            const uint64_t gen = ++generation_;
            loading_ = true;
            auto weak = weakSelf();
            RunLoop::main().post([weak, gen] {
                if (auto self = weak.lock()) self->fail(gen, kOtherPortRefusal);
            });
            return true;
        }
        navigations_[index].fetched = scheme == "http" || scheme == "https";
        engineLoad(url, type, historyTarget);
        return true;
    }
    if (scheme == "http" || scheme == "https") {
        navigations_[index].fetched = true;
        fetch(url, historyTarget);
    } else if (scheme == "about") {
        uint64_t gen = ++generation_;
        loading_ = true;
        postStart(gen);
        auto weak = weakSelf();
        RunLoop::main().post([weak, gen, url, historyTarget] {
            auto self = weak.lock();
            if (!self || self->generation_ != gen) return;
            self->commit(url, {}, historyTarget);
            self->finish(gen);
        });
    } else if (!scheme.empty() && Application::shared().canOpenURL(url)) {
        // The system takes it (a call, a message); the page stays as it is.
        navigations_[index].handedToSystem = true;
        Application::shared().openURL(url);
    } else {
        uint64_t gen = ++generation_;
        loading_ = true;
        auto weak = weakSelf();
        RunLoop::main().post([weak, gen] {
            if (auto self = weak.lock()) self->fail(gen, "unsupported URL");
        });
    }
    return true;
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    const std::string url = baseURL.empty() ? std::string("about:blank") : baseURL;
    WebNavigation nav;
    nav.url = url;
    nav.type = WebViewNavigationType::Other;
    if (auto d = delegate()) nav.allowed = d->webViewShouldStartLoadWithRequest(*this, url, nav.type);
    navigations_.push_back(nav);
    if (!nav.allowed) return;
    if (g_useEngine) {
        if (schemeOf(url) == "file") return;
        page_ = html;
        if (callPage([this, html, baseURL](webengine::Page& page) {
                engineHistoryTarget_.reset();
                page.loadHTML(html, baseURL);
            }) &&
            waitingForEngine_)
            loading_ = true;
        return;
    }
    uint64_t gen = ++generation_;
    loading_ = true;
    postStart(gen);
    auto weak = weakSelf();
    RunLoop::main().post([weak, gen, url, html] {
        auto self = weak.lock();
        if (!self || self->generation_ != gen) return;
        self->commit(url, html, std::nullopt);
        self->finish(gen);
    });
}

void WebView::fetch(const std::string& url, std::optional<int> historyTarget) {
    uint64_t gen = ++generation_;
    loading_ = true;
    postStart(gen);
    auto weak = weakSelf();
    if (cachePolicy == WebCachePolicy::ReturnCacheDataElseLoad) {
        if (auto cached = sharedURLCache().cachedPage(url)) {
            RunLoop::main().post([weak, gen, url, body = *cached, historyTarget]() mutable {
                auto self = weak.lock();
                if (!self || self->generation_ != gen) return;
                self->commit(url, std::move(body), historyTarget);
                self->finish(gen);
            });
            return;
        }
    }
    HttpRequest req;
    req.method = "GET";
    req.url = url;
    req.timeoutSeconds = timeoutSeconds;
    // libcurl drops it on a redirect to another host or port.
    if (std::string cookie = pageCookieFor(url); !cookie.empty()) req.headers.emplace_back("Cookie", std::move(cookie));
    HttpClient::send(std::move(req), [weak, gen, url, historyTarget](HttpResponse resp) {
        auto self = weak.lock();
        if (!self || self->generation_ != gen) return;
        self->lastStatus_ = resp.status;
        if (resp.transportError) {
            self->fail(gen, resp.error.empty() ? std::string("the connection failed") : resp.error);
            return;
        }
        if (!resp.ok()) {
            self->fail(gen, "HTTP status " + std::to_string(resp.status));
            return;
        }
        // A redirected page is shown under the address it came from, and is
        // not cached under the one asked for.
        const std::string loaded = resp.effectiveUrl.empty() ? url : resp.effectiveUrl;
        if (loaded == url) sharedURLCache().storePage(url, resp.body);
        self->commit(loaded, std::move(resp.body), historyTarget);
        self->finish(gen);
    });
}

void WebView::postStart(uint64_t generation) {
    auto weak = weakSelf();
    RunLoop::main().post([weak, generation] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
    });
}

void WebView::commit(const std::string& url, std::string body, std::optional<int> historyTarget) {
    page_ = std::move(body);
    currentURL_ = url;
    lastError_.clear();
    if (historyTarget && *historyTarget >= 0 && size_t(*historyTarget) < history_.size()) {
        historyIndex_ = *historyTarget;
        return;
    }
    // A new page drops whatever lay ahead of the current one.
    if (historyIndex_ >= 0) history_.resize(size_t(historyIndex_) + 1);
    history_.push_back(url);
    historyIndex_ = int(history_.size()) - 1;
}

void WebView::finish(uint64_t generation) {
    if (generation != generation_) return;
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::fail(uint64_t generation, std::string error) {
    if (generation != generation_) return;
    loading_ = false;
    lastError_ = error;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, lastError_);
}

// ---- the engine ----

namespace {

// The engine's snapshot as a picture, nothing copied: its premultiplied rows
// are what drawing wants (Cairo's ARGB32), kept as the picture's surface.
ImagePtr toImage(webengine::Snapshot snap) {
    if (snap.width <= 0 || snap.height <= 0 || !snap.rows ||
        snap.stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, snap.width))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(snap.rows), CAIRO_FORMAT_ARGB32,
                                                                   snap.width, snap.height, snap.stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto image = Image::overPremultipliedRows(snap.width, snap.height, snap.stride, snap.rows, snap.owner,
                                              snap.scale > 0 ? snap.scale : 1);
    image->setDrawCache(std::shared_ptr<void>(surface,
                                              [owner = snap.owner](void* p) {
                                                  cairo_surface_destroy(static_cast<cairo_surface_t*>(p));
                                              }),
                        size_t(snap.stride) * size_t(snap.height));
    return image;
}

}  // namespace

bool WebView::ensureEnginePage() {
    if (engine_) return true;
    beginEngineStart();
    auto weak = weakSelf();
    if (!g_engineArrived || g_handOverHeld) {
        if (!waitingForEngine_) {
            waitingForEngine_ = true;
            waitingForEngine().push_back([weak] {
                if (auto self = weak.lock()) self->engineArrived();
            });
            // A spinner where the page will be, until the engine is there,
            // unless the screen has laid its own loading overlay over it.
            RunLoop::main().post([weak] {
                auto self = weak.lock();
                if (!self || !self->waitingForEngine_ || self->startSpinner_ || self->coveredInFront()) return;
                self->startSpinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
                self->startSpinner_->setUserInteractionEnabled(false);
                self->startSpinner_->setCenter({self->bounds().width() / 2, self->bounds().height() / 2});
                self->addSubview(self->startSpinner_);
                self->startSpinner_->startAnimating();
            });
        }
        return false;
    }
    auto* engine = arrivedEngine();
    if (!engine) {
        uint64_t gen = ++generation_;
        loading_ = true;
        RunLoop::main().post([weak, gen, error = engineError()] {
            if (auto self = weak.lock()) self->fail(gen, error);
        });
        return false;
    }
    webengine::PageEvents ev;
    auto post = [weak](std::function<void(WebView&)> fn) {
        RunLoop::main().post([weak, fn = std::move(fn)] {
            if (auto self = weak.lock()) fn(*self);
        });
    };
    ev.decide = [post](uint64_t id, std::string url, webengine::NavigationKind kind, bool,
                       std::vector<std::string> documents) {
        post([id, url, kind, documents = std::move(documents)](WebView& v) mutable {
            v.engineDecide(id, url, typeOf(kind), std::move(documents));
        });
    };
    ev.started = [post] {
        post([](WebView& v) {
            v.loading_ = true;
            if (auto d = v.delegate()) d->webViewDidStartLoad(v);
        });
    };
    ev.committed = [post](std::string url) { post([url](WebView& v) { v.engineCommitted(url); }); };
    ev.finished = [post] { post([](WebView& v) { v.engineFinished(); }); };
    ev.failed = [post](std::string error) { post([error](WebView& v) { v.engineFailed(error); }); };
    ev.gone = [post] { post([](WebView& v) { v.pageGone_ = true; }); };
    ev.beginWork = [] { RunLoop::main().beginWork(); };
    ev.endWork = [] { RunLoop::main().endWork(); };
    engine_ = std::make_shared<WebEngineLink>();
    Size size = bounds().size;
    engine_->page = engine->createPage(std::move(ev), int(size.width), int(size.height), Screen::scale());
    enginePages().insert(this);
    scrollView();
    return true;
}

bool WebView::coveredInFront() const {
    auto w = window();
    if (!w) return false;
    ViewPtr hit = w->hitTest(convertPoint({bounds().width() / 2, bounds().height() / 2}, w.get()));
    return hit && hit.get() != this && !hit->isDescendantOf(this);
}

bool WebView::callPage(std::function<void(webengine::Page&)> call) {
    if (ensureEnginePage()) {
        syncEngineCookie();
        call(*engine_->page);
        return true;
    }
    if (!waitingForEngine_) return false;
    pageCalls_.push_back(std::move(call));
    return true;
}

void WebView::engineArrived() {
    auto keep = weak_from_this().lock();
    waitingForEngine_ = false;
    auto calls = std::exchange(pageCalls_, {});
    // The spinner stays until the page that waited is drawn (or fails): the
    // engine's arrival alone leaves nothing to see yet.
    if (!ensureEnginePage() || !loading_) dropStartSpinner(startSpinner_);
    if (!engine_) return;
    syncEngineCookie();
    for (auto& call : calls) call(*engine_->page);
}

void WebView::engineLoad(const std::string& url, WebViewNavigationType type, std::optional<int> historyTarget) {
    page_.clear();
    auto call = [this, url, type, historyTarget](webengine::Page& page) {
        engineHistoryTarget_ = historyTarget;
        if (type == WebViewNavigationType::BackForward && historyTarget && *historyTarget == historyIndex_ - 1)
            page.goBack();
        else if (type == WebViewNavigationType::BackForward && historyTarget && *historyTarget == historyIndex_ + 1)
            page.goForward();
        else if (type == WebViewNavigationType::Reload && historyTarget)
            page.reload();
        else
            page.loadURL(url, true, timeoutSeconds);
    };
    // Loading from now on, though the engine may still be starting.
    if (callPage(call) && waitingForEngine_) loading_ = true;
}

void WebView::engineDecide(uint64_t id, const std::string& url, WebViewNavigationType type,
                           std::vector<std::string> documents) {
    // The delegate may drop this view while it decides.
    auto keep = weak_from_this().lock();
    WebNavigation nav;
    nav.url = url;
    nav.type = type;
    nav.sources = std::move(documents);
    nav.allowed = ask(nav);
    const std::string scheme = schemeOf(url);
    if (nav.allowed) {
        if (scheme == "http" || scheme == "https")
            nav.fetched = true;
        else if (!engineLoads(scheme) && scheme != "file" && Application::shared().canOpenURL(url))
            nav.handedToSystem = true;
    }
    const bool refused = nav.allowed && otherPortOfSharedHost(url);
    if (refused) nav.fetched = false;
    navigations_.push_back(nav);
    if (!engine_) return;
    if (nav.allowed) syncEngineCookie();
    engine_->page->answer(id, nav.allowed && !refused);
    if (refused) fail(generation_, kOtherPortRefusal);
}

void WebView::engineCommitted(const std::string& url) {
    pageGone_ = false;
    std::string text = page_;
    commit(url, std::move(text), engineHistoryTarget_);
    engineHistoryTarget_.reset();
    // A new page starts at its top.
    if (scrollView_) {
        syncingScroll_ = true;
        scrollView_->setContentOffset({0, 0});
        syncingScroll_ = false;
    }
}

void WebView::engineFinished() {
    auto keep = weak_from_this().lock();
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
    readContentSize();
    requestDrawing([weak = weakSelf()] {
        if (auto self = weak.lock()) dropStartSpinner(self->startSpinner_);
    });
}

void WebView::engineFailed(const std::string& error) {
    auto keep = weak_from_this().lock();
    loading_ = false;
    lastError_ = error;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, lastError_);
    requestDrawing([weak = weakSelf()] {
        if (auto self = weak.lock()) dropStartSpinner(self->startSpinner_);
    });
}


void WebView::requestDrawing(std::function<void()> then) {
    if (!engine_) {
        if (then) RunLoop::main().post(std::move(then));
        return;
    }
    if (then) drawWaiters_.push_back(std::move(then));
    // One snapshot at a time: asks while one is on its way (a load's end and
    // the scripts right after it) are answered by one more, taken after it.
    if (snapshotInFlight_) {
        snapshotWanted_ = true;
        return;
    }
    takeSnapshot();
}

void WebView::takeSnapshot() {
    snapshotInFlight_ = true;
    snapshotWanted_ = false;
    ++drawings_;
    // Its size read again with each frame: a page that grows after its load
    // (a row its script adds) scrolls to its new end.
    readContentSize();
    auto waiters = std::make_shared<std::vector<std::function<void()>>>(std::exchange(drawWaiters_, {}));
    auto weak = weakSelf();
    engine_->page->snapshot([weak, waiters](webengine::Snapshot snap, std::string error) {
        ImagePtr image = error.empty() ? toImage(std::move(snap)) : nullptr;
        RunLoop::main().post([weak, image, waiters] {
            if (auto self = weak.lock()) {
                self->snapshotInFlight_ = false;
                self->showDrawing(image);
                if (self->snapshotWanted_ && self->engine_) self->takeSnapshot();
            }
            for (auto& w : *waiters) w();
        });
    });
}

void WebView::showDrawing(const ImagePtr& image) {
    if (!image) return;
    if (!pageImage_) {
        pageImage_ = std::make_shared<ImageView>(Rect{0, 0, bounds().width(), bounds().height()});
        pageImage_->setUserInteractionEnabled(false);
        pageImage_->setContentMode(ContentMode::ScaleToFill);
        insertSubview(pageImage_, scrollView_ ? 1 : 0);
    }
    pageImage_->setImage(image);
    // A new frame of the page: drawn again.
    pageImage_->setNeedsDisplay();
    setNeedsDisplay();
}

std::string WebView::evaluateNow(const std::string& script, double timeout, bool* finished) {
    if (finished) *finished = false;
    if (!engine_) return {};
    // Waited for here, off the run loop: the engine's thread never waits on it.
    struct Wait {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        std::string result;
    };
    auto wait = std::make_shared<Wait>();
    engine_->page->evaluate(script, [wait](std::string result, std::string) {
        std::lock_guard lock(wait->mu);
        wait->result = std::move(result);
        wait->done = true;
        wait->cv.notify_all();
    });
    std::unique_lock lock(wait->mu);
    wait->cv.wait_for(lock, std::chrono::milliseconds(int(timeout * 1000)), [&] { return wait->done; });
    if (finished) *finished = wait->done;
    return wait->done ? wait->result : std::string();
}

bool WebView::redraw(double timeout) {
    if (!engine_) return true;
    auto done = std::make_shared<bool>(false);
    requestDrawing([done] { *done = true; });
    return RunLoop::main().runUntil([done] { return *done; }, timeout);
}

void WebView::redrawAll(double timeout) {
    auto pending = std::make_shared<int>(0);
    std::vector<std::shared_ptr<WebView>> views;
    for (WebView* v : enginePages()) {
        if (!v->window()) continue;
        if (auto self = v->weakSelf().lock()) views.push_back(self);
    }
    for (auto& v : views) {
        ++*pending;
        v->requestDrawing([pending] { --*pending; });
    }
    if (*pending > 0) RunLoop::main().runUntil([pending] { return *pending <= 0; }, timeout);
}

void WebView::readContentSize() {
    if (!engine_) return;
    auto weak = weakSelf();
    engine_->page->evaluate(
        "JSON.stringify([document.documentElement.scrollWidth, document.documentElement.scrollHeight])",
        [weak](std::string result, std::string) {
            RunLoop::main().post([weak, result] {
                auto self = weak.lock();
                if (!self) return;
                Value v = Value::parse(result).value_or(Value());
                double w = v[0].doubleValue(), h = v[1].doubleValue();
                if (w > 0 && h > 0) self->scrollView()->setContentSize({w, h});
            });
        });
}

void WebView::pageScrolled() {
    if (syncingScroll_ || !engine_ || !scrollView_) return;
    // The content moved under the finger: the next tap pairs with none.
    lastTapTime_ = -1;
    Point o = scrollView_->contentOffset();
    auto weak = weakSelf();
    engine_->page->evaluate("window.scrollTo(" + std::to_string(o.x) + "," + std::to_string(o.y) + ");",
                            [weak](std::string, std::string) {
                                RunLoop::main().post([weak] {
                                    if (auto self = weak.lock()) self->requestDrawing();
                                });
                            });
}

ViewPtr WebView::hitTest(Point p) {
    ViewPtr hit = View::hitTest(p);
    if (!engine_ || !hit) return hit;
    // The page takes the touches that land on it, not its drawing or scroller.
    bool page = hit.get() == this || hit == pageImage_ || hit == scrollView_ ||
                (scrollView_ && hit->isDescendantOf(scrollView_.get()));
    return page ? shared_from_this() : hit;
}

void WebView::touchesBegan(Point p) {
    if (!engine_) return View::touchesBegan(p);
    touchStart_ = p;
    touchOffset_ = scrollView()->contentOffset();
    touchMoved_ = false;
}

void WebView::touchesMoved(Point p) {
    if (!engine_) return View::touchesMoved(p);
    double dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
    if (!touchMoved_ && dx * dx + dy * dy < 64) return;
    touchMoved_ = true;
    auto sv = scrollView();
    Point lo = sv->minContentOffset(), hi = sv->maxContentOffset();
    Point o{std::clamp(touchOffset_.x - dx, lo.x, std::max(lo.x, hi.x)),
            std::clamp(touchOffset_.y - dy, lo.y, std::max(lo.y, hi.y))};
    sv->setContentOffset(o);
}

void WebView::touchesEnded(Point p) {
    if (!engine_) return View::touchesEnded(p);
    if (!touchMoved_) tapPage(p);
    touchMoved_ = false;
}

void WebView::touchesCancelled(Point p) {
    if (!engine_) return View::touchesCancelled(p);
    touchMoved_ = false;
}

void WebView::tapPage(Point p) {
    // A second tap soon after the first, close to it and in the field the
    // first one focused is a double click: it clicks again and selects the
    // word under it. Anything else is a click of its own.
    const double now = RunLoop::main().now();
    const double dx = p.x - lastTap_.x, dy = p.y - lastTap_.y;
    const bool twice = lastTapInField_ && lastTapTime_ >= 0 && now >= lastTapTime_ &&
                       now - lastTapTime_ <= kDoubleClickSeconds &&
                       dx * dx + dy * dy <= kDoubleClickDistance * kDoubleClickDistance;
    lastTap_ = p;
    lastTapTime_ = twice ? -1 : now;
    lastTapInField_ = false;
    const uint64_t tap = ++taps_;
    // A click where the finger lands; a field it lands on takes the focus
    // (and this view the keyboard) with its caret at that point.
    std::string script =
        "(function(x,y,twice){var e=document.elementFromPoint(x,y);if(!e)return '';"
        "var f=e.closest('input,textarea,select,[contenteditable]');var was=document.activeElement;"
        "if(f&&f!==was)f.focus();"
        "e.click();var a=document.activeElement;"
        "var field=a&&a.matches&&(a.matches('input,textarea')||a.isContentEditable);"
        "if(field&&(a===f||a.contains(e))){if(twice&&a===was)(" +
        std::string(kSelectWordScript) + ")(a,x,y);else(" + kPlaceCaretScript + ")(a,x,y);}"
        "return field?'field':'';})(" +
        std::to_string(p.x) + "," + std::to_string(p.y) + (twice ? ",true)" : ",false)");
    // Waited for, a little: what is typed next goes to the field this tap
    // focused, whenever the page answers.
    struct Answer {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        bool taken = false;  // main thread only
        std::string result;
    };
    auto answer = std::make_shared<Answer>();
    auto weak = weakSelf();
    auto take = [weak, answer, tap] {
        if (answer->taken) return;
        answer->taken = true;
        if (auto self = weak.lock()) self->tapAnswered(tap, answer->result);
    };
    engine_->page->evaluate(script, [answer, take](std::string result, std::string) {
        {
            std::lock_guard lock(answer->mu);
            answer->result = std::move(result);
            answer->done = true;
        }
        answer->cv.notify_all();
        RunLoop::main().post(take);
    });
    std::unique_lock lock(answer->mu);
    if (answer->cv.wait_for(lock, std::chrono::milliseconds(int(kTapWaitSeconds * 1000)), [&] { return answer->done; })) {
        lock.unlock();
        take();
    }
}

void WebView::tapAnswered(uint64_t tap, const std::string& result) {
    const bool field = result == "field";
    if (tap == taps_) lastTapInField_ = field;
    if (field) becomeFirstResponder();
    requestDrawing();
    // Again once the page painted the caret or a selected word.
    if (field && engine_) {
        auto weak = weakSelf();
        engine_->page->settle([weak] {
            RunLoop::main().post([weak] {
                if (auto again = weak.lock()) again->requestDrawing();
            });
        });
    }
}

std::vector<Rect> WebView::rectsOfText(const std::string& text, bool visibleOnly) {
    std::vector<Rect> out;
    if (!engine_ || text.empty()) return out;
    std::string script =
        "(function(t,all){var out=[];function add(r){if(r.width<=0||r.height<=0)return;"
        "if(!all&&(r.bottom<=0||r.right<=0||r.top>=innerHeight||r.left>=innerWidth))return;"
        "out.push([r.left,r.top,r.width,r.height]);}"
        "function shown(el){for(;el;el=el.parentElement){var s=getComputedStyle(el);"
        "if(s.display=='none'||s.visibility=='hidden'||s.opacity=='0')return false;}return true;}"
        "var w=document.createTreeWalker(document.body||document.documentElement,NodeFilter.SHOW_TEXT);var n;"
        "while((n=w.nextNode())){var i=n.nodeValue.indexOf(t);if(i<0||!shown(n.parentElement))continue;"
        "var g=document.createRange();g.setStart(n,i);g.setEnd(n,i+t.length);add(g.getBoundingClientRect());}"
        "document.querySelectorAll('input,textarea').forEach(function(e){"
        "if(((e.type=='button'||e.type=='submit')&&e.value.indexOf(t)>=0)||(e.placeholder||'').indexOf(t)>=0)"
        "if(shown(e))add(e.getBoundingClientRect());});"
        "return JSON.stringify(out);})(" +
        scriptString(text) + (visibleOnly ? ",false)" : ",true)");
    Value v = Value::parse(evaluateNow(script, 5)).value_or(Value());
    for (size_t i = 0; i < v.count(); ++i) {
        const Value& r = v[i];
        out.push_back(Rect{r[0].doubleValue(), r[1].doubleValue(), r[2].doubleValue(), r[3].doubleValue()});
    }
    return out;
}

WebView::PageKeyResult WebView::pressKeyInPage(const std::string& name) {
    PageKeyResult r;
    if (!engine_) {
        r.error = "the page runs in no engine";
        return r;
    }
    std::string clip;
    if (name == "Paste") {
        auto text = Pasteboard::general().string();
        if (!text || text->empty()) {
            r.error = "the clipboard holds no text";
            return r;
        }
        if (auto why = pageEditRefusal(*text, "the clipboard's text"); !why.empty()) {
            r.error = why;
            return r;
        }
        clip = *text;
    }
    std::string script = std::string("(") + kPageKeyScript + ")(" + scriptString(name) + "," + scriptString(clip) +
                         ",(" + kInsertTextScript + "))";
    Value v = Value::parse(evaluateNow(script, 5)).value_or(Value());
    // Drawn once the page painted the new caret or selection.
    auto weak = weakSelf();
    engine_->page->settle([weak] {
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->requestDrawing();
        });
    });
    if (!v["field"].boolValue()) {
        r.noField = !v["error"].isString();
        r.error = v["error"].isString() ? v["error"].stringValue() : name + ": no field of the page has the keyboard";
        return r;
    }
    if (v["error"].isString()) {
        r.error = v["error"].stringValue();
        return r;
    }
    r.handled = true;
    r.fieldText = v["text"].stringValue();
    r.selectionStart = size_t(std::max<long long>(0, v["start"].intValue()));
    r.selectionEnd = size_t(std::max<long long>(0, v["end"].intValue()));
    if ((name == "Copy" || name == "Cut") && v["copied"].isString()) Pasteboard::general().setString(v["copied"].stringValue());
    return r;
}

WebView::PageKeyResult WebView::pageFieldState() { return pressKeyInPage("State"); }

std::string WebView::pageEditRefusal(const std::string& text, const std::string& what) {
    const size_t length = utf16Length(text);
    size_t lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    if (length <= kPageEditMaxLength && lines <= kPageEditMaxLines) return {};
    return what + " is too long for a page's field (" + std::to_string(length) + " characters in " +
           std::to_string(lines) + " lines; at most " + std::to_string(kPageEditMaxLength) + " characters and " +
           std::to_string(kPageEditMaxLines) + " lines go in at once): nothing went in";
}

WebView::PageTypeResult WebView::typeIntoPage(const std::string& text) {
    PageTypeResult r;
    if (!engine_) {
        r.error = "the page runs in no engine";
        return r;
    }
    if (r.error = pageEditRefusal(text, "the text"); !r.error.empty()) return r;
    std::string script =
        "(function(t,insert){var a=document.activeElement;"
        "if(!a||!a.matches||!(a.matches('input,textarea')||a.isContentEditable))return JSON.stringify({field:false});"
        "var n=insert(a,t);"
        "return JSON.stringify({field:true,accepted:n,secure:a.matches('input[type=password]'),"
        "text:a.isContentEditable?a.textContent:a.value});})(" +
        scriptString(text) + ",(" + kInsertTextScript + "))";
    bool finished = false;
    Value v = Value::parse(evaluateNow(script, 5, &finished)).value_or(Value());
    requestDrawing();
    if (!finished) {
        r.error = "the page did not answer within 5 s (its scripts keep it busy); the text goes in once it is free";
        return r;
    }
    if (!v["field"].boolValue()) {
        r.error = v.isObject() ? "no field of the page has the keyboard: nothing went in"
                               : "the page's field did not take the text";
        return r;
    }
    r.ok = true;
    r.accepted = size_t(std::max<long long>(0, v["accepted"].intValue()));
    r.secure = v["secure"].boolValue();
    r.fieldText = v["text"].stringValue();
    return r;
}

}  // namespace plat

#if defined(__SANITIZE_ADDRESS__)
#define GUIDEAPP_HAS_LEAK_SCAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUIDEAPP_HAS_LEAK_SCAN 1
#endif
#endif

#ifdef GUIDEAPP_HAS_LEAK_SCAN
// LeakSanitizer asks this at exit whether to scan. Its scan stops every thread
// to read its stack, and among the engine's threads its tracer crashes (no
// finding of ours): a process that began the engine's start skips the scan,
// every other one keeps it. Here, beside the start, so no list of the tests or
// benchmarks that start the engine is kept anywhere else.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() {
    return plat::g_engineBegun.load() ? 1 : 0;
}
#endif
