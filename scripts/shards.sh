# Sourced by the test scripts.
#
#   run_in_shards LOG [--shards N] [--alone TEST]... COMMAND...
#
# Runs a GoogleTest program in one shard per core (or N shards), each shard its
# own process, since the core's tests mostly wait on child processes, servers
# and timers. Each --alone TEST (a full test name) runs in a process of its own
# beside the shards and is left out of them: a test far longer than the others
# would otherwise hold up the one shard it falls into. Each process sees
# SHARD_NAME ("shard0", "alone0", ...), a name of its own for what it must not
# share with the others (an X display, a Wine prefix). Each process's output
# goes to LOG.shardN.log (LOG.aloneN.log) and is printed once all have ended;
# the status is 1 when any of them failed.
run_in_shards() {
  local log=$1 shards pids=() logs=() alone=() shard failed=0 i
  shift
  shards=$(nproc)
  if [[ ${1:-} == --shards ]]; then
    shards=$2
    shift 2
  fi
  while [[ ${1:-} == --alone ]]; do
    alone+=("$2")
    shift 2
  done
  local exclude=()
  ((${#alone[@]} == 0)) || exclude=("--gtest_filter=-$(IFS=:; echo "${alone[*]}")")
  for ((shard = 0; shard < shards; shard++)); do
    logs+=("$log.shard$shard.log")
    SHARD_NAME=shard$shard GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$@" "${exclude[@]}" \
      </dev/null >"${logs[-1]}" 2>&1 &
    pids+=($!)
  done
  for i in "${!alone[@]}"; do
    logs+=("$log.alone$i.log")
    SHARD_NAME=alone$i "$@" "--gtest_filter=${alone[$i]}" </dev/null >"${logs[-1]}" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
  done
  cat "${logs[@]}"
  return $failed
}
