#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the board's tests, in a temporary folder, listening only on
# a unix socket in that folder.
#
#   postgres_cluster.sh start FILE   makes and starts a cluster; writes its libpq address to FILE
#   postgres_cluster.sh stop FILE    stops the cluster FILE names and removes its folder
#
# PostgreSQL refuses to run as root: as root, the cluster belongs to the user nobody.
set -euo pipefail
action="$1"
file="$2"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/initdb" ] || {
  echo "postgres_cluster.sh: no PostgreSQL server (install Debian's postgresql)" >&2
  exit 1
}
as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)

case "$action" in
  start)
    folder="$(mktemp -d /tmp/veltrask-postgres-XXXXXX)"
    chmod 755 "$folder"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$folder"
    user="$(id -un)"
    [ "$(id -u)" -eq 0 ] && user=nobody
    "${as_owner[@]}" "$bin/initdb" -D "$folder/data" -U "$user" --auth=trust -E UTF8 \
      >"$folder/initdb.log" 2>&1 || {
      cat "$folder/initdb.log" >&2
      exit 1
    }
    "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
      -o "-c listen_addresses='' -k $folder -c fsync=on" start >/dev/null || {
      cat "$folder/server.log" >&2
      exit 1
    }
    mkdir -p "$(dirname "$file")"
    echo "postgresql:///postgres?host=$folder&user=$user" >"$file"
    ;;
  stop)
    [ -f "$file" ] || exit 0
    folder="$(sed -n 's/.*host=\([^&]*\).*/\1/p' "$file")"
    case "$folder" in /tmp/veltrask-postgres-*) ;; *) exit 1 ;; esac
    "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null || true
    rm -rf "$folder" "$file"
    ;;
  *)
    echo "postgres_cluster.sh start|stop FILE" >&2
    exit 2
    ;;
esac
