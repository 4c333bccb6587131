#pragma once
// The fixed texts of the information pages and the one way their sections
// are styled and stacked.

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"

namespace infotext {

// Heading and body; headings begin "\n\t", bodies "\n\n\t".
using Section = std::pair<std::string, std::string>;

// Paragraphs joined as a body: each begins with `first` ("\n\n\t" for a
// section body, "\n\t" for a topic text), later ones with "\n\n\t".
std::string paragraphs(const std::vector<std::string>& parts, const std::string& first = "\n\n\t");

std::string introduction();  // 「云途星球」是什么
std::string requirements();  // 什么人可以成为小9
std::string itinerary();     // 谁来制定行程
const std::vector<Section>& bookingFlow();
const std::vector<Section>& agreement();

// "%@%@" of heading and body: heading Arial-BoldMT 14 grey 91, body system 14 grey 110.
plat::AttributedString sectionText(const std::string& heading, const std::string& body);
// A label at (10, y), width less 20, any lines, sized to fit its text.
plat::LabelPtr sectionLabel(const plat::AttributedString& text, double width, double y);
// A scroll view under the 64-point bar, not bouncing.
std::shared_ptr<plat::ScrollView> pageScrollView(double width, double height, bool indicator);

}  // namespace infotext
