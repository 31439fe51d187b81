"""Checks the tool and reply schemas against the JSON Schema metaschemas and
validates every JSON example shown in a prompt text against its schema:
whole replies, action objects, lists of actions, and target fragments such
as {"id":3} (which must fit a drag end or a stroke point).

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
            if isinstance(value, dict) and value:
                found.append(value)
                i = end
                continue
        i += 1
    return found


def wraps(example, kind):
    """The instances an example may stand for; it is valid when one validates."""
    if isinstance(example, dict) and ("note" in example or "actions" in example):
        return [example]
    if isinstance(example, dict) and "do" not in example:
        spot = {"x": 0, "y": 0}
        actions = [{"do": "drag", "from": example, "to": spot}, {"do": "drag", "from": spot, "to": example},
                   {"do": "stroke", "points": [example, spot]}]
    else:
        actions = example if isinstance(example, list) else [example]
        if kind == "tool":
            return [{"actions": actions}]
        return [{"note": "", "actions": actions, "next": "done", "reply": ""}]
    if kind == "tool":
        return [{"actions": [a]} for a in actions]
    return [{"note": "", "actions": [a], "next": "done", "reply": ""} for a in actions]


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
            instances = wraps(example, case["kind"])
            if not any(validator.is_valid(instance) for instance in instances):
                error = next(validator.iter_errors(instances[0]))
                failures.append(f"{case['text']} against {case['schema']}: {json.dumps(example)}: {error.message}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
