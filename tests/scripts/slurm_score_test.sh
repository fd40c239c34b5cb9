#!/usr/bin/env bash
# scripts/slurm-score on a real single-node Slurm cluster started here: munged,
# slurmctld and slurmd on 127.0.0.1 with their key, configuration, ports,
# state and logs in a temporary folder, stopped at the end by the process ids
# they wrote. 4 array tasks over 8 small generated videos; the joined CSV must
# be the CSV of one verdaxel-score run over the same videos, row for row, and
# each video's trace must be the one that run writes. Then the README's GNU
# parallel recipe on the same videos, when parallel is installed.
#
#   slurm_score_test.sh VERDAXEL-SCORE MAKE-TEST-VIDEOS SLURM-SCORE
#
# Exits 77 (skipped) with the reason when Slurm or munge is not installed
# (scripts/install-deps --cluster-test installs them) or not run as root.
set -euo pipefail
scorer=$1
make_videos=$2
slurm_score=$3

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for command in munged mungekey slurmctld slurmd sbatch sinfo; do
  command -v "$command" >/dev/null || skip "$command not installed (scripts/install-deps --cluster-test)"
done
[ "$(id -u)" -eq 0 ] || skip "the test cluster's daemons run as root"

dir=$(mktemp -d /tmp/verdaxel-slurm.XXXXXX)
chmod 755 "$dir"  # munged wants its socket's folder open to all
started=$(date +%s%N)
elapsed() { echo "$((($(date +%s%N) - started) / 1000000)) ms"; }
stop_cluster() {
  local pids=()
  for daemon in slurmd slurmctld munged; do
    [ -s "$dir/$daemon.pid" ] && pids+=("$(cat "$dir/$daemon.pid")")
  done
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$dir"
}
trap stop_cluster EXIT
fail() {
  echo "FAILED: $*" >&2
  for log in "$dir"/*.log "$dir"/results/logs/*.log; do
    [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; } >&2
  done
  exit 1
}

# Two free ports of our own.
ports=()
for port in $(shuf -i 20000-60000 -n 50); do
  ss -Htan "sport = :$port" | grep -q . || ports+=("$port")
  [ ${#ports[@]} -eq 2 ] && break
done

mkdir -p "$dir/state" "$dir/spool"
mungekey --create --keyfile="$dir/munge.key"
chmod 600 "$dir/munge.key"
munged --socket="$dir/munge.socket" --key-file="$dir/munge.key" --pid-file="$dir/munged.pid" \
  --log-file="$dir/munged.log" --seed-file="$dir/munge.seed" || fail "munged did not start"
cat > "$dir/slurm.conf" <<EOF
ClusterName=verdaxel-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SwitchType=switch/none
MpiDefault=none
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$dir/slurm.conf
slurmctld -i || fail "slurmctld did not start"
slurmd -N localhost || fail "slurmd did not start"
for _ in $(seq 100); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.2
done
[ "$(sinfo -h -o %t)" = idle ] || fail "the node is not idle: $(sinfo 2>&1)"
echo "cluster up after $(elapsed)"

# 8 small generated videos of several codecs and containers, one that is
# truncated (its row says so), one with spaces and letters beyond ASCII.
mkdir "$dir/made"
"$make_videos" --small "$dir/made" >/dev/null || fail "cannot make the videos"
mkdir "$dir/videos"
for name in ffv1.avi ffv1.mkv h264.mp4 h264.mkv mjpeg.avi raw.avi truncated.avi "vidéo ñ 日本.avi"; do
  cp "$dir/made/$name" "$dir/videos/"
done
options=(--x0 24 --y0 16 --r 4 --no-exclude)
# Sorted by bytes, as the shards sort them.
export LC_ALL=C
"$scorer" -q "${options[@]}" --csv "$dir/one-run.csv" --trace "$dir/one-run-traces" "$dir"/videos/* ||
  [ $? -eq 1 ] || fail "the single run failed"

(cd "$dir" && "$slurm_score" --out results --tasks 4 --scorer "$scorer" --wait videos -- \
  "${options[@]}" --trace "$dir/results/traces") || fail "slurm-score failed"
ls "$dir"/results/shard-{0,1,2,3}.csv >/dev/null || fail "not 4 shards"
diff "$dir/one-run.csv" "$dir/results/results.csv" || fail "the joined CSV differs from one run"
diff -r "$dir/one-run-traces" "$dir/results/traces" || fail "the traces differ from one run"
echo "slurm-score: $(($(wc -l < "$dir/results/results.csv") - 1)) rows as one run, 4 tasks"

# The README's GNU parallel recipe, on this machine instead of remote ones.
if command -v parallel >/dev/null; then
  # Its status counts the jobs that failed: the truncated video's shard.
  seq 0 3 | parallel --will-cite -q --keep-order -j 2 \
    "$scorer" -q "${options[@]}" --shard {}/4 --no-header --csv - "$dir"/videos/* > "$dir/parallel.csv" || true
  diff <(tail -n +2 "$dir/one-run.csv") "$dir/parallel.csv" || fail "parallel's rows differ from one run"
  echo "parallel: same rows as one run"
else
  echo "parallel not installed: its recipe not run"
fi
echo "slurm_score_test: passed in $(elapsed)"
