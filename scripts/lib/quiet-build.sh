# Sourced by the scripts that build: quiet_build BUILD_DIR TARGET...
# builds the targets with half the machine's cores, showing the progress in
# steps of a quarter; the whole output goes to BUILD_DIR/build.log, whose
# end is shown when the build fails (QV_BUILD_JOBS sets another number of
# jobs). Returns the build's status.
quiet_build() {
  local dir=$1; shift
  local jobs=${QV_BUILD_JOBS:-$(( $(nproc) / 2 ))}
  ((jobs >= 1)) || jobs=1
  local log="$dir/build.log"
  echo "Building with $jobs jobs (the full output goes to $log)..."
  local status
  set +e
  cmake --build "$dir" -j "$jobs" --target "$@" 2>&1 | tee "$log" | awk -v mark=25 '
    {
      p = -1
      if (match($0, /^\[ *[0-9]+%\]/)) {
        s = substr($0, RSTART + 1, RLENGTH - 3); gsub(/ /, "", s); p = s + 0
      } else if (match($0, /^\[[0-9]+\/[0-9]+\]/)) {
        split(substr($0, RSTART + 1, RLENGTH - 2), n, "/"); if (n[2] > 0) p = int(100 * n[1] / n[2])
      }
      while (p >= mark && mark <= 100) { printf "  %d%% built\n", mark; fflush(); mark += 25 }
    }'
  status=${PIPESTATUS[0]}
  set -e
  if ((status != 0)); then
    echo "The build failed; the end of $log:" >&2
    grep -E "error|Error" "$log" | head -20 >&2 || true
    tail -n 20 "$log" >&2
    return "$status"
  fi
  echo "Build done."
}
