"""Reads a ZIP the way a user's unzip would, independently of our code, and
prints what the tests check as one JSON document: the entry names in order,
the text files, and the kext's Info.plist (byte strings as hex)."""
import json
import plistlib
import sys
import zipfile


def plain(value):
    if isinstance(value, bytes):
        return value.hex()
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    if isinstance(value, list):
        return [plain(item) for item in value]
    return value


def main(path):
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad is not None:
            raise SystemExit("corrupt entry: " + bad)
        names = archive.namelist()
        texts = {name: archive.read(name).decode("utf-8") for name in names if name.endswith(".txt")}
        plist_name = "Portsmith_Work/Portwright.kext/Contents/Info.plist"
        plist = plain(plistlib.loads(archive.read(plist_name))) if plist_name in names else None
    json.dump({"entries": names, "texts": texts, "plist": plist}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
