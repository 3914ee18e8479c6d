#!/usr/bin/python3
"""Writes small workbooks built to exhaust a reader's memory, for measuring the peak memory of
a load by hand:

    tools/hostile_workbooks.py OUTDIR
    /usr/bin/time -v build/release/cli/vantora-cli analyze OUTDIR/one_shared_string.xlsx

one_shared_string.xlsx  (~33 KB) one 30 MiB shared string that 400 cells show
deep_nesting.xlsx       (~257 KB) a sheet of 250 MiB of nested elements
long_token.xlsx         (~40 KB) a cell whose text is a single 40 MiB token

Each must end with a clear "Load error: ..." message and a modest peak (maximum resident set
size), never by exhausting memory.
"""
import os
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
    for name in ("one_shared_string.xlsx", "deep_nesting.xlsx", "long_token.xlsx"):
        path = os.path.join(out, name)
        print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
