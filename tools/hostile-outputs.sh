#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates the hostile output cases and checks how vantora-cli ends each of them:
# links planted at output names and at the folders below the chosen one, a disk that fills up,
# a kill and a SIGTERM during an export, a standard output that cannot be written, control
# characters in labels and in the folder's name, a file name that is not UTF-8, 300 treatments
# (peak memory), a label too long to draw, and the hostile records of
# tools/hostile_workbooks.py (sums past any limit, designs of many treatments and stages, long
# lives, millions of findings, a pipe as the workbook). Cases that measure print their time,
# peak memory and exit status.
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

# Every file under its final name in DIR is whole; no temporary file is left (unless KEEP_TMP
# is given: a kill -9 leaves the files it was writing under their hidden names).
all_whole() { # DIR [KEEP_TMP]
  local f
  while IFS= read -r -d '' f; do
    case "$f" in
      */.*.tmp*) [ -n "${2:-}" ] && continue; echo "  left: $f"; return 1 ;;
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
check "kill during an export: no cut-off file under a final name" 'all_whole "$work/killed" keep_tmp'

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

# ---- Folders below the chosen one, and the hostile records ----
# Runs a command, keeping its status in $rc, its stderr in $work/err and printing its figures.
measure() { # NAME COMMAND...
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err"; rc=$?
  local s kb; read -r s kb < <(tail -1 "$work/time")
  peak=$((kb / 1024))
  echo "  $name: exit $rc, ${s} s, ${peak} MB"
}
hw="$work/hw"; "$py" "$(dirname "$0")/hostile_workbooks.py" "$hw" >/dev/null

for pair in "twosex-export twosex_figures --n-boot 0" "export-all figures"; do
  set -- $pair; command=$1 sub=$2; shift 2
  out="$work/linked_$sub"; mkdir -p "$out" "$work/elsewhere_$sub"
  ln -s "$work/elsewhere_$sub" "$out/$sub"
  "$cli" $command "$wb" "$out" "$@" >/dev/null 2>"$work/err"; rc=$?
  check "$command with a link at $sub: refused, nothing written" \
    '[ $rc = 1 ] && grep -q "is a link" "$work/err" && [ -z "$(ls -A "$work/elsewhere_$sub")" ] && [ "$(ls -A "$out")" = "$sub" ]'
done

measure "twosex of stage days whose sum overflows" "$cli" twosex "$hw/stage_days_huge.xlsx" --n-boot 0
check "stage days past 64 bits: a clear analysis error" '[ $rc = 1 ] && grep -q "^Analysis error: Lifespans above 100000 days" "$work/err"'
measure "twosex-export of the same" "$cli" twosex-export "$hw/stage_days_huge.xlsx" "$work/huge" --n-boot 0
check "twosex-export of them: refused, nothing written" '[ $rc = 1 ] && [ ! -e "$work/huge" ]'
measure "twosex of stage days whose sum would wrap" "$cli" twosex "$hw/stage_days_wrap.xlsx" --n-boot 0
check "a sum that would wrap small: refused, not a silent result" '[ $rc = 1 ] && grep -q "Lifespans above" "$work/err"'
"$cli" check "$hw/stage_days_wrap.xlsx" >"$work/out" 2>&1
check "check names the over-long life and says 'more than'" 'grep -q "lifespan_too_long" "$work/out" && grep -q "add up to more than 100000" "$work/out"'
"$cli" check "$hw/long_life_and_findings.xlsx" --json >"$work/out" 2>&1
check "check reports everything beside an over-long life" \
  'for k in id_duplicate lifespan_too_long egg_of_male egg_female_unknown; do grep -q "\"kind\": \"$k\"" "$work/out" || exit 1; done'
"$cli" check "$hw/no_individuals_stages.xlsx" >"$work/out" 2>&1
check "check of stage rows without individuals: stages_unknown_id each" '[ "$(grep -c stages_unknown_id "$work/out")" = 2 ]'
"$cli" check "$hw/stages_repeated.xlsx" >"$work/out" 2>&1
check "repeated and cyclic stage rows, a stage named Female: findings" \
  '[ "$(grep -c stages_repeated "$work/out")" = 2 ] && grep -q stages_name_clash "$work/out"'
