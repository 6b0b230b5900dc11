#!/usr/bin/env python3
"""The folder scan's pool on N cores, simulated from measured per-file costs.

    bench/pool-model.py COSTS [START_S [PAGE_PROCESS_S]] [--cores 1,2,4,...] [--ahead N]

COSTS is what `documents-read-driver --per-file DIR` prints: per file, in name order, the
processor seconds that reading it took on one thread, its size and its path. START_S is the
program's own start and output (default 0.02 s), PAGE_PROCESS_S the start of one page process
for PDFs (default 0.03 s; paid once per thread that meets a PDF, in parallel).

The simulation does what the pool does (scan/FolderWalk.cpp): the walk cuts the files, in
order, into batches that end at 256 KiB or 16 files; a free worker takes the next batch; results
are handed on in walk order, and the walk runs at most 8 batches per thread (--ahead) ahead of
the oldest batch not yet handed on. A worker and its page process count as one core: the worker waits
while its page process lays pages out. Each core is as fast as the one that measured the costs,
and the cores share nothing (no memory bandwidth, no page cache lock): the figures are what the
pool's scheduling allows, an upper bound on what a real machine gives.

Prints per core count the time, the speed-up over one core, and what bounds it: the work
divided among the cores, the longest batch (one big document cannot be split), or the walk's
order (results go on in walk order, so the look-ahead fills up behind a slow batch while the
other cores run out of batches).
"""
import heapq
import sys

BATCH_BYTES = 256 << 10
BATCH_FILES = 16
AHEAD_PER_THREAD = 8


def batches(files):
    batch, size = [], 0
    for cost, nbytes in files:
        batch.append(cost)
        size += nbytes
        if size >= BATCH_BYTES or len(batch) >= BATCH_FILES:
            yield sum(batch)
            batch, size = [], 0
    if batch:
        yield sum(batch)


def simulate(costs, cores, ahead_per_thread):
    free = [0.0] * cores  # when each worker is next free
    heapq.heapify(free)
    handed = []  # when each batch was handed on, in walk order
    for i, cost in enumerate(costs):
        start = heapq.heappop(free)
        # The walk waits while too many batches are out: batch i may start once batch
        # i - ahead has been handed on.
        ahead = ahead_per_thread * cores
        if i >= ahead:
            start = max(start, handed[i - ahead])
        end = start + cost
        heapq.heappush(free, end)
        handed.append(max(end, handed[-1] if handed else 0.0))
    return handed[-1] if handed else 0.0


def main(argv):
    cores = [1, 2, 4, 8, 16, 32, 64]
    ahead = AHEAD_PER_THREAD
    args = []
    i = 1
    while i < len(argv):
        if argv[i] == "--cores":
            cores = [int(c) for c in argv[i + 1].split(",")]
            i += 2
        elif argv[i] == "--ahead":
            ahead = int(argv[i + 1])
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if not args:
        sys.exit(__doc__)
    start = float(args[1]) if len(args) > 1 else 0.02
    page_process = float(args[2]) if len(args) > 2 else 0.03
    files = []
    with open(args[0]) as costs_file:
        for line in costs_file:
            seconds, nbytes, _ = line.rstrip("\n").split("\t", 2)
            files.append((float(seconds), int(nbytes)))
    costs = list(batches(files))
    work = sum(costs)
    longest = max(costs)
    biggest_file = max(cost for cost, _ in files)
    print(f"{len(files)} files, {len(costs)} batches, {work:.2f} s of work; longest batch "
          f"{longest:.3f} s, biggest file {biggest_file:.3f} s")
    print("| cores | time (s) | speed-up | work / cores (s) | bound |")
    print("|---:|---:|---:|---:|---|")
    one = None
    for n in cores:
        t = start + page_process + simulate(costs, n, ahead)
        one = one or t
        share = work / n
        floor = max(share, longest)
        if t - start - page_process > 1.15 * floor:
            bound = "walk order and look-ahead"
        elif longest >= share:
            bound = "the longest batch"
        else:
            bound = "work / cores"
        print(f"| {n} | {t:.3f} | {one / t:.2f}x | {share:.3f} | {bound} |")


if __name__ == "__main__":
    main(sys.argv)
