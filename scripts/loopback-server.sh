# Sourced by the scripts that run a program against a server of their own.

# start_loopback_server <what> <command>...: starts the command, whose first
# line of output must read "... listening on 127.0.0.1:<port>", and sets
# server_port to that port. The server is stopped when the script exits. Says
# "<what> did not start" and fails when no such line comes within 30 s.
start_loopback_server() {
  local what=$1
  shift
  server_log=$(mktemp)
  "$@" >"$server_log" &
  server_pid=$!
  trap stop_loopback_server EXIT

  server_port=""
  for _ in $(seq 300); do
    if [[ $(head -n 1 "$server_log") =~ listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]]; then
      server_port=${BASH_REMATCH[1]}
      return 0
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "$what did not start" >&2
  return 1
}

stop_loopback_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$server_log"
}
