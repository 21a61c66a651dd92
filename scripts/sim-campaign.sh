#!/bin/sh
# Runs the launch simulation over many seeds, in parallel shards at low
# priority, and prints the seeds that failed and the time taken.
# usage: scripts/sim-campaign.sh [SEEDS] [SHARDS] [FIRST_SEED]
# The simulation program comes from the Linux build (cmake --preset linux).
set -eu
seeds=${1:-1000000}
shards=${2:-2}
first=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
program=${SIM_PROGRAM:-$root/build/linux/tests/simulation_tests}
out=${SIM_OUT:-$root/build/sim-campaign}
mkdir -p "$out"
per=$(( (seeds + shards - 1) / shards ))
start=$(date +%s)
i=0
while [ "$i" -lt "$shards" ]; do
  from=$(( first + i * per ))
  count=$per
  if [ $(( from + count )) -gt $(( first + seeds )) ]; then count=$(( first + seeds - from )); fi
  TESSRA_SIM_FIRST_SEED=$from TESSRA_SIM_SEEDS=$count \
    nice -n 19 "$program" > "$out/shard-$i.log" 2>&1 &
  i=$(( i + 1 ))
done
status=0
wait || status=$?
end=$(date +%s)
echo "seeds $seeds from $first in $shards shards: $(( end - start )) s"
grep -h "^seed \|^known seed " "$out"/shard-*.log || echo "no findings"
exit $status
