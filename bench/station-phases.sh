#!/usr/bin/env bash
# Where a module's time goes in `qv880 station`, for modules plugged in at the same moment on
# emulated 9600 8N1 lines: each line of `station --json` is stamped as it arrives, and every module's
# time from its link appearing to its record committed is cut into phases, with the median and p90
# of each. Then the CPU the station and the simulators took, per module, over the round.
#   watcher   link made -> module appeared        opened    -> reading: the port opened
#   read      reading   -> waiting for an ID      id        -> writing: the ID out of the lease, durable
#   write     writing   -> verifying (acknowledged)  verify -> committing (read back)
#   commit    committing -> finished (record durable in the journal)
# Usage: bench/station-phases.sh [build dir] [modules at once...]   (default: build 16 64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
counts=("$@")
((${#counts[@]})) || counts=(16 64)
tool=$build/tools/cli/qv880
sim=$build/tools/module-sim/qv880-sim
cmake --build "$build" --target qv880 qv880-sim >/dev/null

# shellcheck source=../scripts/lib/background.sh
source scripts/lib/background.sh
begin_background_work

profile=(--band 433M --freq 433.5 --target 7 --power 11dBm)
ticks=$(getconf CLK_TCK)

# Seconds of CPU (user and system) process `1` has taken so far, its waited-for children included.
cpu_of() { awk -v t="$ticks" '{ printf "%.3f\n", ($14 + $15 + $16 + $17) / t }' "/proc/$1/stat"; }

wait_for_lines() {
  local file=$1 pattern=$2 count=$3 i
  for ((i = 0; i < 1200; i++)); do
    (($(grep -c -- "$pattern" "$file" 2>/dev/null || true) >= count)) && return 0
    sleep 0.05
  done
  echo "timed out waiting for $count \"$pattern\" in $file" >&2
  return 1
}

round() {
  local n=$1 dir="$work/round-$1" k station sims=() station_cpu sims_cpu=0 c
  mkdir -p "$dir"
  # Stamped by a reader of its own, so that the station's output is not held up by the stamping.
  XDG_STATE_HOME="$dir/state" "$tool" station --json --watch "$dir/mod*" --id-range 1-60000 --db "sqlite:$dir/station.db" \
    --station bench "${profile[@]}" \
    > >(perl -MTime::HiRes=time -ne '$| = 1; printf "%.6f %s", time, $_' >"$dir/events") 2>"$dir/err" &
  station=$!
  pids+=($station)
  wait_for_lines "$dir/events" '"event":"started"' 1
  station_cpu=$(cpu_of "$station")
  for ((k = 1; k <= n; k++)); do
    "$sim" --link "$dir/mod$k" --line-timing >/dev/null 2>&1 &
    sims+=($!)
    pids+=($!)
  done
  wait_for_lines "$dir/events" '"event":"module_finished"' "$n"
  station_cpu=$(awk -v a="$(cpu_of "$station")" -v b="$station_cpu" 'BEGIN { print a - b }')
  for ((k = 1; k <= n; k++)); do
    stat -c "link %.9Z $dir/mod$k" "$dir/mod$k" >>"$dir/links"
    c=$(cpu_of "${sims[k - 1]}")
    sims_cpu=$(awk -v a="$sims_cpu" -v c="$c" 'BEGIN { print a + c }')
  done
  kill -TERM "$station"
  wait "$station" || true
  for c in "${sims[@]}"; do kill "$c" 2>/dev/null || true; done

  printf '  %d at once: %d modules, %s passed\n' "$n" "$n" \
    "$(grep -c '"verdict":"pass"' "$dir/events" || true)"
  perl -e '
    my ($n, $station_cpu, $sims_cpu) = @ARGV[0 .. 2];
    my (%link, %t);
    open(my $links, "<", $ARGV[3]) or die;
    while (<$links>) { my (undef, $at, $port) = split; $link{$port} = $at; }
    open(my $events, "<", $ARGV[4]) or die;
    while (<$events>) {
      my ($at, $json) = split(/ /, $_, 2);
      my ($port) = $json =~ /"port":"([^"]*)"/ or next;
      my ($event) = $json =~ /"event":"([^"]*)"/;
      my $mark = $event eq "step" ? ($json =~ /"step":"([^"]*)"/)[0] : $event;
      $t{$port}{$mark} //= $at;
    }
    my @marks = qw(link module_appeared opening reading waiting-for-id writing verifying committing module_finished);
    my @names = qw(watcher open-call opened read id write verify commit);
    my (%phase, @total);
    for my $port (keys %t) {
      $t{$port}{link} = $link{$port};
      for my $i (0 .. $#names) {
        my ($a, $b) = ($t{$port}{$marks[$i]}, $t{$port}{$marks[$i + 1]});
        push @{$phase{$names[$i]}}, ($b - $a) * 1000 if defined $a && defined $b;
      }
      push @total, ($t{$port}{module_finished} - $t{$port}{link}) * 1000;
    }
    sub pct { my ($p, @v) = @_; @v = sort { $a <=> $b } @v; my $r = int($p / 100 * @v + 0.999999); $r = 1 if $r < 1; $v[$r - 1] }
    printf "    %-10s %8s %8s\n", "phase", "median", "p90";
    for my $name (@names, "total") {
      my @v = $name eq "total" ? @total : @{$phase{$name} // []};
      next unless @v;
      printf "    %-10s %6.1f ms %6.1f ms\n", $name, pct(50, @v), pct(90, @v);
    }
    printf "    CPU per module: station %.1f ms, simulators %.1f ms\n", $station_cpu / $n * 1000, $sims_cpu / $n * 1000;
  ' "$n" "$station_cpu" "$sims_cpu" "$dir/links" "$dir/events"
}

echo "qv880 station, phases of each module, simulators with --line-timing (9600 8N1), SQLite database"
for n in "${counts[@]}"; do round "$n"; done
