"""Writes a zip whose bytes depend on nothing but the files' names and
contents: every file under --stage, sorted by name, below one top folder;
every entry dated --epoch (seconds since 1970, read as UTC, so no time zone
enters), mode 0644, no owner or extra fields, deflated at level 9. The zip
is written beside its target and renamed into place when complete."""
import argparse
import os
import time
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stage", required=True, help="folder whose files go into the zip")
    parser.add_argument("--top", required=True, help="top folder inside the zip")
    parser.add_argument("--epoch", required=True, type=int, help="entry time, seconds since 1970 UTC")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    names = []
    for folder, _, files in os.walk(args.stage):
        for name in files:
            names.append(os.path.relpath(os.path.join(folder, name), args.stage).replace(os.sep, "/"))
    date_time = time.gmtime(args.epoch)[:6]
    partial = args.output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(names):
            entry = zipfile.ZipInfo(f"{args.top}/{name}", date_time)
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(args.stage, name), "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
