#pragma once
// The sample server's pages: phone-sized HTML with one style sheet and one
// script. The script calls the application as its pages do, by navigating to
// "objc://<command>?/?<argument>" (one call at a time), and offers the
// functions the application answers with: setSession, WAP.setSession and
// WAP.chooseQuan.

#include <string>
#include <string_view>

namespace sample::pages {

// A whole page: title, body HTML, and what comes above the title (a picture
// or band that the screen's clear bar lies over). Asks for the session when shown.
// heading false: the screen's bar already reads the title, so the page does not repeat it.
std::string document(std::string_view title, std::string_view body, std::string_view header = "",
                     bool heading = true);

// A tappable element whose tap calls `command` with `argument` (sent
// percent-encoded, as the bridge expects). cls: extra CSS classes.
std::string action(std::string_view command, std::string_view argument, std::string_view innerHtml,
                   std::string_view cls = "");

// A picture from the server, lazily decoded, with a grey box while it loads.
std::string picture(std::string_view url, std::string_view cls);

// Script for a page that asks before it removes or changes something:
// askFirst(el, question) is false on the first click on el, which then reads
// the question, and true on one later click, once the question has been in
// sight for a moment (kAnswerAfterSeconds of the page's own running); a click
// before that, such as a double click's second, answers nothing and the
// question stays. After its answer el takes no more.
inline constexpr double kAnswerAfterSeconds = 0.5;
std::string askFirstScript();

// Text for HTML.
std::string escape(std::string_view text);

}  // namespace sample::pages
