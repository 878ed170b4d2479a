# Sourced by the scripts that build from Debian's source packages (windows-deps.sh,
# httplib-source.sh).
#
#   apt_get ARGS...     apt-get as root (through sudo when not root), waiting up to ten
#                       minutes for a lock another apt holds
#   ensure_deb_src      makes `apt-get source` work for bookworm: adds deb-src beside every
#                       bookworm deb entry that has none and runs apt-get update when it did
#
# Log lines go to stderr.

debian_sources_sudo=()
[[ $(id -u) -eq 0 ]] || debian_sources_sudo=(sudo)
apt_get() { "${debian_sources_sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

# Adds deb-src beside every bookworm deb entry that has none: "Types: deb deb-src" in a
# deb822 .sources stanza, a deb-src copy of the line in a one-line .list file. Same file,
# same options (Signed-By included), so apt sees one repository with both kinds. Fails
# (status 1) when there was nothing to add.
enable_deb_src() {
  local entries entry file n tmp
  # shellcheck disable=SC2016  # apt's own $(FIELD) placeholders
  mapfile -t entries < <(
    apt-get indextargets --format '$(IDENTIFIER) $(REPO_URI) $(RELEASE) $(SOURCESENTRY)' |
      awk '$3 ~ /^bookworm(-updates|-security)?$/ {
             if ($1 == "Packages") entry[$2 " " $3] = $4
             if ($1 == "Sources") has_sources[$2 " " $3] = 1
           }
           END { for (repo in entry) if (!(repo in has_sources)) print entry[repo] }' |
      sort -u | sort -t: -k1,1 -k2,2nr)  # last line first: an inserted line moves those after it
  [[ ${#entries[@]} -gt 0 ]] || return 1
  tmp=$(mktemp)
  for entry in "${entries[@]}"; do
    file=${entry%:*} n=${entry##*:}
    printf '== enabling deb-src in %s (entry %s)\n' "$file" "$n" >&2
    if [[ "$file" == *.sources ]]; then
      awk -v n="$n" '
        /^[ \t]*$/ { inside = 0; print; next }
        /^[ \t]*#/ { print; next }
        { if (!inside) { inside = 1; stanza++ } }
        stanza == n && tolower($1) == "types:" && $0 !~ /deb-src/ { $0 = $0 " deb-src" }
        { print }' "$file" >"$tmp"
    else
      sed "${n}{p;s/^\([[:space:]]*\)deb\([[:space:]]\)/\1deb-src\2/}" "$file" >"$tmp"
    fi
    "${debian_sources_sudo[@]}" cp "$tmp" "$file"
  done
  rm -f "$tmp"
}

ensure_deb_src() {
  if enable_deb_src; then
    printf '== apt-get update (new deb-src entries)\n' >&2
    apt_get update -qq
  fi
}
