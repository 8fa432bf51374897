#!/usr/bin/env python3
"""The Windows ZIP holds the program and its README, and nothing else: above
all never a PCANBasic.dll, which would shadow the adapter maker's library.

    package_test.py CPACK BUILD_DIR
"""

import os
import subprocess
import sys
import tempfile
import zipfile

EXPECTED = {"qxd7_demo.exe", "README.md"}


def main(cpack, build_dir):
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([cpack, "-G", "ZIP", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out],
                       check=True, stdout=subprocess.DEVNULL)
        archives = [name for name in os.listdir(out) if name.endswith(".zip")]
        if len(archives) != 1:
            print("expected one ZIP, found %r" % archives)
            return 1
        with zipfile.ZipFile(os.path.join(out, archives[0])) as archive:
            names = {os.path.basename(name) for name in archive.namelist() if not name.endswith("/")}
    if names != EXPECTED:
        print("ZIP holds %s, expected %s" % (sorted(names), sorted(EXPECTED)))
        return 1
    print("%s: %s" % (archives[0], ", ".join(sorted(names))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
