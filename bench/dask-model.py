#!/usr/bin/python3
"""Reads the timings that tessarine-dask --timings wrote on local clusters and prints, as
Markdown, the measured costs (listing, cluster start, parts, merge) and a model of a 1 TB tree of
the same files on 8, 64 and 512 workers, each worker one core of its own. The model takes the
processor time of the listing, of each part's tessarine-cli and of the merge, not their wall
time, which other programs on a shared machine stretch: it assumes the cores are the job's.

    bench/dask-model.py TIMINGS.json...   (the last one is modelled)

The model: the listing walks the whole tree on one machine (its cost per file as measured);
the parts are cut as tessarine-dask cuts them (eight per worker, 1 to 256 MiB, at most 10,000
files) and each costs a fixed start plus a cost per byte, both fitted to the measured parts;
each worker runs its share of parts in turn, and the driver's own handling per part (measured as
the scan's wall time beyond what the workers' part times explain) runs beside them; the merge
costs what it cost per byte of the parts' outputs, and the outputs grow with the data."""

import json
import math
import sys

TB = 10 ** 12
MIB = 1 << 20


def fit(parts):
    """processor seconds = start + per_byte * bytes, least squares."""
    n = len(parts)
    xs = [p["bytes"] for p in parts]
    ys = [p["cpu"] for p in parts]
    mx, my = sum(xs) / n, sum(ys) / n
    var = sum((x - mx) ** 2 for x in xs)
    per_byte = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / var if var else my / mx
    start = max(0.0, my - per_byte * mx)
    return start, per_byte


def measured(name, t):
    parts = [p for p in t["parts"] if p]
    work = sum(p["seconds"] for p in parts)
    slowest = max(p["seconds"] for p in parts)
    ideal = max(work / t["workers"], slowest)
    cpu = sum(p["cpu"] for p in parts)
    print("| %s | %d | %.2f (%.2f) | %.2f | %.2f | %.2f (%.2f; %.2f) | %.2f (%.2f) | %.2f |" % (
        name, len(parts), t["list"], t["list_cpu"], t["cluster"], t["scan"], slowest, work, cpu,
        t["merge"], t["merge_cpu"], t["total"]))
    return parts, ideal


def main(paths):
    print("| run | parts | list s (CPU) | cluster start s | scan s | slowest part s (all parts; "
          "their CPU) | merge s (CPU) | total s |")
    print("|---|---|---|---|---|---|---|---|")
    for path in paths:
        with open(path) as f:
            t = json.load(f)
        parts, ideal = measured("%d worker%s" % (t["workers"], "s" * (t["workers"] > 1)), t)
    start, per_byte = fit(parts)
    files, size = t["files"], t["bytes"]
    avg_file = size / files
    list_per_file = t["list_cpu"] / files
    out_bytes = sum(p["output_bytes"] for p in parts)
    merge_per_byte = t["merge_cpu"] / out_bytes
    # What the driver and the scheduler add to each part, in wall time: an upper bound on a
    # loaded machine.
    driver_per_part = max(0.0, t["scan"] - ideal) / len(parts)
    print()
    print("Fitted on the last run (processor time): a part costs %.3f s + %.2f s per GB (%.0f MB/s a worker); "
          "listing %.1f us a file; the driver %.1f ms a part beyond the workers' time; the merge "
          "%.2f s per GB of parts' output, which is %.3f%% of the bytes scanned." % (
              start, per_byte * 1e9, 1 / per_byte / 1e6, list_per_file * 1e6,
              driver_per_part * 1e3, merge_per_byte * 1e9, 100 * out_bytes / size))
    print()
    print("1 TB of such files (%.1f million files):" % (TB / avg_file / 1e6))
    print()
    print("| workers | parts | part MiB | list s | scan s | merge s | total s | limited by |")
    print("|---|---|---|---|---|---|---|---|")
    for workers in (8, 64, 512):
        part_bytes = min(256 * MIB, max(MIB, TB // (8 * workers)), int(10000 * avg_file))
        count = math.ceil(TB / part_bytes)
        part_time = start + per_byte * part_bytes
        scan = max(math.ceil(count / workers) * part_time, count * driver_per_part)
        listing = TB / avg_file * list_per_file
        merge = TB * out_bytes / size * merge_per_byte
        total = listing + scan + merge
        costs = {"the parts": scan, "the listing": listing, "the merge": merge}
        if count * driver_per_part >= math.ceil(count / workers) * part_time:
            costs["the driver"] = costs.pop("the parts")
        limit = max(costs, key=costs.get)
        print("| %d | %d | %.0f | %.0f | %.0f | %.0f | %.0f | %s |" % (
            workers, count, part_bytes / MIB, listing, scan, merge, total, limit))


if __name__ == "__main__":
    main(sys.argv[1:])
