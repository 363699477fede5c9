/*
 * Appends every element as text to one string, so the order of the calls is the painting order and
 * later shapes cover earlier ones. Numbers pass through Coordinate, and titles and text through
 * XmlText. Fill, stroke and extra attributes go in unescaped, so callers must pass text that is
 * valid inside a tag.
 */
#include "host/cli/map/svg_canvas.h"

#include "host/cli/map/svg_text.h"

namespace host {

void SvgCanvas::Rect(double x, double y, double width, double height, const std::string& fill,
                     const std::string& title) {
    body_ += "<rect x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" width=\"" + Coordinate(width) +
             "\" height=\"" + Coordinate(height) + "\" fill=\"" + fill + "\"";
    if (title.empty()) {
        body_ += "/>\n";
        return;
    }
    body_ += "><title>" + XmlText(title) + "</title></rect>\n";
}

void SvgCanvas::Text(double x, double y, const std::string& text, double size, const std::string& attributes) {
    body_ += "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" font-size=\"" + Coordinate(size) + "\"";
    if (!attributes.empty()) body_ += " " + attributes;
    body_ += ">" + XmlText(text) + "</text>\n";
}

void SvgCanvas::Line(double x1, double y1, double x2, double y2, const std::string& stroke) {
    body_ += "<line x1=\"" + Coordinate(x1) + "\" y1=\"" + Coordinate(y1) + "\" x2=\"" + Coordinate(x2) +
             "\" y2=\"" + Coordinate(y2) + "\" stroke=\"" + stroke + "\"/>\n";
}

}  // namespace host
