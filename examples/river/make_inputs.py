#!/usr/bin/env python3
"""Writes the inputs of examples/river.toml: a small terrain model of a meandering river in its valley, with a
levee on the left (north) bank and a town behind it, and the lines and polygons a case is built from.

    python3 examples/river/make_inputs.py [--geotiff]

Files (in this script's folder), all in WGS 84 / UTM zone 33N (EPSG:32633):
  dem.asc, dem.prj        terrain: ESRI ASCII grid, 15 m pixels, 3.3 km x 1.8 km
  centreline.geojson      the river's centreline, drawn downstream (west to east)
  levee.geojson           the levee line on the left bank, along its crest
  roughness.geojson       Manning roughness zones: field "manning"
  dem.tif                 the same terrain as GeoTIFF (only with --geotiff, made by gdal_translate)

The standard library only: run it with any python3. The output is the same on every run.
"""
import json
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
X0, Y0 = 452000.0, 5100000.0      # south-west corner of the terrain (m, UTM 33N)
PIXEL = 15.0
COLUMNS, ROWS = 220, 120          # 3300 m x 1800 m
CRS_URN = "urn:ogc:def:crs:EPSG::32633"
PRJ = ('PROJCS["WGS_1984_UTM_Zone_33N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,'
       '298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],'
       'PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",15.0],'
       'PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]')

WAVE, AMPLITUDE, AXIS = 1500.0, 110.0, 700.0   # meanders: wavelength, amplitude, valley axis (local y, m)
LEVEE_OFFSET = 75.0                               # levee centre from the river's centreline (m, to the north)


def taper(x):
    """1 along the meanders, easing to 0 on the straight runs at both ends (the outflow end wants flow across its
    last node line)."""
    def ease(t):
        t = min(1.0, max(0.0, t))
        return 0.5 - 0.5 * math.cos(math.pi * t)
    return ease((x - 150.0) / 300.0) * ease((2750.0 - x) / 400.0)


def centre_y(x):
    return AXIS + AMPLITUDE * taper(x) * math.sin(2 * math.pi * (x - 150.0) / WAVE)


def centre_slope(x):
    return (centre_y(x + 0.5) - centre_y(x - 0.5)) / 1.0


def across(x, y):
    """Signed distance from the centreline, north positive (normal to the river, close enough for gentle meanders)."""
    return (y - centre_y(x)) / math.sqrt(1.0 + centre_slope(x) ** 2)


def ground(x, y):
    """Terrain elevation (m) at local coordinates (x east, y north, from the south-west corner)."""
    z = 104.0 - 0.0012 * x                    # the valley falls 1.2 m per km to the east
    d = across(x, y)
    if d > 0:                                  # north: the town's plain, lower away from the river
        z -= 0.8 * min(1.0, max(0.0, d - LEVEE_OFFSET) / 600.0)
    else:                                      # south: a terrace 2.5 m higher
        z += 2.5 * min(1.0, max(0.0, -d - 30.0) / 40.0)
    if y > 1600.0:                             # valley sides
        z += 0.04 * (y - 1600.0)
    if y < 450.0:
        z += 0.04 * (450.0 - y)
    a = abs(d)                                 # the channel: 4 m deep, 36 m bed, 56 m at the top
    if a < 28.0:
        z -= 4.0 * min(1.0, (28.0 - a) / 10.0)
    dl = abs(d - LEVEE_OFFSET)                 # the levee: 3.5 m high, 16 m crest, 40 m base
    if dl < 20.0:
        z += 3.5 * min(1.0, (20.0 - dl) / 12.0)
    return z


def write_dem():
    lines = [f"ncols {COLUMNS}", f"nrows {ROWS}", f"xllcorner {X0:.1f}", f"yllcorner {Y0:.1f}",
             f"cellsize {PIXEL:.1f}", "NODATA_value -9999"]
    for r in range(ROWS):
        y = (ROWS - r - 0.5) * PIXEL
        lines.append(" ".join(f"{ground((c + 0.5) * PIXEL, y):.2f}" for c in range(COLUMNS)))
    with open(os.path.join(HERE, "dem.asc"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, "dem.prj"), "w") as f:
        f.write(PRJ + "\n")


def point(x, y):
    return [round(X0 + x, 2), round(Y0 + y, 2)]


def write_geojson(name, features):
    doc = {"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": CRS_URN}},
           "features": features}
    with open(os.path.join(HERE, name), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def line_feature(props, coords):
    return {"type": "Feature", "properties": props, "geometry": {"type": "LineString", "coordinates": coords}}


def polygon_feature(props, ring):
    ring = ring + [ring[0]]
    return {"type": "Feature", "properties": props, "geometry": {"type": "Polygon", "coordinates": [ring]}}


def offset_line(x0, x1, step, offset):
    out = []
    x = x0
    while x <= x1 + 1e-9:
        s = centre_slope(x)
        norm = math.sqrt(1.0 + s * s)
        out.append(point(x - offset * s / norm, centre_y(x) + offset / norm))
        x += step
    return out


def main():
    write_dem()
    write_geojson("centreline.geojson", [line_feature({"name": "river"}, offset_line(100.0, 3200.0, 25.0, 0.0))])
    write_geojson("levee.geojson", [line_feature({"name": "north levee"}, offset_line(40.0, 3260.0, 25.0, LEVEE_OFFSET))])
    town = [point(1300, 1000), point(2500, 1000), point(2500, 1500), point(1300, 1500)]
    fields = [point(0, 880), point(3300, 880), point(3300, 1800), point(0, 1800)]
    forest = [point(0, 0), point(3300, 0), point(3300, 500), point(0, 500)]
    # later polygons win where they overlap: the town lies within the fields
    write_geojson("roughness.geojson", [polygon_feature({"zone": "fields", "manning": 0.04}, fields),
                                        polygon_feature({"zone": "town", "manning": 0.08}, town),
                                        polygon_feature({"zone": "forest", "manning": 0.1}, forest)])
    if "--geotiff" in sys.argv[1:]:
        if shutil.which("gdal_translate") is None:
            sys.exit("make_inputs.py: --geotiff needs gdal_translate (Debian: gdal-bin)")
        subprocess.run(["gdal_translate", "-q", "-of", "GTiff", "-co", "COMPRESS=DEFLATE",
                        os.path.join(HERE, "dem.asc"), os.path.join(HERE, "dem.tif")], check=True)


if __name__ == "__main__":
    main()
