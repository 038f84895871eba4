#!/usr/bin/env bash
# Times the make run on identifier lists of 65535 lines, most keys spelled in several letter
# cases. Usage: bench/make_run.sh [build-dir]   (default: build)
set -euo pipefail
build=${1:-build}
out="$(dirname "$0")/out/make_run"
rm -rf "$out"
mkdir -p "$out"
cp "$build/recase" "$out/recase"

# list NAME KEYS ENDING: 65535 identifiers from KEYS distinct keys in random letter case.
list() {
  awk -v keys="$2" -v ending="$3" 'BEGIN {
    srand(7)
    for (k = 0; k < 65535; k++) {
      w = "ident" (k % keys); s = ""
      for (i = 1; i <= length(w); i++) {
        c = substr(w, i, 1)
        s = s (rand() < 0.5 ? toupper(c) : c)
      }
      printf "%s%s", s, (ending == "lf" ? "\n" : "\r\n")
    }
  }' > "$out/$1.ID"
}

run() {
  list "$1" "$2" "$3"
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$out/recase" "-P$out/$1" -M || [ $? -eq 2 ]
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '%-40s %5d ms\n' "$1: $2 keys, $3" "$best"
}

run mixed 6000 crlf
run few 2 lf
run one 1 crlf
run distinct 65535 crlf
