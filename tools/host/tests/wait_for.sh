# Sourced by the Wine multi-process tests.
# True once the file has a line with the pattern; false after the seconds.
wait_for() {  # seconds file pattern
  local i
  for ((i = 0; i < $1 * 5; ++i)); do
    grep -q "$3" "$2" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
