#!/usr/bin/env bash
# Regenerates the hostile output cases and checks how vantora-cli ends each of them:
# links planted at output names, a disk that fills up, a kill during an export, a standard
# output that cannot be written, control characters in labels, 300 treatments (peak memory),
# and a label too long to draw.
#   tools/hostile-outputs.sh [VANTORA_CLI]     (default build/ci/cli/vantora-cli)
# Prints one line per case and, last, "N passed, M failed". Some cases need root (a small
# tmpfs); without it the full disk is a file size limit instead.
set -u
cli=$(readlink -f "${1:-build/ci/cli/vantora-cli}")
py=/usr/bin/python3
work=$(mktemp -d); trap 'mountpoint -q "$work/disk" && umount "$work/disk"; rm -rf "$work"' EXIT
pass=0 fail=0
ok() { pass=$((pass+1)); echo "ok:   $1"; }
bad() { fail=$((fail+1)); echo "FAIL: $1"; }
check() { if eval "$2"; then ok "$1"; else bad "$1"; fi; }

# A workbook of N treatments named by LABEL_EXPR (a Python expression of i).
make_workbook() { # FILE N LABEL_EXPR
  "$py" - "$1" "$2" "$3" <<'PY'
import sys, random, openpyxl
out, n, expr = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(7)
wb = openpyxl.Workbook(); ind = wb.active; ind.title = "individuals"
eggs = wb.create_sheet("eggs")
ind.append(["Treatment", "ID", "Sex", "ImmatureDays", "AdultDays"])
eggs.append(["Treatment", "FemaleID", "AdultDay", "Eggs"])
for i in range(n):
    label = eval(expr)
    for k in range(8):
        sex = "F" if k % 2 == 0 else "M"
        adult = rng.randint(5, 20)
        ind.append([label, k + 1, sex, rng.randint(8, 14), adult])
        if sex == "F":
            for d in range(1, adult + 1):
                eggs.append([label, k + 1, d, rng.randint(0, 9)])
wb.save(out)
PY
}

# A PNG whose chunks all check up to IEND, or a JPEG from its start to its end marker.
image_whole() { # FILE
  "$py" - "$1" <<'PY'
import sys, struct, zlib
data = open(sys.argv[1], "rb").read()
if sys.argv[1].endswith(".jpg"):
    sys.exit(0 if data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9" else 1)
if data[:8] != b"\x89PNG\r\n\x1a\n": sys.exit(1)
at = 8
while at + 12 <= len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 4:at + 8 + n]
    if len(body) != n + 4 or struct.unpack(">I", data[at + 8 + n:at + 12 + n])[0] != zlib.crc32(body): sys.exit(1)
    if kind == b"IEND": sys.exit(0)
    at += 12 + n
sys.exit(1)
PY
}

# Every file under its final name in DIR is whole; no temporary file is left.
all_whole() { # DIR
  local f
  while IFS= read -r -d '' f; do
    case "$f" in
      */.*.tmp*) echo "  left: $f"; return 1 ;;
      *.png|*.jpg) image_whole "$f" || { echo "  broken: $f"; return 1; } ;;
      *.pdf) pdfinfo "$f" >/dev/null 2>&1 || { echo "  broken: $f"; return 1; } ;;
      *.xlsx|*.zip) unzip -tq "$f" >/dev/null 2>&1 || { echo "  broken: $f"; return 1; } ;;
      *.eps) tail -c 200 "$f" | grep -q '%%EOF' || { echo "  broken: $f"; return 1; } ;;
    esac
  done < <(find "$1" -type f -print0 2>/dev/null)
  return 0
}

wb="$work/small.xlsx"; make_workbook "$wb" 3 '"T%d" % i'

# Links planted at output names are replaced, their targets left alone.
out="$work/links"; mkdir -p "$out/figures"; echo precious >"$work/victim"
for name in results.xlsx LifeTable_Report.pdf LifeTable_Outputs.zip figures/overlay_lx_300dpi.png; do
  ln -s "$work/victim" "$out/$name"
