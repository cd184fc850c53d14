#!/usr/bin/env python3
"""The documents as a script reads them: runs trevik on each real list in the
text, json and csv formats (each with -o), reads the JSON with the json module
and the CSV with the csv module, and holds both against the text report and
the console of the same run: the groups and their entries, the per-area
counts, the counts of the reading line and the statistics. Each entry's line
and offset must point at its line in the list.

Usage: check_documents.py <trevik executable> <folder of the real lists>
"""

import csv
import json
import os
import re
import subprocess
import sys
import tempfile

# The options under which tests/e2e/real_lists_e2e_test.cpp runs each list.
RUNS = [
    ("walnut-cpm_PCB_DIR226", ["-Apath: ", "-f13,0,20"]),
    ("walnut-cpm_SF_SFFILES.226", ["-Apath:", "-a-1"]),
    ("walnut-cpm_00-INDEX.TXT", ["-A-", "-f13,0,20"]),
    ("walnut-cpm_RBBS_ALL.DIR", ["-Apath: ", "-S\\simtel", "-S\\cpm", "-f13,1024,0"]),
    ("BFDS_FILES.BBS", ["-A-"]),
    ("BFDSLIST.TXT", ["-AArea: "]),
]

BANNER = b"Trevik V1.03  Finds probable duplicates in BBS file lists.\n\n"
CSV_HEADER = ["group", "role", "area", "name", "size", "line", "offset", "text"]
# The report's lines are the list's bytes; the documents decode them with the
# default charset.
CHARSET = "cp437"


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise Failure("%s: %r, expected %r" % (what, actual, expected))


def decoded(data):
    return data.decode(CHARSET)


def size_option(options):
    """The three values of -f, or zeros without it."""
    values = (0, 0, 0)
    for option in options:
        if option.startswith("-f"):
            values = tuple(int(value) for value in option[2:].split(","))
    return values


