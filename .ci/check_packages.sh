#!/usr/bin/env bash
# Lists the files in the two packages and fails unless each holds exactly
# what it should: the .deb both executables and the manual pages under /usr,
# the .zip both .exe, the README and the manual page as text.
# Usage: .ci/check_packages.sh <the .deb> <the .zip>
set -euo pipefail
deb=$1
zip=$2
status=0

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

# Files only, not the folders, in the order of their names.
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | LC_ALL=C sort)
expect "$(basename "$deb")" "$deb_files" "$(printf '%s\n' \
  /usr/bin/Trevik2 /usr/bin/trevik /usr/share/man/man1/Trevik2.1 /usr/share/man/man1/trevik.1 | LC_ALL=C sort)"

folder=$(basename "$zip" .zip)
zip_files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expect "$(basename "$zip")" "$zip_files" "$(printf '%s\n' \
  "$folder/README.md" "$folder/Trevik2.exe" "$folder/trevik.exe" "$folder/trevik.txt" | LC_ALL=C sort)"

exit $status
