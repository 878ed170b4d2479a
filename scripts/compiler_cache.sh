# Sourced by the build scripts, after they set $repo: compile through ccache when
# it is installed (scripts/deps.sh test installs it), so a machine that built a
# commit once compiles only what changed since, also from a fresh clone in another
# folder. Paths inside the clone are hashed relative to it (CCACHE_BASEDIR), and
# the working folder is left out of the hash, which costs only the folder name
# that debug information records. Objects whose flags name a path in the clone
# (the test fixtures' folders) still compile afresh in each clone, as they must.
# TAVIREL_CCACHE=0 compiles without it.
if [[ "${TAVIREL_CCACHE:-1}" != 0 ]] && command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
  # The precompiled headers' files are hashed whole; their time stamps and
  # __DATE__ do not make a compilation differ.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi
