"""Marks plug-in windows as open in an Ardour session, so Ardour shows them
as it loads the session. Usage: ardour-windows.py SESSION ROUTE:PROCESSOR..."""

import sys
import xml.etree.ElementTree as ET

session_file = sys.argv[1]
tree = ET.parse(session_file)
root = tree.getroot()
extra = root.find("Extra")
if extra is None:
    extra = ET.SubElement(root, "Extra")
ui = extra.find("UI")
if ui is None:
    ui = ET.SubElement(extra, "UI")

for index, pair in enumerate(sys.argv[2:]):
    route, processor = pair.split(":")
    name = "P-%s-%s" % (route, processor)
    for old in ui.findall("Window[@name='%s']" % name):
        ui.remove(old)
    # Side by side, so no window hides another's page.
    ET.SubElement(ui, "Window", {"name": name, "visible": "1", "x-off": str(40 + index * 760), "y-off": "80",
                                 "x-size": "-1", "y-size": "-1", "custom-ui": "1"})

tree.write(session_file, encoding="UTF-8", xml_declaration=True)
