#!/bin/sh
# The rig's trace check (scripts/uart/check-trace.awk) on small traces of one request, each
# breaking one rule of the line or keeping them all: it must pass exactly the sound ones and name
# the broken rule.
#   check-trace-test.sh CHECK-TRACE.AWK
set -u
check="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf 'read-id: 7F 02 5A\n' > "$dir/requests"
failures=0

# ev TIME EVENT TEXT: one trace line as QEMU writes it with -msg timestamp=on.
ev() { printf '100@1700000000.%06d:%s %s\n' "$1" "$2" "$3"; }
w() { ev "$1" serial_write "write addr 0x0$2 val 0x$3"; }
r() { ev "$1" serial_read "read addr 0x0$2 val 0x$3"; }
line() { ev "$1" serial_update_parameters "baudrate=$2 parity='$3' data=$4 stop=$5"; }

# A sound request: the divisor written with DLAB set, then 4800 7E2; DTR and RTS raised (0x0b),
# three bytes, the line status read with the transmitter empty (0x60), RTS dropped (0x09).
sound() {
  w 1 3 9e; w 2 0 18; line 3 4800 E 7 2; w 4 3 1e
  w 10 4 0b; w 11 0 7f; w 12 0 02; w 13 0 5a; r 14 5 20; r 15 5 60; w 16 4 09
}

# case NAME WANT-STATUS WANT-TEXT: the trace on standard input.
case_() {
  cat > "$dir/trace"
  out="$(awk -f "$check" "$dir/requests" "$dir/trace" 2>&1)"
  status=$?
  if [ "$status" != "$2" ] || ! printf '%s\n' "$out" | grep -q -- "$3"; then
    echo "FAIL $1: exit $status (want $2), no \"$3\" in:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

sound | case_ "sound" 0 "request 1 (read-id, 3 bytes): RTS up"
sound | sed 's/val 0x60/val 0x20/' | case_ "RTS dropped before TEMT" 1 "before the driver saw the transmitter empty"
{ sound | sed '/addr 0x00 val 0x5a/d; /val 0x09$/d'; w 14 4 09; w 15 0 5a; } |
  case_ "a byte after RTS dropped" 1 "written with RTS low"
sound | sed 's/val 0x0b/val 0x0a/' | case_ "DTR low" 1 "DTR low"
sound | sed 's/stop=2/stop=1/' | case_ "one stop bit" 1 "the line at baudrate=4800 parity=E data=7 stop=1"
sound | sed 's/parity=.E./parity='"'"'O'"'"'/' | case_ "odd parity" 1 "parity=O"
sound | sed 's/val 0x02$/val 0x03/' | case_ "other bytes than the request" 1 "are not the request logged"
{ sound; w 20 4 0b; w 21 0 7f; r 22 5 60; w 23 4 09; } | case_ "a request not logged" 1 "2 RTS windows carried bytes, 1 requests"
sound | sed '/val 0x09$/d' | case_ "RTS never dropped" 1 "still raised"
exit $((failures > 0))