"$cli" twosex "$hw/stages_repeated.xlsx" --n-boot 0 --json >"$work/out" 2>&1
check "the stage means count each stage once" 'grep -q "\"Egg\": 3.5," "$work/out" && grep -q "Female (pre-adult)" "$work/out"'

cp "$wb" "$work/bad$(printf '\377')name.xlsx"
"$cli" twosex-export "$work/bad$(printf '\377')name.xlsx" "$work/utf8" --n-boot 0 >/dev/null 2>&1
check "a file name that is not UTF-8: a workbook openpyxl reads, the name shown" \
  '"$py" -c "import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1])[\"run\"]; sys.exit(0 if any(r[1] and \"\ufffd\" in str(r[1]) for r in ws.iter_rows(values_only=True)) else 1)" "$work/utf8/twosex_results.xlsx"'
"$cli" twosex-export "$wb" "$work/esc$(printf '\033[31m\007')" --n-boot 0 >"$work/out" 2>&1
check "the echoed folder has its control characters escaped" '! grep -q $'"'"'[\x01-\x08\x0b-\x1f]'"'"' "$work/out" && grep -qF "esc\x1b[31m\x07" "$work/out"'

for size in single 1.5 double; do
  measure "twosex-export of 50 treatments of 20 stages at $size" "$cli" twosex-export "$hw/design_50x20.xlsx" "$work/d_$size" --n-boot 0 --size "$size"
  check "50 treatments, 20 stages at $size: exported below 1 GB" '[ $rc = 0 ] && [ "$peak" -lt 1024 ] && all_whole "$work/d_$size"'
done
"$cli" twosex-export "$wb" "$work/d_single" --n-boot 0 >"$work/out" 2>&1
check "a second export into the folder: the earlier figures removed, and said" 'grep -q "Removed [0-9]* files an earlier export left in twosex_figures" "$work/out" && [ ! -e "$work/d_single/twosex_figures/twosex_sxj_part13_300dpi.png" ]'

measure "twosex-export of 1,000 treatments with a bootstrap" "$cli" twosex-export "$hw/treatments_1000.xlsx" "$work/t1000" --n-boot 100 --seed 1
check "1,000 treatments: the comparison no sheet holds is refused at once" '[ $rc = 1 ] && [ "$peak" -lt 1024 ] && grep -q "would need up to" "$work/err" && [ ! -e "$work/t1000" ]'
measure "export-all of lives of about 100,000 days" "$cli" export-all "$hw/long_lives.xlsx" "$work/long_lives" --threads 8
check "long lives: exported below 1 GB" '[ $rc = 0 ] && [ "$peak" -lt 1024 ] && all_whole "$work/long_lives"'
measure "check of 2.5 million findings, JSON" "$cli" check "$hw/findings_2500000.xlsx" --json
check "2.5 million findings: listed, exit 0" '[ $rc = 0 ] && [ "$(grep -c "\"kind\"" "$work/out")" = 2499999 ]'
measure "twosex of one individual with 99,990 stage rows" "$cli" twosex "$hw/stage_rows_100000.xlsx" --n-boot 0
check "99,990 stage rows of one individual: a result" '[ $rc = 0 ]'

mkfifo "$work/pipe.xlsx"
measure "analyze of a pipe" timeout 10 "$cli" analyze "$work/pipe.xlsx"
check "a pipe as the workbook: refused at once" '[ $rc = 1 ] && grep -q "^Load error: Not a regular file" "$work/err"'

"$cli" export-all "$big" "$work/termed" >/dev/null 2>"$work/err" & pid=$!
sleep 2; kill -TERM $pid 2>/dev/null; wait $pid; rc=$?
# (A signal once every figure is written lets the archive finish: the export is then whole.)
check "SIGTERM during export-all: exit 143, says what is complete, no temporary file" \
  '[ $rc = 143 ] && grep -q "^Stopped: [0-9]* of [0-9]* files were written and are complete\|^All exports generated" "$work/out" "$work/err" && all_whole "$work/termed"'

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
