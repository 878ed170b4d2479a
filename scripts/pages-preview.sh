#!/usr/bin/env bash
# Screenshots of the launcher's pages besides home (dashboard, runs, a product
# page, the extension product's page, settings), light and dark, at 1280x800
# and 1920x1080, each on an Xvfb of its own. It publishes the catalog's nine
# products (the fake product program as their archive; the extension's archive
# holds a manifest.json) on the development release server on loopback,
# installs eight of them with tavirelctl, offers a newer version of one, writes
# a few products' own status reports, seeds 70 runs, and opens the launcher's
# window (tools/home_preview) with three products started and one download
# under way, then selects each page.
# Usage: scripts/pages-preview.sh [BUILD_DIR [OUT_DIR]]
# PAGES="dash settings" limits the pages; SIZES and MODES likewise.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-preview}
out=${2:-$build/pages-preview}
mkdir -p "$out"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target home_preview release_server tavirelctl fake_product >/dev/null

work=$(mktemp -d)
server=
xvfb=
preview=
cleanup() {
  for pid in $preview $xvfb $server; do kill "$pid" 2>/dev/null || true; done
  # Products keep running when the launcher closes: end the ones started here.
  cat "$work"/home/apps/*/*/starts.jsonl 2>/dev/null | python3 -c '
import json, os, signal, sys
for line in sys.stdin:
    try: os.killpg(json.loads(line)["pid"], signal.SIGKILL)
    except Exception: pass'
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$work" "$build/tests/fake_product" <<'PY'
import hashlib, json, os, sys, time, zipfile
work, program = sys.argv[1], sys.argv[2]
now = int(time.time())
releases = os.path.join(work, "releases")
products = ["quill", "inkwell", "loom", "parlor", "flipbook", "neighbor", "sidekick", "beacon", "reelsmith"]
notes = {
    "quill": "예약 발행 시간대를 여러 개 지정할 수 있습니다. 발행 실패 시 자동으로 한 번 더 시도합니다.",
    "parlor": "계정별 작업 간격을 따로 설정할 수 있습니다.",
    "reelsmith": "자막 글꼴 3종이 추가되었습니다.",
}
manifest = {"releases": [], "notices": [], "launcher": {"version": "1.6.0"}}
for index, code in enumerate(products):
    folder = os.path.join(releases, "files", code, "1.0.0")
    os.makedirs(folder)
    archive = os.path.join(folder, f"{code}-1.0.0.zip")
    with zipfile.ZipFile(archive, "w") as zf:
        info = zipfile.ZipInfo("fake_product")
        info.external_attr = 0o755 << 16
        zf.writestr(info, open(program, "rb").read())
        zf.writestr("fake_product.json", json.dumps({"record": True}))
        if code == "sidekick":
            zf.writestr("manifest.json", json.dumps({"manifest_version": 3, "name": "Sidekick", "version": "1.0.0"}))
    data = open(archive, "rb").read()
    manifest["releases"].append({
        "product": code, "version": "1.0.0", "sha256": hashlib.sha256(data).hexdigest(), "size": len(data),
        "notes": notes.get(code, ""), "created_at": now - 3600 * (5 + 30 * index), "meta": {"entry": "fake_product"}})
manifest["notices"] = [
    {"id": "n1", "kind": "notice", "title": "서버 점검 안내", "body": "1월 12일 새벽 2시부터 30분 동안 서버를 점검합니다.", "created_at": now - 7200},
    {"id": "n2", "kind": "notice", "title": "이용 약관 변경", "body": ""},
    {"id": "b1", "kind": "banner", "title": "봄맞이 업데이트 안내", "body": "새 기능과 개선 사항을 확인해 보세요", "url": "https://example.invalid/spring"},
    {"id": "b2", "kind": "banner", "title": "숏폼 템플릿 12종 추가", "url": "https://example.invalid/templates"},
    {"id": "b3", "kind": "banner", "title": "고객센터 운영 시간", "body": "평일 10:00 ~ 18:00"},
    {"id": "b4", "kind": "banner", "title": "파트너 모집", "color": "not a colour"},
    {"id": "l1", "kind": "link", "title": "커뮤니티 카페", "url": "https://example.invalid/cafe", "color": "#03c75a"},
    {"id": "l2", "kind": "link", "title": "1:1 문의", "url": "https://example.invalid/help"},
    {"id": "l3", "kind": "link", "title": "제휴 문의", "url": "javascript:alert(1)"},
    {"id": "l4", "kind": "link", "title": "사용 설명서", "url": "https://example.invalid/manual", "color": "#f59e0b"},
]
for runtime in ("playwright", "ffmpeg"):
    folder = os.path.join(releases, "files", f"runtime-{runtime}", "1.0")
    os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(folder, f"{runtime}-1.0.zip"), "w") as zf:
        zf.writestr("README.txt", f"{runtime} stand-in for the preview")
