"""Checks the tool and reply schemas against the JSON Schema metaschemas and
validates every JSON example shown in a prompt text against its schema.

Usage: validate_schemas.py DIR, where DIR holds the schema files, the texts
and cases.json (a list of {text, schema, kind, least})."""
import json
import pathlib
import sys

import jsonschema

META = [jsonschema.Draft7Validator, jsonschema.Draft202012Validator]


def examples(text):
    """Every JSON object or array in the text that names an action ("do") or
    is a whole reply ("note"), or is a list of such actions."""
    decoder = json.JSONDecoder()
    found = []
    i = 0
    while i < len(text):
        if text[i] in "{[":
            try:
                value, end = decoder.raw_decode(text, i)
            except json.JSONDecodeError:
                i += 1
                continue
            if isinstance(value, dict) and ("do" in value or "note" in value):
                found.append(value)
                i = end
                continue
            if isinstance(value, list) and value and all(isinstance(v, dict) and "do" in v for v in value):
                found.append(value)
                i = end
                continue
            if isinstance(value, dict) and "actions" in value:
                found.append(value)
                i = end
                continue
        i += 1
    return found


def wrap(example, kind):
    if isinstance(example, dict) and ("note" in example or "actions" in example):
        return example
    actions = example if isinstance(example, list) else [example]
    if kind == "tool":
        return {"actions": actions}
    return {"note": "", "actions": actions, "next": "done", "reply": ""}


def main():
    root = pathlib.Path(sys.argv[1])
    failures = []
    for path in sorted(root.glob("*.json")):
        if path.name == "cases.json":
            continue
        schema = json.loads(path.read_text(encoding="utf-8"))
        for meta in META:
            try:
                meta.check_schema(schema)
            except jsonschema.SchemaError as error:
                failures.append(f"{path.name} is not a valid {meta.__name__} schema: {error.message}")
    for case in json.loads((root / "cases.json").read_text(encoding="utf-8")):
        schema = json.loads((root / case["schema"]).read_text(encoding="utf-8"))
        validator = jsonschema.Draft202012Validator(schema)
        shown = examples((root / case["text"]).read_text(encoding="utf-8"))
        if len(shown) < case["least"]:
            failures.append(f"{case['text']}: found {len(shown)} examples, expected at least {case['least']}")
        for example in shown:
            instance = wrap(example, case["kind"])
            for error in validator.iter_errors(instance):
                failures.append(f"{case['text']} against {case['schema']}: {json.dumps(example)}: {error.message}")
                break
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
