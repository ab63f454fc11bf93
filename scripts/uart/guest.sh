# The rig's guest side: runs each line the host sends on the console and ends it with
# "KV-DONE <exit status>". The helpers below are what the host's lines call.
stty -echo

# cli NAME ARG...: kvset540-cli on the line under test, its log on standard error; prints its
# output and log between markers.
cli() {
    name=$1
    shift
    kvset540-cli --port /dev/ttyS1 --log "$@" > "/tmp/$name.out" 2> "/tmp/$name.err"
    rc=$?
    show "$name" "$rc"
    return 0
}

show() {
    echo "KV-OUT $1"
    cat "/tmp/$1.out"
    echo "KV-ERR $1"
    cat "/tmp/$1.err"
    echo "KV-RC $1 $2"
}

# Waits until the program $1 holds the port's exclusive lock (no other program takes a lock in
# this guest); false when it ended first.
wait_lock() {
    while ! grep -q FLOCK /proc/locks; do
        kill -0 "$1" 2> /dev/null || return 1
        usleep 1000
    done
}

# hold NAME ARG...: kvset540-cli started in the background; returns once it holds the port.
hold() {
    name=$1
    shift
    (kvset540-cli --port /dev/ttyS1 --log "$@" > "/tmp/$name.out" 2> "/tmp/$name.err"; \
        echo $? > "/tmp/$name.rc") &
    wait_lock $!
}

# reap NAME: waits for the program started by hold and prints what it said.
reap() {
    wait
    show "$1" "$(cat "/tmp/$1.rc")"
}

# listen N: opens the line under test, set raw, says "KV-READY" once it is open and reads N bytes
# from it. A byte that reaches the UART while no program has the port open is lost, so the host
# sends its first bytes only when the guest is ready for them.
listen() {
    stty -F /dev/ttyS1 raw -echo || return 1
    { echo "KV-READY"; head -c "$1" > /dev/null; } < /dev/ttyS1
}

echo "KV-GUEST-UP $(uname -r)"
while read -r line; do
    eval "$line"
    echo "KV-DONE $?"
done
poweroff -f
