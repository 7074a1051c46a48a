#!/usr/bin/env python3
"""pandas to_csv of the same numbers the export wrote, timed, and the
export read back by pandas with its numbers checked against the reader's.
Usage: pandas_compare.py <folder written by bench_exports> <export seconds> [time-only]
(time-only: to_csv is timed and compared, the read-back is left out)"""
import sys, time
from decimal import Decimal, ROUND_HALF_UP
import numpy as np
import pandas as pd

folder, export_seconds = sys.argv[1], float(sys.argv[2])
rec = np.dtype([("t", "<f8"), ("v", "<f4"), ("i", "<f4"), ("ah", "<f4"),
                ("unit", "<i2"), ("chan", "<i2"), ("step", "<i2")])
nums = np.fromfile(f"{folder}/numbers.bin", dtype=rec)
n = len(nums)
dash = np.full(n, "-", dtype=object)
frame = pd.DataFrame({
    "Result Number": np.arange(1, n + 1), " Time": nums["t"].round(4),
    " Sample Rate (Hz)": np.full(n, 10.0, dtype=np.float32), " Unit Number": nums["unit"],
    " Channel Number": nums["chan"], " Step Number": nums["step"],
    " Step Repeat": np.ones(n, dtype=np.int16), " Schedule Repeat": np.ones(n, dtype=np.int16),
    " Voltage (V)": nums["v"], " Current (A)": nums["i"], " 1st Aux V (V)": dash, " 2nd Aux V (V)": dash,
    " 3rd Aux V (V)": dash, " 4th Aux V (V)": dash, " Aux T (K)": dash, " Charge (Ah)": nums["ah"]})
t0 = time.perf_counter()
c0 = time.process_time()
frame.to_csv(f"{folder}/pandas.csv", sep=";", decimal=",", index=False, lineterminator="\r\n")
pandas_seconds = time.perf_counter() - t0
print(f"pandas_cpu_seconds={time.process_time() - c0:.3f}", flush=True)

print(f"pandas to_csv: {pandas_seconds:.2f} s for {n} rows; export: {export_seconds:.2f} s; "
      f"export is {pandas_seconds / export_seconds:.1f} times faster", flush=True)
if len(sys.argv) > 3 and sys.argv[3] == "time-only":
    sys.exit(0)


def written(values, decimals):
    """What the export writes for float32 values: their shortest digits
    rounded half away from zero to `decimals` places (worked out once per
    distinct value)."""
    uniq, inverse = np.unique(values, return_inverse=True)
    step = Decimal(1).scaleb(-decimals)
    exact = np.array([float(Decimal(repr(u)).quantize(step, rounding=ROUND_HALF_UP)) for u in uniq])
    return exact[inverse]


back = pd.read_csv(f"{folder}/run.csv", sep=";", decimal=",", skiprows=4, encoding="cp1252",
                   float_precision="round_trip")
assert len(back) == n, (len(back), n)
assert (back["Result Number"].to_numpy() == np.arange(1, n + 1)).all()
assert (back[" Unit Number"].to_numpy() == nums["unit"]).all()
assert (back[" Channel Number"].to_numpy() == nums["chan"]).all()
assert (back[" Step Number"].to_numpy() == nums["step"]).all()
# Seconds with 4 decimals, as Options.CsvTime 1 writes them.
assert (np.abs(back[" Time"].to_numpy() - nums["t"]) <= 0.00005 + 1e-9).all()
# Voltages and currents: "0.000######" of the reader's floats, exactly.
assert (back[" Voltage (V)"].to_numpy() == written(nums["v"], 9)).all()
assert (back[" Current (A)"].to_numpy() == written(nums["i"], 9)).all()
# Ampere-hours ("0.0###########"): the float itself where 12 decimals hold
# all its digits, else within half a unit of the 12th decimal and half a
# step of the float.
ah = back[" Charge (Ah)"].to_numpy()
want = nums["ah"]
big = np.abs(want) >= 1e-3
assert (ah[big].astype(np.float32) == want[big]).all()
small = want[~big].astype(np.float64)
assert (np.abs(ah[~big] - small) <= 0.5e-12 + np.abs(np.spacing(want[~big])).astype(np.float64)).all()
print("read-back: pandas finds the numbers the benchmark computes from the readings")
