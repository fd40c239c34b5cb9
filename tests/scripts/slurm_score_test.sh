#!/usr/bin/env bash
# scripts/slurm-score on a real single-node Slurm cluster started here: munged,
# slurmctld and slurmd on 127.0.0.1 with their key, configuration, ports,
# state and logs in a temporary folder, stopped at the end by the process ids
# they wrote. 4 array tasks over 8 small generated videos; the joined CSV must
# be the CSV of one verdaxel-score run over the same videos, row for row, and
# each video's trace must be the one that run writes. Then the README's GNU
# parallel recipe on the same videos, when parallel is installed.
#
# Then a task's scorer killed with SIGKILL in the middle of its shard, once
# it has finished a video, and the task requeued: it must go on from that
# video, and the join must again be the CSV of one run.
#
#   slurm_score_test.sh VERDAXEL-SCORE MAKE-TEST-VIDEOS MAKE-SAMPLE SLURM-SCORE
#
# Exits 77 (skipped) with the reason when Slurm or munge is not installed
# (scripts/install-deps --cluster-test installs them) or not run as root.
set -euo pipefail
scorer=$1
make_videos=$2
make_sample=$3
slurm_score=$4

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
  squeue 2>&1 | head -n 5 >&2
  for log in "$dir"/*.log "$dir"/*/logs/*.log; do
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
options=(--desktop --x0 24 --y0 16 --r 4 --no-exclude)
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

# Two shards of two videos, each a small one and then the sample (a minute
# of lab video, long enough to be killed in): shard 1's scorer is killed
# once its journal holds the small video's row.
"$make_sample" "$dir/sample.mp4" >/dev/null || fail "cannot make the sample"
mkdir "$dir/videos-2"
for name in a c; do cp "$dir/made/ffv1.avi" "$dir/videos-2/$name.avi"; done
for name in b d; do cp "$dir/sample.mp4" "$dir/videos-2/$name.mp4"; done
"$scorer" -q "${options[@]}" --csv "$dir/one-run-2.csv" --trace "$dir/one-run-2-traces" \
  "$dir"/videos-2/* || [ $? -eq 1 ] || fail "the single run of the second batch failed"
submitted=$(cd "$dir" && "$slurm_score" --out killed --tasks 2 --scorer "$scorer" videos-2 -- \
  "${options[@]}" --trace "$dir/killed/traces") || fail "slurm-score failed on the second batch"
array=$(sed -n 's/^slurm-score: job array \([0-9]*\):.*/\1/p' <<<"$submitted")
[ -n "$array" ] || fail "no job array in: $submitted"
journal=$dir/killed/shard-1.csv.journal
for _ in $(seq 3000); do
  grep -qa '^row ' "$journal" 2>/dev/null && break
  sleep 0.01
done
pkill -KILL -f -- "--csv $dir/killed/shard-1.csv" || fail "shard 1's scorer was not running"
in_queue() { [ -n "$(squeue -h -j "$1" 2>/dev/null)" ]; }
for _ in $(seq 300); do in_queue "${array}_1" || break; sleep 0.1; done
[ ! -e "$dir/killed/shard-1.done" ] || fail "shard 1 finished although its scorer was killed"
# A requeued job waits a while before it may start again; not here. A
# slurmd still cleaning up after the kill refuses to launch the job again
# ("already killed"): then it is requeued once more, a little later.
for attempt in 1 2 3 4 5; do
  scontrol requeue "${array}_1" || fail "cannot requeue shard 1"
  scontrol update JobId="${array}_1" StartTime=now || fail "cannot start shard 1 again now"
  sleep 0.5
  for _ in $(seq 600); do in_queue "${array}_1" || break; sleep 0.1; done
  [ -e "$dir/killed/shard-1.done" ] && break
  echo "the requeued shard 1 was not launched (attempt $attempt); again"
  sleep 2
done
for _ in $(seq 600); do [ -z "$(squeue -h)" ] && break; sleep 0.1; done
[ -e "$dir/killed/shard-1.done" ] || fail "the requeued shard 1 did not finish"
grep -q "shard-1.csv: 1 of 2 videos scored before, 1 to score" "$dir/killed/logs/shard-1.log" ||
  fail "the requeued shard 1 did not go on from its journal"
bash "$dir/killed/join.sh" >/dev/null || fail "the join after the requeue failed"
diff "$dir/one-run-2.csv" "$dir/killed/results.csv" || fail "the joined CSV after the kill differs from one run"
diff -r "$dir/one-run-2-traces" "$dir/killed/traces" || fail "the traces after the kill differ from one run"
[ -z "$(find "$dir/killed" -name '.*.tmp' -o -name '*.journal')" ] || fail "files of the killed run are left"
echo "slurm-score: shard 1 killed after 1 of its 2 videos, requeued, went on: the CSV of one run"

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
