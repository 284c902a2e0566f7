#!/usr/bin/env bash
# Conversion throughput of refshift-convert against `wc -l` on a generated
# MEDLINE download of at least 200 MB (LF and CR LF line ends), both read from
# the page cache, timed side by side with hyperfine; peak memory with
# /usr/bin/time.
#
# Environment: SIZE_MB (default 210), RUNS (default 15), BUILD_DIR (default
# build-bench, configured as a Release build).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BUILD_DIR:-$root/build-bench}
size_mb=${SIZE_MB:-210}
runs=${RUNS:-15}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
ninja -C "$build" refshift-convert >/dev/null
tool=$build/refshift-convert

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "generating ${size_mb} MB MEDLINE files in $tmp ..."
/usr/bin/python3 "$here/gen_medline.py" "$tmp/medline-lf.txt" "$size_mb"
/usr/bin/python3 "$here/gen_medline.py" "$tmp/medline-crlf.txt" "$size_mb" --crlf

# Both variants must give the same import file.
"$tool" -q -o "$tmp/lf.tva" "$tmp/medline-lf.txt"
"$tool" -q -o "$tmp/crlf.tva" "$tmp/medline-crlf.txt"
if ! cmp -s "$tmp/lf.tva" "$tmp/crlf.tva"; then
  echo "LF and CR LF inputs gave different import files" >&2
  exit 1
fi
rm -f "$tmp/lf.tva" "$tmp/crlf.tva"

for variant in lf crlf; do
  file=$tmp/medline-$variant.txt
  cat "$file" >/dev/null  # into the page cache
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$tmp/$variant.json" \
    "wc -l $file" "$tool -q -o /dev/null $file" >"$tmp/$variant.log" 2>&1
  wc_rss=$(/usr/bin/time -f %M wc -l "$file" 2>&1 >/dev/null)
  tool_rss=$(/usr/bin/time -f %M "$tool" -q -o /dev/null "$file" 2>&1 >/dev/null)
  /usr/bin/python3 - "$variant" "$file" "$tmp/$variant.json" "$wc_rss" "$tool_rss" <<'EOF'
import json, os, sys
variant, path, results, wc_rss, tool_rss = sys.argv[1:6]
size = os.path.getsize(path)
runs = json.load(open(results))["results"]
def rate(r, key):
    return size / r[key] / 1e6
wc, tool = runs
print(f"{variant.upper():>4} input, {size / 1e6:.1f} MB:")
for name, r, rss in (("wc -l", wc, wc_rss), ("refshift-convert", tool, tool_rss)):
    print(f"  {name:<17} median {r['median'] * 1000:7.1f} ms  {rate(r, 'median'):7.0f} MB/s"
          f"  (mean {rate(r, 'mean'):6.0f} MB/s, best {rate(r, 'min'):6.0f} MB/s)"
          f"  peak RSS {int(rss) / 1024:6.1f} MiB")
print(f"  conversion / wc -l throughput: {wc['median'] / tool['median']:.2f} (median),"
      f" {wc['min'] / tool['min']:.2f} (best runs)")
EOF
done
