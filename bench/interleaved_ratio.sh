# Sourced by benchmarks that time a whole program against a floor program.
# interleaved_ratio NAME TARGET ROUNDS WORK OURS FLOOR
# Each round times both commands once (after one warm-up) with hyperfine,
# alternating the order; prints the medians and their ratio in the usual line.
interleaved_ratio() {
  local name=$1 target=$2 rounds=$3 work=$4 ours=$5 floor=$6 round
  local pair
  for round in $(seq "$rounds"); do
    if (( round % 2 )); then pair=("$ours" "$floor"); else pair=("$floor" "$ours"); fi
    hyperfine -N --style none --warmup 1 --runs 2 --export-csv "$work/r$round.csv" "${pair[@]}" >/dev/null
  done
  awk -F, -v ours="$ours" -v floor="$floor" -v name="$name" -v target="$target" '
    FNR == 1 { next }
    { median = $5 * 1000; if ($1 == ours) o[++no] = median; else if ($1 == floor) f[++nf] = median }
    function med(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      mo = med(o, no); mf = med(f, nf)
      printf "%s: ours %.1f ms | peer %.1f ms | ratio %.2f (target <= %s)\n", name, mo, mf, mo / mf, target
    }' "$work"/r*.csv
}
