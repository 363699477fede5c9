#!/usr/bin/env python3
"""Reads an SVG file with a real XML parser and prints its elements as JSON, in document
order: the tag without its namespace, the attributes, the text, and the text of the
<title> child (the tooltip) or null. Exits non-zero when the file is not well-formed XML."""
import json
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"

root = ET.parse(sys.argv[1]).getroot()
if root.tag != SVG + "svg":
    sys.exit("not an SVG document: " + root.tag)
elements = []
for element in root.iter():
    title = element.find(SVG + "title")
    elements.append({"tag": element.tag.replace(SVG, ""), "attributes": dict(element.attrib),
                     "text": element.text or "", "title": None if title is None else (title.text or "")})
json.dump(elements, sys.stdout)
