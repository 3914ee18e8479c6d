#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes small workbooks built to exhaust a reader's memory, for measuring the peak memory of
a load by hand:

    tools/hostile_workbooks.py OUTDIR
    /usr/bin/time -v build/release/cli/vantora-cli analyze OUTDIR/one_shared_string.xlsx

one_shared_string.xlsx  (~33 KB) one 30 MiB shared string that 400 cells show
deep_nesting.xlsx       (~257 KB) a sheet of 250 MiB of nested elements
long_token.xlsx         (~40 KB) a cell whose text is a single 40 MiB token

Each must end with a clear "Load error: ..." message and a modest peak (maximum resident set
size), never by exhausting memory.

Records that are valid workbooks but hostile to the analyses and exports (run the commands the
closing note lists on each; every one must end with a clear message or a correct result, in
bounded memory and time):

stage_days_huge.xlsx        stage days of +-9.2e18 whose sum would overflow 64 bits
stage_days_wrap.xlsx        stage days whose 64-bit sum would wrap to a small number
long_life_and_findings.xlsx a life over 100,000 days beside duplicate IDs, eggs of a male and
                            unknown IDs: `check` must list them all
no_individuals_stages.xlsx  an individuals sheet without rows and two stage rows
stages_repeated.xlsx        duplicate and cyclic stage rows, and a pre-adult stage "Female"
design_50x20.xlsx           50 treatments of 20 pre-adult stages
treatments_300.xlsx         300 treatments (export-all time and memory)
treatments_1000.xlsx        1,000 treatments (twosex --json, twosex-export)
long_lives.xlsx             four treatments of adults living about 100,000 days
stages_10000.xlsx           one treatment of 10,000 pre-adult stages (curves memory)
findings_2500000.xlsx       500,000 individuals of five findings each (data check memory)
stage_rows_100000.xlsx      one individual with 99,990 stage rows (stage look-ups)
"""
import os
import random
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
MIB = 1 << 20


def inline(text):
    return '<c t="inlineStr"><is><t>%s</t></is></c>' % text


def row(*cells):
    return "<row>" + "".join(cells) + "</row>"


def sheet(rows):
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, rows)


INDIVIDUALS_HEADER = row(*(inline(h) for h in ("Treatment", "ID", "Sex", "ImmatureDays", "AdultDays")))
EGGS = sheet(row(*(inline(h) for h in ("Treatment", "FemaleID", "AdultDay", "Eggs")))
             + row(inline("A"), "<c><v>1</v></c>", "<c><v>1</v></c>", "<c><v>4</v></c>"))


def write_workbook(path, individuals_part, shared_strings=None):
    workbook = ('<workbook xmlns="%s" xmlns:r="%s"><sheets>'
                '<sheet name="individuals" sheetId="1" r:id="rId1"/>'
                '<sheet name="eggs" sheetId="2" r:id="rId2"/></sheets></workbook>' % (MAIN, REL))
    rels = ('<Relationships xmlns="%s">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/worksheet" Target="worksheets/sheet2.xml"/>'
            % (PKG, REL, REL))
    if shared_strings is not None:
        rels += '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % REL
    rels += "</Relationships>"
    package = ('<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("_rels/.rels", package)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        z.writestr("xl/worksheets/sheet1.xml", individuals_part)
        z.writestr("xl/worksheets/sheet2.xml", EGGS)
        if shared_strings is not None:
            z.writestr("xl/sharedStrings.xml",
                       '<sst xmlns="%s">%s</sst>' % (MAIN, "".join(
                           "<si><t>%s</t></si>" % s for s in shared_strings)))


def cell(value):
    if value is None:
        return "<c/>"
    if isinstance(value, str):
        return inline(value.replace("&", "&amp;").replace("<", "&lt;"))
    return "<c><v>%r</v></c>" % value


def records(path, individuals, eggs, stages=None):
    """A workbook of the three sheets from lists of rows (header first)."""
    sheets = [("individuals", individuals), ("eggs", eggs)]
    if stages is not None:
        sheets.append(("stages", stages))
    workbook = '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (
        MAIN, REL, "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i + 1, i + 1)
                           for i, (name, _) in enumerate(sheets)))
    rels = '<Relationships xmlns="%s">%s</Relationships>' % (PKG, "".join(
        '<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
        % (i + 1, REL, i + 1) for i in range(len(sheets))))
    package = ('<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("_rels/.rels", package)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        for i, (_, rows) in enumerate(sheets):
            with z.open("xl/worksheets/sheet%d.xml" % (i + 1), "w") as part:
                part.write(('<worksheet xmlns="%s"><sheetData>' % MAIN).encode())
                for r in rows:
                    part.write(row(*(cell(v) for v in r)).encode())
                part.write(b"</sheetData></worksheet>")


IND = ["Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"]
EGG = ["Treatment", "FemaleID", "AdultDay", "Eggs"]
STG = ["Treatment", "ID", "Stage", "Days"]


def cohort(label, n, rng, stages=0, adult=(5, 20), ids_from=1, laying_days=60):
    """n individuals of a treatment, half females with eggs on each of their first adult days
    (at most `laying_days`), each with `stages` pre-adult stages of 1-3 days."""
    ind, egg, stg = [], [], []
    for k in range(n):
        i = ids_from + k
        sex = "F" if k % 2 == 0 else "M"
        days = [rng.randint(1, 3) for _ in range(stages)] or [rng.randint(8, 14)]
        a = rng.randint(*adult)
        ind.append([label, i, sex, sum(days), a])
        stg += [[label, i, "S%02d" % s, d] for s, d in enumerate(days)] if stages else []
        if sex == "F":
            egg += [[label, i, d, rng.randint(0, 9)] for d in range(1, min(a, laying_days) + 1)]
    return ind, egg, stg


def design(path, treatments, stages=0, n=8, adult=(5, 20)):
    rng = random.Random(7)
    ind, egg, stg = [IND], [EGG], [STG]
    for t in range(treatments):
        a, b, c = cohort("T%04d" % t, n, rng, stages, adult)
        ind += a
        egg += b
        stg += c
    records(path, ind, egg, stg if stages else None)


def hostile_records(out):
    huge = 9.2e18
    records(os.path.join(out, "stage_days_huge.xlsx"),
            [IND] + [["A", i, "F", 5, 3] for i in range(1, 41)],
            [EGG] + [["A", i, 1, 4] for i in range(1, 41)],
            [STG] + [["A", i, s, huge if (i + k) % 2 else -huge]
                     for i in range(1, 41) for k, s in enumerate(("Egg", "L1", "L2"))])
    records(os.path.join(out, "stage_days_wrap.xlsx"),
            [IND, ["A", 1, "F", 5, 3], ["A", 2, "M", 5, 3]], [EGG, ["A", 1, 1, 4]],
            [STG] + [["A", 1, "S%d" % k, 1e15] for k in range(9224)] + [["A", 2, "Egg", 5]])
    records(os.path.join(out, "long_life_and_findings.xlsx"),
            [IND, ["A", 1, "F", 10, 5], ["A", 1, "M", 10, 5], ["A", 3, "M", 10, 200000]],
            [EGG, ["A", 3, 1, 4], ["A", 9, 1, 4]])
    records(os.path.join(out, "no_individuals_stages.xlsx"), [IND], [EGG],
            [STG, ["A", 1, "Egg", 3], ["A", 2, "Egg", 2]])
    records(os.path.join(out, "stages_repeated.xlsx"),
            [IND, ["A", 1, "F", 7, 2], ["A", 2, "F", 7, 2]], [EGG, ["A", 1, 1, 3], ["A", 2, 1, 3]],
            [STG, ["A", 1, "Egg", 3], ["A", 1, "Egg", 3], ["A", 1, "Female", 4],
             ["A", 2, "Egg", 4], ["A", 2, "Female", 2], ["A", 2, "Egg", 1]])
    design(os.path.join(out, "design_50x20.xlsx"), 50, stages=20, n=6)
    design(os.path.join(out, "treatments_300.xlsx"), 300)
    design(os.path.join(out, "treatments_1000.xlsx"), 1000, n=4)
    design(os.path.join(out, "long_lives.xlsx"), 4, n=6, adult=(99000, 99900))
    rng = random.Random(7)
    ind, egg, stg = cohort("A", 4, rng, stages=10000)
    records(os.path.join(out, "stages_10000.xlsx"), [IND] + ind, [EGG] + egg[:50], [STG] + stg)
    # Five findings a row: empty Treatment, a duplicate ID, a negative and a fractional day
    # count, an unknown sex word.
    records(os.path.join(out, "findings_2500000.xlsx"),
            [IND] + [["", 1, "Q", -1, 2.5]] * 500000, [EGG])
    records(os.path.join(out, "stage_rows_100000.xlsx"), [IND, ["A", 1, "F", 99990, 3]],
            [EGG, ["A", 1, 1, 4]], [STG] + [["A", 1, "S%06d" % k, 1] for k in range(99990)])


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: hostile_workbooks.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    records = "".join(row('<c t="s"><v>0</v></c>', "<c><v>%d</v></c>" % i) for i in range(1, 401))
    write_workbook(os.path.join(out, "one_shared_string.xlsx"),
                   sheet(INDIVIDUALS_HEADER + records), ["x" * (30 * MIB)])

    depth = (250 * MIB) // len("<a></a>")
    write_workbook(os.path.join(out, "deep_nesting.xlsx"),
                   '<worksheet xmlns="%s">' % MAIN + "<a>" * depth + "</a>" * depth + "</worksheet>")

    write_workbook(os.path.join(out, "long_token.xlsx"),
                   sheet(INDIVIDUALS_HEADER + row(inline("x" * (40 * MIB)))))
    hostile_records(out)
    for name in sorted(os.listdir(out)):
        path = os.path.join(out, name)
        print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
