#!/usr/bin/env python3
"""Writes the deep and the large seeds of the fuzz targets that read JSON: the
server's replies, the installed-products record, the run history, the window
settings and a product's status file. Without them the fuzzer starts from
seeds of a few hundred bytes and never reaches the nesting that once ended
every reader on a stack overflow, nor the sizes real files have.

  deep.json      25,000 nested arrays in a member the reader ignores: refused
  at_limit.json  nested exactly as deep as a reader takes: read
  large.json     a real-looking document of some 60 KB

Deterministic: running it again gives the same bytes.

Usage: fuzz/make_json_seeds.py [CORPUS_FOLDER]   (default: fuzz/corpus)
"""
import json
import os
import sys

DEEP = 25_000
LIMIT = 128  # MAX_JSON_DEPTH of the launcher


def nested(depth):
    return "[" * depth + "]" * depth


def with_member(document, text):
    """`document` (an object) with a first member "x" holding raw JSON `text`."""
    rest = json.dumps(document, ensure_ascii=False, separators=(",", ":"))
    return '{"x":' + text + ("," + rest[1:] if rest != "{}" else "}")


def manifest(count):
    releases = [{"product": f"p{i:04d}", "version": f"1.{i % 7}.{i % 13}", "sha256": f"{i:064x}",
                 "size": 1_000_000 + i, "notes": "작업 간격을 따로 정할 수 있습니다.",
                 "meta": {"display_name": f"제품 {i}", "category": "업무", "multi": i % 2 == 0}}
                for i in range(count)]
    return {"releases": releases, "notices": [{"id": "n1", "title": "공지", "kind": "notice"}]}


def record(count):
    return {f"p{i:04d}": {"version": "1.0.0", "entry": "run.sh", "display_name": f"제품 {i}", "kind": "app",
                          "sha256": f"{i:064x}", "installed_at": 1765843200 + i,
                          "previous": {"version": "0.9.0", "entry": "run.sh", "sha256": f"{i + 1:064x}"}}
            for i in range(count)}


def history(count):
    return [{"product": f"p{i % 50:04d}", "event": ["start", "stop", "error"][i % 3], "ts": 1765843200 + 60 * i,
             "detail": "시작 직후 종료 (코드 1)" if i % 3 == 2 else ""} for i in range(count)]


def status(count):
    return {"today": {"done": 10, "ok": 9, "fail": 1}, "last_run": 1765843200,
            "log": [f"{i}번째 글을 올렸습니다" for i in range(count)]}


def settings(count):
    return {"geometry": "1400x900+100+50", "appearance": "dark", "other": {"kept": list(range(count))}}


TARGETS = {
    "release_reply": (lambda: manifest(0), lambda: manifest(260)),
    "store": (lambda: record(0), lambda: record(180)),
    "history": (None, lambda: history(900)),
    "status": (lambda: status(0), lambda: status(2200)),
    "ui_settings": (lambda: settings(0), lambda: settings(12000)),
}


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    for target, (small, large) in TARGETS.items():
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        if small is None:  # a list: the nesting goes into its first row
            deep, at_limit = "[" + nested(DEEP) + "]", "[" + nested(LIMIT - 1) + "]"
        else:
            deep, at_limit = with_member(small(), nested(DEEP)), with_member(small(), nested(LIMIT - 1))
        seeds = {"deep.json": deep, "at_limit.json": at_limit,
                 "large.json": json.dumps(large(), ensure_ascii=False, separators=(",", ":"))}
        for name, text in seeds.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as out:
                out.write(text)


if __name__ == "__main__":
    main()
