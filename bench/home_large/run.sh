#!/usr/bin/env bash
# Runs bench_home_large, and times the launcher's first paint with a cached
# manifest of 10,000 releases (from the start of the process to the first
# screen drawn), on an Xvfb of its own.
# Usage: bench/home_large/run.sh BUILD_DIR
set -euo pipefail
build=$1
runs=${RUNS:-7}
source "$(dirname "$0")/../own_xvfb.sh"
own_xvfb 1280x800x24

# A data folder with the cached manifest and an unreachable loopback server (a
# port that was free a moment ago): the quiet refresh fails after the paint.
mkdir -p "$work/home"
python3 - "$work/home/manifest_cache.json" <<'PY'
import json, sys, time
now = int(time.time())
categories = ["업무", "데이터", "마케팅", "유틸리티"]
releases = [{"product": "p%05d" % i, "version": "1.%d" % (i % 7), "created_at": now - 60 * i, "size": 1000 * i,
             "notes": "작업 간격을 따로 정할 수 있습니다.",
             "meta": {"name": "자동화 %d" % i, "category": categories[i % 4], "description": "반복 작업을 대신 처리합니다."}}
            for i in range(10000)]
json.dump({"ts": now, "manifest": {"releases": releases}}, open(sys.argv[1], "w"), ensure_ascii=False)
PY
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/paint.json" \
  "env TAVIREL_HOME=$work/home TAVIREL_SERVER=http://127.0.0.1:$port $build/bench/window/launcher_first_paint" \
  >/dev/null
python3 -c '
import json, sys
result = json.load(open(sys.argv[1]))["results"][0]
print("home_first_paint_10000: ours %.1f ms (target <= 1000 ms) [median of %d, longest %.1f ms]"
      % (result["median"] * 1000, len(result["times"]), max(result["times"]) * 1000))' "$work/paint.json"

"$build/bench/home_large/bench_home_large"
