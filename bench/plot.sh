#!/usr/bin/env bash
# bench/plot.sh CSV PNG: draws the ratio of each pass to its floor (from bench/run's
# bench.csv), at the small scale s and at 4s, with the targets 1.5 (MGR) and 2 (SAVE, STAT).
set -euo pipefail
csv=${1:?usage: plot.sh bench.csv ratios.png}
png=${2:?usage: plot.sh bench.csv ratios.png}
data=$(mktemp)
trap 'rm -f "$data"' EXIT
# One row per pass: its name, the ratio at s and at 4s.
awk -F, 'NR > 1 && $7 != "" {
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
    r[$1, $2] = $7
  }
  END { for (i = 1; i <= n; i++) print order[i], r[order[i], "s"], r[order[i], "4s"] }' "$csv" >"$data"
gnuplot <<GNUPLOT
set terminal pngcairo size 960,540 font "DejaVu Sans,11"
set output "$png"
set title "TolVanix: time of each pass / time of its floor (lower is better)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set logscale y 2
set yrange [0.5:*]
set ylabel "ratio to the floor (log scale)"
set grid ytics
set key top left
set xtics nomirror
set arrow from graph 0, first 1.5 to graph 1, first 1.5 nohead dt 2 lc rgb "#c03030"
set arrow from graph 0, first 2 to graph 1, first 2 nohead dt 3 lc rgb "#3030c0"
plot "$data" using 2:xtic(1) title "scale s", "" using 3 title "scale 4s", \\
     NaN with lines dt 2 lc rgb "#c03030" title "MGR target 1.5", \\
     NaN with lines dt 3 lc rgb "#3030c0" title "SAVE, STAT target 2"
GNUPLOT
