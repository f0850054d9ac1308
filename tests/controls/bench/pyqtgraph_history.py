"""The comparison point of bench_history: pyqtgraph drawing the same samples.

Usage: pyqtgraph_history.py SAMPLES_FILE ITEMS COUNT STEP_MS WIDTH HEIGHT FRAMES
Reads ITEMS x COUNT float32 samples (item-major), one every STEP_MS, and prints one line per
view: "<view> <median seconds of a frame> <median CPU seconds of the process for a frame>".
"""
import os
import statistics
import sys
import time

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import numpy as np
import pyqtgraph as pg
from pyqtgraph.Qt import QtWidgets


def main():
    path, items, count, step_ms, width, height, frames = sys.argv[1:8]
    items, count, width, height, frames = int(items), int(count), int(width), int(height), int(frames)
    step = float(step_ms) / 1000.0
    values = np.fromfile(path, dtype=np.float32).reshape(items, count)
    times = np.arange(count, dtype=np.float64) * step

    app = QtWidgets.QApplication.instance() or QtWidgets.QApplication(sys.argv)
    widget = pg.PlotWidget()
    widget.resize(width, height)
    plot = widget.getPlotItem()
    plot.setDownsampling(auto=True, mode="peak")
    plot.setClipToView(True)
    plot.disableAutoRange()
    for item in range(items):
        # Each item on its own band of the height, as its own scale puts it.
        plot.plot(times, values[item] / (40.0 * (item + 1)) + 2.2 * item, pen=pg.intColor(item))
    plot.setYRange(-1.2, 2.2 * items, padding=0)
    widget.show()
    app.processEvents()

    total = count * step
    views = {"24h": (0.0, total), "last_hour": (total - 3600.0, total)}
    for name, (start, end) in views.items():
        seconds = []
        cpu = []
        for frame in range(frames + 1):
            shift = -(frame % 7) * (end - start) / 2000.0  # a new span each frame
            began = time.perf_counter()
            began_cpu = time.process_time()
            plot.setXRange(start + shift, end + shift, padding=0)
            app.processEvents()
            image = widget.grab()
            seconds.append(time.perf_counter() - began)
            cpu.append(time.process_time() - began_cpu)
            assert image.width() == width
        print(name, statistics.median(seconds[1:]), statistics.median(cpu[1:]), flush=True)


if __name__ == "__main__":
    main()
