#!/usr/bin/python3
"""Checks Krt's installed schemas with python3-jsonschema.

schemas_check.py SCHEMA_DIR
    every page schema is a valid draft-07 schema, titled after the type the
    provider description gives its page, the initial-values files of the
    root, Settings and task-settings pages are valid against their schemas,
    and each message registry is valid against the MessageRegistry schema of
    the version its @odata.type declares (tests/fixtures/registry holds the
    versions known here).
schemas_check.py SCHEMA_DIR PAGE=FILE...
    each FILE (a page body, e.g. taken from a request log) is valid against
    the schema of PAGE (root, settings, tasksettings, systeminventory); with
    PAGE "schema", FILE (a schema as it was published) is a valid draft-07
    schema.

Exit status 0 when everything holds; otherwise every fault is printed.
"""
import json
import os
import sys

import jsonschema

SCHEMAS = {
    "root": ("KRTSchema_Redfish.json", "/redfish/v1/systems/1/zkkrt/"),
    "settings": ("KRTSettingsSchema_Redfish.json", "/redfish/v1/systems/1/zkkrt/settings/"),
    "tasksettings": ("KRTTasksettings_Redfish.json", "/redfish/v1/systems/1/zkkrt/tasksettings/"),
    "systeminventory": ("KRTSystemInventorySchema_Redfish.json",
                        "/redfish/v1/systems/1/zkkrt/systeminventory/"),
}
INITIAL_VALUES = {
    "root": "KRT.json",
    "settings": "KRTSettings_Lyn10.json",
    "tasksettings": "KRTTasksettings.json",
}
REGISTRIES = ("KRTRegistryEN_Redfish.json", "KRTRegistryJP_Redfish.json")
REGISTRY_SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "registry")
DRAFT_07 = "http://json-schema.org/draft-07/schema#"


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def schema_of(folder, page):
    return load(os.path.join(folder, SCHEMAS[page][0]))


def faults_of(schema, document, label):
    validator = jsonschema.Draft7Validator(schema)
    return ["%s: %s at /%s" % (label, e.message, "/".join(str(p) for p in e.absolute_path))
            for e in validator.iter_errors(document)]


def check_installed(folder):
    faults = []
    broken = set()
    provider = load(os.path.join(folder, "KRTProvider_Lyn10.json"))
    types = {r["href"]: r["Type"] for r in provider.get("Resources", [])}
    for page, (name, href) in SCHEMAS.items():
        schema = schema_of(folder, page)
        if schema.get("$schema") != DRAFT_07:
            faults.append("%s: not a draft-07 schema" % name)
        try:
            jsonschema.Draft7Validator.check_schema(schema)
        except jsonschema.SchemaError as e:
            faults.append("%s: %s" % (name, e.message))
            broken.add(page)
        if href not in types:
            faults.append("provider description: no resource %s" % href)
        elif schema.get("title") != "#" + types[href]:
            faults.append("%s: title %r, the provider names %r" % (name, schema.get("title"), types[href]))
    for page, name in INITIAL_VALUES.items():
        if page not in broken:
            faults += faults_of(schema_of(folder, page), load(os.path.join(folder, name)), name)
    return faults


def registry_schemas():
    """{declared type: schema} of the MessageRegistry versions known here."""
    known = {}
    for name in sorted(os.listdir(REGISTRY_SCHEMAS)):
        schema = load(os.path.join(REGISTRY_SCHEMAS, name))
        jsonschema.Draft7Validator.check_schema(schema)
        known[schema["title"]] = schema
    return known


def check_registries(folder):
    faults = []
    known = registry_schemas()
    for name in REGISTRIES:
        registry = load(os.path.join(folder, name))
        declared = registry.get("@odata.type")
        if declared not in known:
            faults.append("%s: declares %r, none of the known versions %s" % (name, declared, sorted(known)))
            continue
        faults += faults_of(known[declared], registry, name)
    return faults


def check_pages(folder, pairs):
    faults = []
    for pair in pairs:
        page, _, path = pair.partition("=")
        if page == "schema" and path:
            try:
                jsonschema.Draft7Validator.check_schema(load(path))
            except jsonschema.SchemaError as e:
                faults.append("%s: %s" % (pair, e.message))
            continue
        if page not in SCHEMAS or not path:
            faults.append("bad argument %r" % pair)
            continue
        faults += faults_of(schema_of(folder, page), load(path), pair)
    return faults


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    if len(argv) > 2:
        faults = check_pages(argv[1], argv[2:])
    else:
        faults = check_installed(argv[1]) + check_registries(argv[1])
    for fault in faults:
        print(fault)
    print("%d fault(s)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