done
"$cli" export-all "$wb" "$out" >/dev/null 2>&1
check "planted links are replaced, not followed" \
  '[ "$(cat "$work/victim")" = precious ] && [ ! -L "$out/results.xlsx" ] && [ ! -L "$out/figures/overlay_lx_300dpi.png" ] && all_whole "$out"'

# A disk that fills up: a clear message, and no cut-off file under a final name.
mkdir -p "$work/disk"
if mount -t tmpfs -o size=3m tmpfs "$work/disk" 2>/dev/null; then
  "$cli" export-all "$wb" "$work/disk/out" >/dev/null 2>"$work/full.err"; rc=$?
  disk="tmpfs of 3 MB"
else
  (trap '' XFSZ; ulimit -f 2048; exec "$cli" export-all "$wb" "$work/disk/out") >/dev/null 2>"$work/full.err"; rc=$?
  disk="2 MB file size limit"
fi
check "full disk ($disk): exit 1 with one message, no cut-off file" \
  '[ $rc = 1 ] && grep -q "^Export error: Cannot write .*: \(No space left on device\|File too large\)\.$" "$work/full.err" && all_whole "$work/disk/out"'
sed 's/^.*\r//; s/^/  /' "$work/full.err" | tail -1

# A kill during an export leaves no cut-off file under a final name.
big="$work/big.xlsx"; make_workbook "$big" 40 '"T%03d" % i'
"$cli" export-all "$big" "$work/killed" >/dev/null 2>&1 & pid=$!
sleep 2; kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null
check "kill during an export: no cut-off file under a final name" 'all_whole "$work/killed"'

# A standard output that cannot be written fails the command.
"$cli" analyze "$wb" >/dev/full 2>"$work/devfull.err"; rc=$?
check "analyze > /dev/full: exit 1, Write error" \
  '[ $rc = 1 ] && grep -qx "Write error: standard output: No space left on device." "$work/devfull.err"'

# Control characters in labels reach the terminal escaped.
# (the workbook stores them as _xHHHH_ escapes, which the reader decodes)
esc="$work/esc.xlsx"; make_workbook "$esc" 2 '"red_x001B_[31m%d_x0007_" % i'
"$cli" analyze "$esc" >"$work/esc.out" 2>&1
check "control characters in labels are escaped" \
  '! grep -q $'"'"'[\x01-\x08\x0b-\x1f\x7f]'"'"' "$work/esc.out" && grep -qF "red\x1b[31m0\x07" "$work/esc.out"'

# 300 treatments: bounded memory.
many="$work/many.xlsx"; make_workbook "$many" 300 '"Treatment %03d" % i'
/usr/bin/time -v "$cli" export-all "$many" "$work/many" >/dev/null 2>"$work/many.time"; rc=$?
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/many.time")
check "export-all of 300 treatments: exit 0, peak ${rss:-?} kB below 500 MB" \
  '[ $rc = 0 ] && [ "${rss:-999999999}" -lt 512000 ] && all_whole "$work/many"'

# A label too long to draw: one message, nothing written.
long="$work/long.xlsx"; make_workbook "$long" 2 '("L%d" % i) + "x" * 3000'
"$cli" export-all "$long" "$work/long_out" >/dev/null 2>"$work/long.err"; rc=$?
check "export-all with a label too long to draw: exit 1, nothing written" \
  '[ $rc = 1 ] && grep -q "too large" "$work/long.err" && [ ! -e "$work/long_out" ]'
sed 's/^.*\r//; s/^/  /' "$work/long.err" | tail -1 | cut -c1-160
"$cli" chart "$long" "$work/long_chart" --format jpg >/dev/null 2>"$work/chart.err"; rc=$?
check "chart with a label too long to draw: exit 1, nothing written" \
  '[ $rc = 1 ] && grep -q "too large" "$work/chart.err" && [ ! -e "$work/long_chart" ]'

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
