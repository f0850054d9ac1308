"""The comparison point of bench_window: a pyqtgraph trend of the same ticks.

Usage: pyqtgraph_trend.py ITEMS POINTS INTERVAL_MS WIDTH HEIGHT SECONDS
Six (ITEMS) curves of POINTS samples scroll by one sample every INTERVAL_MS in a plot of
WIDTH x HEIGHT, each item on a band of its own, the samples the bench's server sends made
here (no bus: only the drawing is compared). Prints one line:
"trend <process CPU seconds per tick> <ticks>".
"""
import math
import os
import sys
import time

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import numpy as np
import pyqtgraph as pg
from pyqtgraph.Qt import QtCore, QtWidgets


def signal(item, tick):
    """bench_window's signal of an item at a tick."""
    phase = tick * (0.021 + 0.007 * item) + item
    noise = math.sin(tick * 12.9898 + item * 78.233) * 0.08
    return (item * 40.0) * (0.8 * math.sin(phase) + noise)


def main():
    items, points, interval, width, height, seconds = (int(a) for a in sys.argv[1:7])
    app = QtWidgets.QApplication.instance() or QtWidgets.QApplication(sys.argv)
    widget = pg.PlotWidget()
    widget.resize(width, height)
    plot = widget.getPlotItem()
    plot.disableAutoRange()
    plot.showGrid(x=False, y=False)
    plot.setXRange(0, points - 1, padding=0)
    plot.setYRange(-1.2, 2.2 * items, padding=0)
    x = np.arange(points, dtype=np.float64)
    values = np.zeros((items, points))
    curves = [plot.plot(x, values[i], pen=pg.intColor(i)) for i in range(items)]
    widget.show()

    state = {"tick": 0}

    def tick():
        t = state["tick"]
        values[:, :-1] = values[:, 1:]
        for i in range(items):
            # Each item on its own band of the height, as its own scale puts it.
            values[i, -1] = signal(i + 1, t) / (40.0 * (i + 1)) + 2.2 * i
            curves[i].setData(x, values[i])
        state["tick"] = t + 1

    # Full before timing, as the window's chart is.
    for _ in range(points):
        tick()
    app.processEvents()

    timer = QtCore.QTimer()
    timer.setTimerType(QtCore.Qt.TimerType.PreciseTimer)
    timer.timeout.connect(tick)
    first = state["tick"]
    began = time.process_time()
    timer.start(interval)
    QtCore.QTimer.singleShot(seconds * 1000, app.quit)
    app.exec()
    ticks = max(1, state["tick"] - first)
    print("trend", (time.process_time() - began) / ticks, ticks, flush=True)


if __name__ == "__main__":
    main()
