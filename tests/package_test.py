#!/usr/bin/env python3
"""The packages that CPack makes from a build tree hold what a user needs and
nothing else.

    package_test.py zip CPACK BUILD_DIR
    package_test.py deb CPACK BUILD_DIR SOURCE_DIR

zip: the Windows ZIP holds the program and its README, and nothing else:
above all never a PCANBasic.dll, which would shadow the adapter maker's
library.

deb: the Debian package qxd7-demo, as dpkg-deb --info and --contents show
it: its control fields (the version of the CMake project, dependencies that
are those of the binary), exactly the expected files with their modes, the
files' contents as in the source tree (the manual page and the changelog
compressed as Debian wants them), a stripped program that runs, and lintian
with no error; every lintian warning left must be named in README.md with
its reason.  Exit status 77 (skipped) where dpkg-deb is missing.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

ZIP_EXPECTED = {"qxd7_demo.exe", "README.md"}

DEB_NAME = "qxd7-demo"
# Every file of the package: path -> (mode, file in the source tree; a
# compressed one is compared after gunzip).
DEB_FILES = {
    "usr/bin/qxd7_demo": ("-rwxr-xr-x", None),
    "usr/share/man/man1/qxd7_demo.1.gz": ("-rw-r--r--", "docs/qxd7_demo.1"),
    "usr/share/bash-completion/completions/qxd7_demo": ("-rw-r--r--", "completion/qxd7_demo.bash"),
    "usr/share/doc/qxd7-demo/README.md": ("-rw-r--r--", "README.md"),
    "usr/share/doc/qxd7-demo/copyright": ("-rw-r--r--", "packaging/debian/copyright"),
    "usr/share/doc/qxd7-demo/changelog.gz": ("-rw-r--r--", "packaging/debian/changelog"),
}


class Failure(Exception):
    pass


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def build_package(cpack, build_dir, generator, out):
    result = subprocess.run([cpack, "-G", generator, "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                             "-B", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if result.returncode != 0:
        raise Failure("cpack -G %s failed:\n%s" % (generator, result.stdout))
    suffix = "." + generator.lower()
    packages = [name for name in os.listdir(out) if name.endswith(suffix)]
    if len(packages) != 1:
        raise Failure("expected one %s package, found %r" % (generator, packages))
    return os.path.join(out, packages[0])


# ----------------------------------------------------------------------- zip

def check_zip(cpack, build_dir):
    with tempfile.TemporaryDirectory() as out:
        archive_path = build_package(cpack, build_dir, "ZIP", out)
        with zipfile.ZipFile(archive_path) as archive:
            names = {os.path.basename(name) for name in archive.namelist() if not name.endswith("/")}
    if names != ZIP_EXPECTED:
        raise Failure("ZIP holds %s, expected %s" % (sorted(names), sorted(ZIP_EXPECTED)))
    print("%s: %s" % (os.path.basename(archive_path), ", ".join(sorted(names))))


# ----------------------------------------------------------------------- deb

def cpack_variable(build_dir, name):
    with open(os.path.join(build_dir, "CPackConfig.cmake"), encoding="utf-8") as config:
        match = re.search(r'^set\(%s "(.*)"\)$' % re.escape(name), config.read(), re.M)
    if not match:
        raise Failure("no %s in CPackConfig.cmake" % name)
    return match.group(1)


def check_fields(deb, version, arch):
    info = run(["dpkg-deb", "--info", deb], universal_newlines=True).stdout
    print(info, end="")
    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority", "Depends",
                 "Installed-Size", "Description"):
        fields[name] = run(["dpkg-deb", "--field", deb, name], universal_newlines=True).stdout.rstrip("\n")
    expected = {"Package": DEB_NAME, "Version": version, "Architecture": arch, "Section": "electronics",
                "Priority": "optional"}
    for name, value in expected.items():
        if fields[name] != value:
            raise Failure("%s is %r, expected %r" % (name, fields[name], value))
    if not re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[^@<>\s]+>", fields["Maintainer"]):
        raise Failure("Maintainer %r is not 'Name <address>'" % fields["Maintainer"])
    synopsis, _, extended = fields["Description"].partition("\n")
    if not synopsis or len(synopsis) > 80 or not extended:
        raise Failure("Description needs a synopsis of at most 80 characters and an extended description")
    if not re.search(r"[A-Za-z]{4,} [A-Za-z]{4,}", extended) or not re.search(r"[\u4e00-\u9fff]", extended):
        raise Failure("the extended description is not in English and Chinese:\n" + extended)
    return fields


def needed_packages(binary):
    """The packages that hold the shared libraries the binary names."""
    dynamic = run(["readelf", "--dynamic", binary], universal_newlines=True).stdout
    sonames = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
    listing = run(["ldd", binary], universal_newlines=True).stdout
    loaded = dict(re.findall(r"^\s*(\S+) => (/\S+)", listing, re.M))
    # The dynamic loader is listed by its path alone.
    loaded.update((os.path.basename(path), path) for path in re.findall(r"^\s*(/\S+) \(0x", listing, re.M))
    packages = set()
    for soname in sonames:
        if soname not in loaded:
            raise Failure("the binary needs %s, which ldd does not find" % soname)
        owner = None
        for path in (loaded[soname], os.path.realpath(loaded[soname])):
            query = subprocess.run(["dpkg-query", "--search", path], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, universal_newlines=True)
            if query.returncode == 0:
                owner = query.stdout.split(":")[0]
                break
        if owner is None:
            raise Failure("no package holds %s (%s)" % (soname, loaded[soname]))
        packages.add(owner)
    return packages


def check_depends(depends, binary):
    named = set()
    for item in filter(None, (part.strip() for part in depends.split(","))):
        match = re.fullmatch(r"([a-z0-9][a-z0-9+.-]+)(?::\S+)?(?: \((?:>=|=) [^)]+\))?", item)
        if not match:
            raise Failure("Depends item %r is not 'package (>= version)'" % item)
        named.add(match.group(1))
    needed = needed_packages(binary)
    if named != needed:
        raise Failure("Depends names %s; the binary's libraries are in %s" % (sorted(named), sorted(needed)))


def check_contents(deb):
    listing = run(["dpkg-deb", "--contents", deb], universal_newlines=True).stdout
    print(listing, end="")
    files, directories = {}, set()
    for line in listing.splitlines():
        parts = line.split(None, 5)
        if len(parts) != 6:
            raise Failure("unexpected line in dpkg-deb --contents: %r" % line)
        mode, owner, _, _, _, path = parts
        if owner != "root/root":
            raise Failure("%s is owned by %s, expected root/root" % (path, owner))
        path = path[2:] if path.startswith("./") else path
        if mode.startswith("d"):
            if mode != "drwxr-xr-x":
                raise Failure("directory %s has mode %s" % (path, mode))
            directories.add(path.rstrip("/"))
        else:
            files[path] = mode
    expected = {path: mode for path, (mode, _) in DEB_FILES.items()}
    if files != expected:
        extra = sorted(set(files) - set(expected))
        missing = sorted(set(expected) - set(files))
        wrong = sorted(p for p in set(files) & set(expected) if files[p] != expected[p])
        raise Failure("package files differ: extra %s, missing %s, wrong mode %s" % (extra, missing, wrong))
    needed = set()
    for path in files:
        parent = os.path.dirname(path)
        while parent:
            needed.add(parent)
            parent = os.path.dirname(parent)
    if directories - {""} != needed:
        raise Failure("directories differ from the files' parents: extra %s, missing %s"
                      % (sorted(directories - needed - {""}), sorted(needed - directories)))


def check_files(deb, build_dir, source_dir, root, version):
    run(["dpkg-deb", "--extract", deb, root])
    for path, (_, source) in DEB_FILES.items():
        if source is None:
            continue
        with open(os.path.join(root, path), "rb") as packed:
            data = packed.read()
        if path.endswith(".gz"):
            # gzip -n: no file name (flag 0x08) and no time stamp inside.
            if data[:2] != b"\x1f\x8b" or data[3] & 0x08 or data[4:8] != b"\0\0\0\0":
                raise Failure("%s is not compressed with gzip -n" % path)
            data = gzip.decompress(data)
        with open(os.path.join(source_dir, source), "rb") as original:
            if data != original.read():
                raise Failure("%s differs from %s (is the build up to date?)" % (path, source))

    with open(os.path.join(source_dir, "packaging/debian/changelog"), encoding="utf-8") as changelog:
        top = changelog.readline()
    if not top.startswith("%s (%s) " % (DEB_NAME, version)):
        raise Failure("the changelog begins with %r, not with version %s" % (top, version))
    with open(os.path.join(source_dir, "docs/qxd7_demo.1"), encoding="utf-8") as manual:
        if ' "qxd7_demo %s" ' % version not in re.search(r"^\.TH .*$", manual.read(), re.M).group(0):
            raise Failure("the manual page's .TH line does not name version %s" % version)

    program = os.path.join(root, "usr/bin/qxd7_demo")
    description = run(["file", "--brief", program], universal_newlines=True).stdout
    if "ELF" not in description or ", stripped" not in description:
        raise Failure("usr/bin/qxd7_demo is not a stripped ELF program: " + description)
    check_depends(run(["dpkg-deb", "--field", deb, "Depends"], universal_newlines=True).stdout.strip(), program)
    packed_help = run([program, "--help"]).stdout
    built_help = run([os.path.join(build_dir, "qxd7_demo"), "--help"]).stdout
    if packed_help != built_help:
        raise Failure("the packaged program's --help differs from the built one's")


def check_lintian(deb, source_dir):
    lintian = shutil.which("lintian")
    if lintian is None:
        raise Failure("lintian not found (scripts/setup.sh installs it)")
    result = subprocess.run([lintian, "--fail-on", "none", deb], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, universal_newlines=True)
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPXCO]: ", line)]
    print("lintian: " + ("\n  ".join([""] + tags) if tags else "no tags"))
    if result.returncode != 0:
        raise Failure("lintian failed:\n" + result.stdout)
    errors = [line for line in tags if line.startswith("E: ")]
    if errors:
        raise Failure("lintian reports errors:\n" + "\n".join(errors))
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    unlisted = sorted({line.split()[2] for line in tags if line.startswith("W: ") and line.split()[2] not in text})
    if unlisted:
        raise Failure("lintian warnings not listed in README.md with their reason: " + ", ".join(unlisted))


def check_deb(cpack, build_dir, source_dir):
    if shutil.which("dpkg-deb") is None:
        print("SKIP: no dpkg-deb; the Debian package is built and checked on Debian systems")
        return 77
    version = cpack_variable(build_dir, "CPACK_PACKAGE_VERSION")
    arch = run(["dpkg", "--print-architecture"], universal_newlines=True).stdout.strip()
    with tempfile.TemporaryDirectory() as out:
        deb = build_package(cpack, build_dir, "DEB", out)
        expected_name = "%s_%s_%s.deb" % (DEB_NAME, version, arch)
        if os.path.basename(deb) != expected_name:
            raise Failure("package is %s, expected %s" % (os.path.basename(deb), expected_name))
        check_fields(deb, version, arch)
        check_contents(deb)
        check_files(deb, build_dir, source_dir, os.path.join(out, "root"), version)
        check_lintian(deb, source_dir)
        print("%s: as expected" % expected_name)
    return 0


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "zip":
            check_zip(argv[2], argv[3])
            return 0
        if len(argv) == 5 and argv[1] == "deb":
            return check_deb(argv[2], argv[3], argv[4])
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
