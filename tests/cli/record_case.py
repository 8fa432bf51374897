"""What the cases that read run records share: the schema the JSON record is
held against (docs/result.schema.json, with python3-jsonschema), the JUnit
reader (python3-junitparser), and a case against the stand-in library whose
files sit in its own folder."""

import json
import os

from stand_in import StandInCase

try:
    import jsonschema
    import junitparser
except ImportError:  # the cases that need them are skipped
    jsonschema = junitparser = None

SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "result.schema.json")
NO_RECORD_READERS = "python3-jsonschema and python3-junitparser are not installed"


class RecordCase(StandInCase):
    """A case whose run writes its records in the case's folder; validator holds them against the schema."""

    def setUp(self):
        super().setUp()
        with open(SCHEMA_PATH, encoding="utf-8") as f:
            self.validator = jsonschema.Draft202012Validator(json.load(f))

    def path(self, name):
        return os.path.join(self.directory.name, name)
