# Opens a rivora case file in ParaView as a time series with every result array switched on, coloured by the
# water depth on a scale that spans all outputs (the time controls step through them; the window opens at the
# first).
#
#   scripts/view CASE.cgn                          the ParaView window (runs this file with paraview --script)
#   pvpython scripts/paraview_open.py CASE.cgn     without a window: prints the output times and the arrays
#
# ParaView's "open file" dialog does not know the .cgn extension ("No reader found"); its CGNS series reader
# does, but starts with every array switched off. The case file comes from the environment variable
# RIVORA_VIEW_FILE (set by scripts/view) or else from the first argument.
import os
import sys

from paraview.simple import CGNSSeriesReader, ColorBy, GetActiveViewOrCreate, Render, Show, servermanager


def open_case(path):
    reader = CGNSSeriesReader(registrationName=os.path.basename(path), FileNames=[path])
    reader.PointArrayStatus = reader.GetPropertyValue('PointArrayInfo')[0::2]
    reader.CellArrayStatus = reader.GetPropertyValue('CellArrayInfo')[0::2]
    reader.UpdatePipelineInformation()
    return reader


def point_arrays(reader, time):
    reader.UpdatePipeline(time)
    block = servermanager.Fetch(reader)
    while block.IsA('vtkMultiBlockDataSet'):
        block = block.GetBlock(0)
    data = block.GetPointData()
    return sorted(data.GetArrayName(k) for k in range(data.GetNumberOfArrays()))


def show(reader):
    # the window's time stays with its own controls: setting the animation time from a start-up script can
    # hang the window
    view = GetActiveViewOrCreate('RenderView')
    display = Show(reader, view)
    if 'Depth(m)' in reader.PointArrayStatus:
        ColorBy(display, ('POINTS', 'Depth(m)'))
        display.RescaleTransferFunctionToDataRangeOverTime()
        display.SetScalarBarVisibility(view, True)
    view.InteractionMode = '2D'
    view.ResetCamera()
    Render(view)


window = 'RIVORA_VIEW_FILE' in os.environ
path = os.environ['RIVORA_VIEW_FILE'] if window else (sys.argv[1] if len(sys.argv) > 1 else '')
if not path or not os.path.isfile(path):
    sys.exit('paraview_open.py: give a case file (argument or RIVORA_VIEW_FILE); "%s" is not a file' % path)
case = open_case(os.path.abspath(path))
times = list(case.TimestepValues or [])
if window:
    show(case)
else:
    print('times', ' '.join('%g' % t for t in times))
    print('arrays', '|'.join(point_arrays(case, times[-1] if times else 0.0)))
