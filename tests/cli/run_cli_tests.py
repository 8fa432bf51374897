#!/usr/bin/env python3
"""Runs the black-box tests of qxd7_demo: every test_*.py beside this file.

    run_cli_tests.py --program build/qxd7_demo
    run_cli_tests.py --program qxd7_demo.exe --launcher "wine" --no-prompt-interrupts
    run_cli_tests.py --program build/qxd7_demo -k menu -v

Ends with unittest's summary ("Ran N tests", then "OK" or "FAILED") and a
non-zero status when any case fails.
"""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="path of the qxd7_demo binary")
    parser.add_argument("--launcher", default="", help='words put before the program, e.g. "wine"')
    parser.add_argument("--no-signals", action="store_true", help="skip the cases that send SIGINT")
    parser.add_argument("--no-prompt-interrupts", action="store_true",
                        help="skip only the cases in which Ctrl+C must end a blocked read of standard input")
    parser.add_argument("--timeout", type=float, default=None, help="seconds one run may take (default 30)")
    parser.add_argument("--pattern", default="test_*.py", help="file names of the case tables")
    parser.add_argument("-k", dest="names", action="append", default=[], help="only tests whose name contains this")
    parser.add_argument("-v", "--verbose", action="store_true")
    options = parser.parse_args(argv)

    if not options.launcher and not os.path.isfile(options.program):
        parser.error("no such program: %s" % options.program)

    sys.dont_write_bytecode = True
    sys.path.insert(0, HERE)
    import cli_harness

    cli_harness.configure(options.program, options.launcher, not options.no_signals, options.timeout,
                          not options.no_prompt_interrupts)

    loader = unittest.TestLoader()
    if options.names:
        loader.testNamePatterns = ["*%s*" % name for name in options.names]
    suite = loader.discover(HERE, pattern=options.pattern, top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=2 if options.verbose else 1).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
