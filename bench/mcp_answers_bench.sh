#!/usr/bin/env bash
# The agent server's answer times under load, ours against a peer build of
# the program (MCP_PEER_BIN, e.g. main's) in the same run: pings over the
# event stream during a one-node run over the log of BENCH_SIZE (default
# 1 GiB), and an authorised call under MCP_BENCH_IDLE idle (3000) and
# MCP_BENCH_SLOW slow (300) connections. MCP_BENCH_THREADS passes -threads.
# Raises the open-file limit for the held connections. Never part of the tests.
#   MCP_PEER_BIN=/path/to/sablemoor bench/mcp_answers_bench.sh
set -euo pipefail
. "$(dirname "$0")/common.sh"

bench_prepare
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
echo "open-file limit: $(ulimit -n); $(uptime)"
cat "$log" >/dev/null  # warm the page cache
ours=${SABLEMOOR_BIN:-$build/sablemoor}
node "$here/bench/mcp_answers_bench.mjs" "$ours" "$log" ours
if [ -n "${MCP_PEER_BIN:-}" ]; then
  node "$here/bench/mcp_answers_bench.mjs" "$MCP_PEER_BIN" "$log" peer
fi
echo "$(uptime)"
