"""Checks each line of a file against a JSON schema: exits 0 when all conform, else 1 naming
the first line that does not. Usage: check_json_lines.py SCHEMA FILE"""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
validator.check_schema(schema)
with open(sys.argv[2], encoding="utf-8") as lines:
    for number, line in enumerate(lines, 1):
        errors = list(validator.iter_errors(json.loads(line)))
        if errors:
            print(f"line {number}: {errors[0].message}")
            sys.exit(1)
