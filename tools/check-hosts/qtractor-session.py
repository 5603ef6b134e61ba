"""Writes a Qtractor session with the plug-in on COUNT audio tracks.
Usage: qtractor-session.py FILE URI COUNT"""

import sys
from xml.sax.saxutils import escape

path, uri, count = sys.argv[1], sys.argv[2], int(sys.argv[3])

track = """  <track name="Voice {n}" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>false</mute>
    <solo>false</solo>
    <record>false</record>
    <monitor>false</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <plugins>
    <plugin type="LV2">
     <filename>{uri}</filename>
     <index>0</index>
     <label>ZOLV Plinket</label>
     <activated>true</activated>
     <params/>
    </plugin>
   </plugins>
  </track>
"""

with open(path, "w", encoding="utf-8") as f:
    f.write("""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="check">
 <properties>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus name="Master" mode="duplex">
    <monitor>false</monitor>
    <channels>2</channels>
    <auto-connect>true</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
""")
    for n in range(1, count + 1):
        f.write(track.format(n=n, uri=escape(uri)))
    f.write(""" </tracks>
</session>
""")
