#!/usr/bin/env python3
"""A folder scan of tessarine-cli spread over a Spark cluster.

Each folder of the tree is one unit of work: Spark hands the folders of a partition to
`tessarine-cli --no-recursive folder` through RDD.pipe, collects the partial results in
partition order, and `tessarine-cli text` over their concatenation lists each address once,
letter case ignored, spelled as first found, in the order found: exactly what one
`tessarine-cli folder ROOT` run gives, because the folders are listed in the walk's order.

Every worker needs tessarine-cli on its PATH (the Debian package, for one) and the tree at the
same path (a shared file system). Folder names must be UTF-8 without line breaks, since
RDD.pipe passes one element per line.

    spark-submit tessarine_spark.py /srv/mail found.txt [PARTITIONS]
"""

import os
import subprocess
import sys


def name_key(name):
    """The walk's name order: ASCII letters without case, ties broken by the bytes."""
    raw = os.fsencode(name)
    return (raw.lower(), raw)


def folders_in_walk_order(root):
    """The folders that one run over root scans, in its order: a folder, then each of its
    sub-folders completely, in name order. Hidden folders and links to folders are skipped, as
    the walk skips them; a folder that cannot be listed is still scanned (it adds nothing)."""
    order = []
    stack = [root]
    while stack:
        folder = stack.pop()
        order.append(folder)
        try:
            with os.scandir(folder) as entries:
                subfolders = [e.name for e in entries
                              if not e.name.startswith(".") and e.is_dir(follow_symlinks=False)]
        except OSError:
            continue
        subfolders.sort(key=name_key)
        stack.extend(os.path.join(folder, name) for name in reversed(subfolders))
    return order


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: tessarine_spark.py ROOT OUTPUT [PARTITIONS]")
    root, output = sys.argv[1], sys.argv[2]

    from pyspark.sql import SparkSession

    spark = SparkSession.builder.appName("tessarine").getOrCreate()
    sc = spark.sparkContext
    partitions = int(sys.argv[3]) if len(sys.argv) == 4 else sc.defaultParallelism

    folders = folders_in_walk_order(root)
    # parallelize keeps the list's order: partition i holds a contiguous run of it.
    rdd = sc.parallelize(folders, max(1, min(partitions, len(folders))))
    # One tessarine-cli run per folder, the folders of a partition one after another. Folder
    # options (--mask, --max-size-mb, ...) go here, as on a single run.
    partial = rdd.pipe("xargs -d '\\n' -r -n 1 tessarine-cli --no-recursive folder",
                       checkCode=True)
    # collect() concatenates the partitions in their order.
    parts = partial.collect()
    spark.stop()

    merged = subprocess.run(["tessarine-cli", "-o", output, "text"],
                            input="".join(line + "\n" for line in parts).encode("utf-8"),
                            check=False)
    sys.exit(merged.returncode)


if __name__ == "__main__":
    main()
