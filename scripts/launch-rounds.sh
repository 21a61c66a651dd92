#!/bin/bash
# Twenty rounds of sixteen launches at the same moment, as when a user opens
# several caches together: round 1 on fresh slots, the others on deployed
# ones. Each round must give 16 slots, 16 viewers with 16 different caches, 16
# remembered caches and no message. Linux, without a display:
#   scripts/launch-rounds.sh [build/linux/TessraCacheView]
set -u
program=${1:-build/linux/TessraCacheView}
root=$(cd "$(dirname "$0")/.." && pwd)
d=$(mktemp -d); cp "$program" $d/TessraCacheView
ok=0
for r in $(seq 1 20); do
  for i in $(seq 1 16); do cp "$root/resources/sample.cache" $d/r$r-c$i.cache; done
  : > $d/err.txt
  for i in $(seq 1 16); do env -u DISPLAY $d/TessraCacheView $d/r$r-c$i.cache 2>>$d/err.txt >/dev/null & done
  wait
  sleep 0.3
  slots=$(ls -d $d/'!Tessra'/*/ | wc -l)
  lines=$(cat $d/'!Tessra'/*/standin-record.txt | awk -F'\t' -v r="r$r-" '$5 ~ r' | wc -l)
  distinct=$(cat $d/'!Tessra'/*/standin-record.txt | awk -F'\t' -v r="r$r-" '$5 ~ r {print $5}' | sort -u | wc -l)
  perslot=$(for s in $d/'!Tessra'/*/; do grep -c "r$r-" "$s/standin-record.txt"; done | sort -u | tr '\n' ' ')
  remembered=$(grep -c "r$r-" $d/TessraCacheView_ViewCache.ini)
  msgs=$(wc -c < $d/err.txt)
  echo "round $r: slots=$slots viewers=$lines distinct=$distinct per-slot=[$perslot] remembered=$remembered message-bytes=$msgs"
  [ "$slots" = 16 ] && [ "$lines" = 16 ] && [ "$distinct" = 16 ] && [ "$remembered" = 16 ] && [ "$msgs" = 0 ] && ok=$((ok+1))
  for s in $d/'!Tessra'/*/; do touch "$s/quit"; done
  for s in $d/'!Tessra'/*/; do while [ -e "$s/quit" ]; do sleep 0.05; done; done
done
echo "$ok of 20 rounds good"
rm -rf "$d"; [ "$ok" = 20 ]