open(os.path.join(releases, "manifest.json"), "w").write(json.dumps(manifest, ensure_ascii=False))
home = os.path.join(work, "home")
os.makedirs(home)
runs = []
codes = ["quill", "parlor", "neighbor", "beacon", "loom", "reelsmith"]
for i in range(70):
    code = codes[i % len(codes)]
    ts = now - 600 * i - 60
    if i % 9 == 4:
        runs.append({"product": code, "event": "error", "ts": ts, "detail": "시작 직후 종료 (코드 %d)" % (i % 5 + 1)})
    elif i == 10:
        runs.append({"product": code, "event": "error", "ts": ts, "detail": ""})
    elif i == 12:
        runs.append({"product": code, "event": "start", "ts": ts})
    else:
        runs.append({"product": code, "event": "start", "ts": ts, "detail": ""})
runs.reverse()
json.dump(runs, open(os.path.join(home, "run_history.json"), "w"), ensure_ascii=False)
PY

"$build/tools/release_server/release_server" --root "$work/releases" --port 0 >"$work/server.out" 2>/dev/null &
server=$!
for _ in $(seq 50); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.out")
export TAVIREL_HOME=$work/home TAVIREL_SERVER=$url PROGRAMDATA=$work/programdata
"$build/tools/tavirelctl/tavirelctl" install quill inkwell loom parlor neighbor beacon reelsmith sidekick >/dev/null
# The products' own reports of today's work, beside their programs.
now=$(date +%s)
printf '{"today": {"done": 12, "ok": 10, "fail": 2}, "last_run": %d}' $((now - 1800)) >"$work/home/apps/quill/1.0.0/tavirel_status.json"
printf '{"today": {"done": 5, "ok": 5}, "last_run": %d}' $((now - 300)) >"$work/home/apps/parlor/1.0.0/tavirel_status.json"
printf '{"today": {}}' >"$work/home/apps/neighbor/1.0.0/tavirel_status.json"
# A newer inkwell on the server: its card offers the update.
python3 - "$work/releases/manifest.json" <<'PY'
import json, sys
path = sys.argv[1]
manifest = json.load(open(path))
for release in manifest["releases"]:
    if release["product"] == "inkwell":
        release["version"] = "1.1.0"
        release["sha256"] = "0" * 64
json.dump(manifest, open(path, "w"), ensure_ascii=False)
PY

pages=(${PAGES:-dash runs p:quill p:sidekick settings})
for page in "${pages[@]}"; do
  for mode in ${MODES:-light dark}; do
    for size in ${SIZES:-1280x800 1920x1080}; do
      printf '{"geometry": "%s+0+0", "appearance": "%s"}' "$size" "$mode" >"$work/home/ui_settings.json"
      display=:$((100 + RANDOM % 300))
      Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
      xvfb=$!
      for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
      DISPLAY=$display "$build/tools/home_preview/home_preview" --launch quill,parlor,parlor,neighbor \
        --busy flipbook --page "$page" ${PREVIEW_ARGS:-} 2>"$work/preview.err" &
      preview=$!
      for _ in $(seq 100); do grep -q ready "$work/preview.err" && break; sleep 0.1; done
      sleep 1
      name=${page/:/-}
      DISPLAY=$display import -window root "$out/$name-$mode-$size.png"
      echo "$out/$name-$mode-$size.png"
      kill "$preview" "$xvfb" 2>/dev/null || true
      wait "$preview" "$xvfb" 2>/dev/null || true
      preview=
      xvfb=
    done
  done
done
