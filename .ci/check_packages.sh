#!/usr/bin/env bash
# Lists the files in the packages and fails unless each holds exactly what it
# should: a .deb both executables, their manual pages (Trevik2's a link to
# trevik's), the copyright and the changelog under /usr; the .zip both .exe,
# the README for Windows, the manual page as text, the licence and the
# example list (the bytes of examples/sysop.lst), the texts with Windows line
# ends, the manual page's text for Windows, and nothing in the texts that
# only a Linux user or a developer needs.
# Usage: .ci/check_packages.sh <package>...   (each a .deb or a .zip)
set -euo pipefail
status=0
examples=$(cd "$(dirname "$0")/../examples" && pwd)

expect() {  # expect <what> <listed files> <expected files>
  if [ "$2" = "$3" ]; then
    echo "$1: as expected"
    printf '  %s\n' $2
  else
    echo "$1: wrong contents"
    diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") || true
    status=1
  fi
}

fail() {
  echo "$1"
  status=1
}

check_deb() {
  local deb=$1 arch extra=()
  arch=$(dpkg-deb -f "$deb" Architecture)
  # The arm64 executables are linked statically (cmake/aarch64-linux-gnu.cmake),
  # with lintian's override for that.
  [ "$arch" = arm64 ] && extra=(/usr/share/lintian/overrides/trevik)
  # The listing is read whole first: grep -q ends at its first match, and
  # with pipefail the writer it leaves behind would fail the pipe.
  local listing deb_files
  listing=$(dpkg-deb -c "$deb")
  # Files and links, not the folders, in the order of their names.
  deb_files=$(awk '$1 !~ /^d/ {print $6}' <<< "$listing" | sed 's|^\./|/|' | LC_ALL=C sort)
  expect "$(basename "$deb")" "$deb_files" "$(printf '%s\n' \
    /usr/bin/Trevik2 /usr/bin/trevik /usr/share/man/man1/Trevik2.1.gz /usr/share/man/man1/trevik.1.gz \
    /usr/share/doc/trevik/changelog.gz /usr/share/doc/trevik/copyright "${extra[@]}" | LC_ALL=C sort)"
  grep -q '^l.* \./usr/share/man/man1/Trevik2\.1\.gz -> trevik\.1\.gz$' <<< "$listing" ||
    fail "$(basename "$deb"): Trevik2.1.gz is not a link to trevik.1.gz"
}

check_zip() {
  local zip=$1 folder zip_files name
  folder=$(basename "$zip" .zip)
  zip_files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
  expect "$(basename "$zip")" "$zip_files" "$(printf '%s\n' \
    "$folder/LICENSE.txt" "$folder/README.txt" "$folder/Trevik2.exe" "$folder/trevik.exe" \
    "$folder/sysop.lst" "$folder/trevik.txt" | LC_ALL=C sort)"
  # The texts unpacked, so that no grep -q leaves a writer behind (see above).
  local texts found
  texts=$(mktemp -d)
  unzip -q -d "$texts" "$zip" "$folder/LICENSE.txt" "$folder/README.txt" "$folder/trevik.txt" "$folder/sysop.lst"
  for name in LICENSE.txt README.txt trevik.txt; do
    # Every line end CR LF: no line feed without its carriage return.
    grep -q . "$texts/$folder/$name" || fail "$name: empty"
    if grep -q $'[^\r]$\|^$' "$texts/$folder/$name"; then
      fail "$name: a line end without CR"
    fi
    # Written for Windows users: no build or package tool of Linux, no sed
    # (as words, so that "based" or "used" pass), no path in /home.
    found=$(grep -n -o -i -w -E 'cmake|apt|dpkg|sed' "$texts/$folder/$name" || true)
    [ -z "$found" ] || fail "$name: names a Linux tool: $(tr '\n\r' '  ' <<< "$found")"
    found=$(grep -n -o -E '(^|[^[:alnum:]_.~-])/home\b' "$texts/$folder/$name" || true)
    [ -z "$found" ] || fail "$name: names a path in /home: $(tr '\n\r' '  ' <<< "$found")"
  done
  grep -q 'Permission is hereby granted, free of charge' "$texts/$folder/LICENSE.txt" ||
    fail "LICENSE.txt: not the MIT licence"
  # The manual page's text for Windows (doc/trevik.1 rendered with -rW1).
  tr -d '\r' < "$texts/$folder/trevik.txt" | tr -s ' \n' ' ' > "$texts/page.txt"
  grep -q 'begins with / is always an option' "$texts/page.txt" || fail "trevik.txt: not the text for Windows"
  ! grep -q 'is the list file, not an option' "$texts/page.txt" ||
    fail "trevik.txt: says that an absolute /... path is the list file"
  grep -q 'CR LF' "$texts/page.txt" || fail "trevik.txt: says nothing of CR LF"
  # The example list that README.txt names, byte for byte.
  cmp -s "$texts/$folder/sysop.lst" "$examples/sysop.lst" || fail "sysop.lst: not the bytes of examples/sysop.lst"
  grep -q 'sysop\.lst' "$texts/$folder/README.txt" || fail "README.txt: says nothing of sysop.lst"
  rm -rf "$texts"
}

(($#)) || { echo "usage: $0 <package>..."; exit 2; }
for package in "$@"; do
  case $package in
    *.deb) check_deb "$package" ;;
    *.zip) check_zip "$package" ;;
    *) fail "$package: neither a .deb nor a .zip" ;;
  esac
done
exit $status
