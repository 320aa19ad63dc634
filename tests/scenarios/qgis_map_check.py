"""Opens a flood map in QGIS (no GUI) and checks it against the terrain raster the case was built on: the layer
is valid, its extent and coordinate reference system are the terrain raster's, and the values at sample points
are those of the case file's cells.

Usage (run with /usr/bin/python3, the interpreter QGIS's bindings are installed for):
  qgis_map_check.py MAP.tif REFERENCE [SAMPLES.csv]   check a map against a reference raster (the DEM)
  qgis_map_check.py --scenario TEST_SCENARIOS          let the scenario test write a georeferenced case's map,
                                                       its DEM and sample values into a temporary folder, then
                                                       check them
Exit status 0 when every check holds, 1 when one fails, 77 when QGIS's Python bindings are not installed.
"""
import csv
import os
import subprocess
import sys
import tempfile

SKIP = 77


def fail(text):
    print(f"qgis_map_check: {text}")
    return 1


def check(qgis_core, map_file, reference, samples):
    layer = qgis_core.QgsRasterLayer(map_file, "map")
    ref = qgis_core.QgsRasterLayer(reference, "reference")
    if not layer.isValid():
        return fail(f"{map_file} does not open as a raster layer")
    if not ref.isValid():
        return fail(f"{reference} does not open as a raster layer")
    a, b = layer.extent(), ref.extent()
    tolerance = 1e-9 * max(1.0, abs(b.xMaximum()), abs(b.yMaximum()))
    for name in ("xMinimum", "xMaximum", "yMinimum", "yMaximum"):
        if abs(getattr(a, name)() - getattr(b, name)()) > tolerance:
            return fail(f"extent {a.toString()} of {map_file} is not {b.toString()} of {reference}")
    if layer.width() != ref.width() or layer.height() != ref.height():
        return fail(f"{layer.width()} x {layer.height()} pixels, the reference has {ref.width()} x {ref.height()}")
    if not layer.crs().isValid():
        return fail(f"{map_file} has no coordinate reference system")
    if layer.crs() != ref.crs() and layer.crs().authid() != ref.crs().authid():
        return fail(f"coordinate reference system {layer.crs().authid() or layer.crs().description()} is not "
                    f"{ref.crs().authid() or ref.crs().description()} of {reference}")
    provider = layer.dataProvider()
    if not provider.sourceHasNoDataValue(1) or provider.sourceNoDataValue(1) != -9999:
        return fail(f"{map_file} has no no-data value -9999")
    count = 0
    if samples:
        with open(samples, newline="") as f:
            for row in csv.DictReader(f):
                point = qgis_core.QgsPointXY(float(row["x"]), float(row["y"]))
                value, ok = provider.sample(point, 1)
                if not ok or value != float(row["value"]):
                    return fail(f"value {value} at ({row['x']}, {row['y']}), the case file holds {row['value']}")
                count += 1
    print(f"qgis_map_check: {map_file} valid, extent and coordinate reference system "
          f"({layer.crs().authid() or layer.crs().description()}) those of {reference}, {count} sample values equal")
    return 0


def main(argv):
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    try:
        from qgis import core as qgis_core
    except ImportError as e:
        print(f"qgis_map_check: skipped, QGIS's Python bindings are not installed ({e})")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="qgis-map-") as work:
        # QGIS keeps its settings in this folder rather than the user's profile
        os.environ["QGIS_CUSTOM_CONFIG_PATH"] = os.path.join(work, "config")
        if len(argv) == 3 and argv[1] == "--scenario":
            out = os.path.join(work, "files")
            env = dict(os.environ, RIVORA_MAP_CHECK_DIR=out)
            made = subprocess.run([argv[2], "--gtest_filter=FloodMapFiles.GeoreferencedMapListsTheTerrainFrameInGdalinfo"],
                                  env=env, capture_output=True, text=True)
            if made.returncode != 0:
                return fail(f"the scenario test that writes the map failed:\n{made.stdout}{made.stderr}")
            files = [os.path.join(out, n) for n in ("map.tif", "dem.asc", "samples.csv")]
        elif len(argv) in (3, 4):
            files = argv[1:] + [None] * (4 - len(argv))
        else:
            print(__doc__)
            return 2
        qgis_core.QgsApplication.setPrefixPath("/usr", True)
        app = qgis_core.QgsApplication([], False)
        app.initQgis()
        try:
            return check(qgis_core, *files)
        finally:
            app.exitQgis()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