def run(trevik, arguments, folder):
    result = subprocess.run([trevik] + arguments, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect_equal(result.returncode, 0, "status of trevik %s" % " ".join(arguments))
    expect_equal(result.stderr, b"", "standard error of trevik %s" % " ".join(arguments))
    return result.stdout


def console_counts(console):
    """The three numbers of "Found ... files, ... skipped and ... area tags."
    and the count of the "dupes found" line (0 for "no dupes found.")."""
    expect(console.startswith(BANNER), "the console begins with the banner")
    found = re.findall(rb"\nFound (\d+) files, (\d+) skipped and (\d+) area tags\.\n", console)
    expect_equal(len(found), 1, "reading lines on the console")
    expect(console.endswith(b"freeing memory..\n"), "the console ends with freeing memory..")
    # The last line but one, behind the progress line's wipe.
    last = console.split(b"\n")[-3].split(b"\r")[-1]
    if last == b"no dupes found.":
        dupes = 0
    else:
        match = re.fullmatch(rb"(\d+) dupes found\.", last)
        expect(match is not None, "a dupes found line: %r" % last[-80:])
        dupes = int(match.group(1))
    return tuple(int(number) for number in found[0]), dupes


def parse_report(report):
    """The groups (lists of (area, line text) in report order), the per-area
    counts and the statistics' figures of a text report."""
    head = b"\nFiles with similar names:\n\n"
    areas_marker = b"\n\nAreas with possible dupes:\n\n"
    statistics_marker = b"\n\nStatistics:\n\n"
    expect(report.startswith(head), "the report begins with its heading")
    areas_at = report.index(areas_marker)
    statistics_at = report.index(statistics_marker)

    lines = report[len(head):areas_at].split(b"\n")
    expect_equal(lines[-1], b"", "the groups end with a line end")
    groups = []
    entries = []
    area = None
    for line in lines[:-1]:
        if line == b"":
            expect(entries, "a group with entries before its empty line")
            groups.append(entries)
            entries = []
            area = None
        elif line.startswith(b"Area: "):
            area = decoded(line[len(b"Area: "):])
        else:
            expect(line.startswith(b"  "), "an entry line in two blanks: %r" % line[:80])
            expect(area is not None, "an area heading before the first entry of a group")
            entries.append((area, decoded(line[2:])))
    expect_equal(entries, [], "entries after the last group's empty line")

    area_counts = []
    area_lines = report[areas_at + len(areas_marker):statistics_at].split(b"\n")
    expect_equal(area_lines[-1], b"", "the per-area section ends with a line end")
    for line in area_lines[:-1]:
        name, count = line.rsplit(b": ", 1)
        expect(len(count) >= 4 and count.isdigit(), "a count of four digits or more: %r" % line)
        area_counts.append((decoded(name), int(count)))

    figures = {}
    for line in report[statistics_at + len(statistics_marker):].split(b"\n")[:-1]:
        label, value = line.split(b":", 1)
        figures[label.decode()] = value.strip().decode()
    return groups, area_counts, figures


def list_line(data, offset):
    """The list's line that begins at `offset`, as the DOS flavour reads it
    when the line holds no stray carriage return, Ctrl-Z or NUL (None
    otherwise): without the CR of its CR LF, cut at 249 characters."""
    end = data.find(b"\n", offset)
    line = data[offset:] if end < 0 else data[offset:end]
    if line.endswith(b"\r"):
        line = line[:-1]
    if b"\r" in line or b"\x1a" in line or b"\x00" in line:
        return None
    return decoded(line[:249])


def size_at(text, column):
    """The size that -f reads at `column`: blanks passed over, then the
    digits found there."""
    rest = text[column:].lstrip(" ")
    digits = ""
    for character in rest:
        if not "0" <= character <= "9":
            break
        digits += character
    return int(digits) if digits else 0


def check_list(trevik, folder, list_name, options, work):
    data = open(os.path.join(folder, list_name), "rb").read()
    report_file = os.path.join(work, "report.txt")
    json_file = os.path.join(work, "document.json")
    csv_file = os.path.join(work, "document.csv")
    for name in (report_file, json_file, csv_file):
        if os.path.exists(name):
            os.remove(name)
    text_console = run(trevik, options + ["-o" + report_file, list_name], folder)
    json_console = run(trevik, options + ["--format=json", "-o" + json_file, list_name], folder)
    csv_console = run(trevik, options + ["--format=csv", "-o" + csv_file, list_name], folder)
    expect_equal(json_console, text_console, "the console of the json run")
    expect_equal(csv_console, text_console, "the console of the csv run")
    (files, skipped, area_tags), dupes_found = console_counts(text_console)

    if dupes_found == 0:
        # A text report without dupes is not written.
        expect(not os.path.exists(report_file), "no text report without dupes")
        groups, area_counts, figures = [], [], None
    else:
        groups, area_counts, figures = parse_report(open(report_file, "rb").read())

    json_bytes = open(json_file, "rb").read()
    expect(json_bytes.endswith(b"}\n"), "the JSON ends with }\\n")
    expect(b"\r" not in json_bytes, "the JSON has line feeds alone")
    document = json.loads(json_bytes.decode("utf-8"))
    column, min_size, max_difference = size_option(options)
    expect_equal(
        [document[key] for key in ("program", "version", "list", "charset")], ["trevik", "1.03", list_name, "cp437"],
        "the JSON's program, version, list and charset")
    expect_equal(
        [document[key] for key in ("files_checked", "files_skipped", "area_tags", "possible_dupes")],
        [files, skipped, area_tags, dupes_found], "the JSON's counts against the console")
    expect_equal([document[key] for key in ("size_column", "min_size", "max_size_difference")],
                 [column, min_size, max_difference], "the JSON's -f values")
    if figures is not None:
        expect_equal([int(figures[key]) for key in ("Files checked", "No. of skipped files", "Areas checked for dupes",
                                                     "No. of possible dupes")],
                     [files, skipped, area_tags, dupes_found], "the statistics against the console")
    expect_equal([(area["area"], area["possible_dupes"]) for area in document["areas"]], area_counts,
                 "the JSON's areas against the per-area section")
    expect_equal(len(document["groups"]), len(groups), "the number of groups")

    rows = []
    members = 0
    for number, (group, reported) in enumerate(zip(document["groups"], groups), 1):
        expect_equal(group["group"], number, "the group's number")
        entries = group["entries"]
        where = "group %d" % number
        expect_equal([(entry["area"], entry["text"]) for entry in entries], reported, where + ": areas and texts")
        expect_equal([entry["role"] for entry in entries], ["member"] * (len(entries) - 1) + ["leader"],
                     where + ": roles")
        members += len(entries) - 1
        for entry in entries:
            text = entry["text"]
            what = "%s: %s" % (where, text[:60])
            first = text.replace("\t", " ").split(" ")[0]
            expect_equal(entry["name"], first[:13], what + ": name")
            if column == 0:
                expect_equal(entry["size"], None, what + ": size")
            else:
                expect_equal(entry["size"], size_at(text, column), what + ": size")
            offset = entry["offset"]
            expect(offset == 0 or data[offset - 1:offset] == b"\n", what + ": the offset begins a line")
            expect_equal(entry["line"], data.count(b"\n", 0, offset) + 1, what + ": line number")
            from_list = list_line(data, offset)
            if from_list is not None:
                expect_equal(text, from_list, what + ": the line at its offset")
            rows.append([str(number), entry["role"], entry["area"], entry["name"],
                         "" if entry["size"] is None else str(entry["size"]), str(entry["line"]), str(offset), text])
    expect_equal(members, dupes_found, "the members of the groups against the possible dupes")

    csv_bytes = open(csv_file, "rb").read()
    expect(not csv_bytes.startswith(b"\xef\xbb\xbf"), "the CSV has no byte order mark")
    expect(csv_bytes.endswith(b"\r\n"), "the CSV ends with CR LF")
    expect_equal(csv_bytes.count(b"\n"), csv_bytes.count(b"\r\n"), "line feeds of the CSV with their CR")
    with open(csv_file, newline="", encoding="utf-8") as stream:
        table = list(csv.reader(stream, strict=True))
    expect_equal(table[0], CSV_HEADER, "the CSV's header row")
    expect_equal(len(table) - 1, len(rows), "the CSV's rows against the JSON's entries")
    for row, expected in zip(table[1:], rows):
        expect_equal(row, expected, "a CSV row")
    return len(groups), dupes_found, files


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    trevik = os.path.abspath(sys.argv[1])
    folder = sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="trevik-documents-") as work:
        for list_name, options in RUNS:
            try:
                groups, dupes, files = check_list(trevik, folder, list_name, options, work)
                print("%s: %d files, %d groups, %d possible dupes: the JSON and the CSV agree with the report" %
                      (list_name, files, groups, dupes))
            except (Failure, KeyError, ValueError) as failure:
                failures += 1
                print("%s: FAILED: %s" % (list_name, failure))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
