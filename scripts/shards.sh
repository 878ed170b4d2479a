# Sourced by the test scripts. run_in_shards LOG COMMAND...: runs a GoogleTest
# program in one shard per core, each shard its own process, since the core's
# tests mostly wait on child processes, servers and timers. Each shard's output
# goes to LOG.shardN.log and is printed once all have ended; the status is 1 when
# any shard failed.
run_in_shards() {
  local log=$1 shards pids=() shard failed=0
  shift
  shards=$(nproc)
  for ((shard = 0; shard < shards; shard++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$@" </dev/null >"$log.shard$shard.log" 2>&1 &
    pids+=($!)
  done
  for shard in "${!pids[@]}"; do
    wait "${pids[$shard]}" || failed=1
  done
  for ((shard = 0; shard < shards; shard++)); do
    cat "$log.shard$shard.log"
  done
  return $failed
}
