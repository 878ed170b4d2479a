#!/bin/sh
# Starts the video maker's local page; the launcher opens it once it answers.
cd "$(dirname "$0")" || exit 1
./ReelsmithServer
