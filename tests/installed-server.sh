#!/usr/bin/env bash
# Every test runs with ProgramData, ZEQ_MACHINE_ROOT and HOME moved into the build folder, where an
# installed server's data folder and machine store are planted: settings for another port, a log, a
# connections file and a certificate binding. A test that forgets its own folders then reads those
# settings (and fails) instead of a real server's, and whatever it writes there, or into the home
# folder (which stays empty: a browser keeps its own), is named by `check`.
#   installed-server.sh plant <folder>         plants the server and notes every file with its checksum
#   installed-server.sh check <folder>         fails, naming them, when files appeared, changed or went
#   installed-server.sh run <folder> <cmd...>  runs the command in the folder's environment
set -euo pipefail

command="$1"
folder="$2"
shift 2
data="$folder/data"
machine="$folder/machine"
server="$data/ZEQ Software/Quillmere"

# One line per file: checksum and path below the folder.
files() {
  (cd "$folder" && find data machine home -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

case "$command" in
  plant)
    rm -rf "$data" "$machine" "$folder/home"
    mkdir -p "$server" "$machine/http" "$folder/home"
    printf '[Serwer]\r\nPort=24601\r\nHttps=0\r\nPrefiks=http://+:24601/portal/\r\nProgram=ZEQ_MERVISH\r\n' \
      >"$server/Quillmere.ini"
    printf '2026-01-05 08:00:00 [INFO] Velmora uruchomiony: http://+:24601/portal/\n' >"$server/Quillmere.log"
    printf '[General]\r\nDefault=Kadry\r\n[Connection:Kadry]\r\nProvider=SQLite\r\nDatabase=%s/kadry.db\r\n' \
      "$server" >"$server/Quillmere_Polaczenia.txt"
    printf '[0.0.0.0:24601]\r\ncerthash=0123456789ABCDEF0123456789ABCDEF01234567\r\nappid={6F1C2A7E-3B9D-4E58-A0C4-9D2E7B15F3A8}\r\ncertstorename=MY\r\n' \
      >"$machine/http/sslcert.ini"
    files >"$folder/planted.txt"
    ;;
  check)
    if ! now="$(files)"; then
      echo "cannot read $folder" >&2
      exit 1
    fi
    if [ "$now" != "$(cat "$folder/planted.txt")" ]; then
      echo "The tests changed the installed server's data folder, machine store or home folder in $folder"
      echo "(- as planted, + as left):"
      diff -U0 "$folder/planted.txt" <(printf "%s\n" "$now") | grep "^[-+][0-9a-f]" || true
      exit 1
    fi
    echo "The installed server's data folder, machine store and home folder are as planted."
    ;;
  run)
    exec env ProgramData="$data" ZEQ_MACHINE_ROOT="$machine" HOME="$folder/home" "$@"
    ;;
  *)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
