// The elements of the disk map, written one after the other into the body of an SVG.
#pragma once

#include <string>

namespace host {

class SvgCanvas {
public:
    // A filled rectangle; `title` (plain text, escaped here) becomes its tooltip.
    void Rect(double x, double y, double width, double height, const std::string& fill,
              const std::string& title = "");
    // A line of text with its baseline at y; `attributes` such as font-weight are added as
    // they are.
    void Text(double x, double y, const std::string& text, double size = 13, const std::string& attributes = "");
    void Line(double x1, double y1, double x2, double y2, const std::string& stroke);
    // Markup written as it is: groups, patterns.
    void Raw(const std::string& markup) { body_ += markup; }
    const std::string& Body() const { return body_; }

private:
    std::string body_;
};

}  // namespace host
