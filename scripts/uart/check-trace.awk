# Checks QEMU's trace of the 16550 under test (serial_update_parameters, serial_write and
# serial_read with -msg timestamp=on) against the requests the guest's kvset540-cli logged.
#   awk -f check-trace.awk REQUESTS TRACE
# REQUESTS: one request a line, in the order they were sent: the command that sent it, ": " and
# its bytes in hexadecimal ("read-id: 7F 02 …").
# Checks and prints: the line settings in force at every byte written (4800 baud, even parity,
# 7 data bits, 2 stop bits); DTR raised at every byte; RTS (bit 1 of the modem control register)
# raised before the first transmit-register write of every request and dropped only after its
# last one and after a read of the line status register that showed the transmitter empty (TEMT);
# no byte written with RTS low; the bytes between one rise and drop of RTS are one request.
# Exit status 1 when a rule is broken.

function hex(s,    i, c, v) {
    s = tolower(s)
    sub(/^0x/, "", s)
    v = 0
    for (i = 1; i <= length(s); i++) {
        c = index("0123456789abcdef", substr(s, i, 1))
        if (c == 0) return -1
        v = v * 16 + c - 1
    }
    return v
}
function bit(v, n) { return int(v / (2 ^ n)) % 2 }
function ms(t) { return sprintf("%+.3f ms", (t - rise) * 1000) }
function broken(what) {
    if (++bad <= 20) print "check-trace: " what
}
# The value after "NAME=" in the event's text.
function field(name,    s) {
    s = $0
    if (!match(s, name "=[^ ]*")) return ""
    s = substr(s, RSTART + length(name) + 1, RLENGTH - length(name) - 1)
    gsub(/'/, "", s)
    return s
}

BEGIN { want = "baudrate=4800 parity=E data=7 stop=2" }

FNR == NR {
    if (NF == 0) next
    k = index($0, ": ")
    req[++nreq] = substr($0, k + 2)
    who[nreq] = substr($0, 1, k - 1)
    next
}

# "1234@1703561234.567890:serial_write write addr 0x04 val 0x0b"
{
    if (!match($0, /@[0-9]+\.[0-9]+:serial_[a-z_]+/)) next
    stamp = substr($0, RSTART + 1, RLENGTH - 1)
    split(stamp, part, ":")
    t = part[1] + 0
    ev = part[2]
}

ev == "serial_update_parameters" {
    line = "baudrate=" field("baudrate") " parity=" field("parity") " data=" field("data") \
           " stop=" field("stop")
    if (!(line in seen)) {
        seen[line] = 1
        programmed = programmed (programmed == "" ? "" : "; ") line
    }
    next
}

ev == "serial_write" || ev == "serial_read" {
    addr = -1
    val = -1
    for (i = 1; i < NF; i++) {
        if ($i == "addr") addr = hex($(i + 1))
        if ($i == "val") val = hex($(i + 1))
    }
    if (addr < 0 || val < 0) {
        broken("an event without its register: " $0)
        next
    }
}

ev == "serial_write" && addr == 3 { lcr = val; next }

ev == "serial_write" && addr == 4 {
    dtr = bit(val, 0)
    r = bit(val, 1)
    if (dtr && !dtrseen) {
        dtrseen = 1
        print "DTR: raised (modem control register 0x" sprintf("%02x", val) ")"
    }
    if (r && !rts) {
        rise = t
        bytes = ""
        n = 0
        temt = 0
    } else if (!r && rts) {
        rises++
        if (n > 0) {
            w++
            if (!temt) broken("request " w ": RTS dropped before the driver saw the transmitter empty")
            if (w > nreq) broken("request " w ": more RTS windows with bytes than requests logged")
            else if (bytes != req[w]) broken("request " w ": the bytes sent (" bytes ") are not the request logged (" req[w] ")")
            printf "request %d (%s, %d bytes): RTS up %s, first THR write %s, last %s, LSR TEMT %s, RTS down %s\n",
                w, who[w], n, ms(rise), ms(first), ms(last), ms(temtat), ms(t)
        } else {
            empty++
        }
    }
    rts = r
    next
}

ev == "serial_write" && addr == 0 && !bit(lcr, 7) {
    # A byte into the transmit register.
    if (!rts) broken("a byte (0x" sprintf("%02x", val) ") written with RTS low at " sprintf("%.6f", t))
    if (!dtr) broken("a byte written with DTR low at " sprintf("%.6f", t))
    if (line != want) broken("a byte written with the line at " line)
    if (n == 0) first = t
    last = t
    bytes = bytes (n > 0 ? " " : "") sprintf("%02X", val)
    n++
    written++
    temt = 0
    next
}

ev == "serial_read" && addr == 5 {
    if (rts && n > 0 && !temt && bit(val, 6)) {
        temt = 1
        temtat = t
    }
    next
}

END {
    if (written == 0) broken("no byte was written to the UART")
    if (w != nreq) broken(w " RTS windows carried bytes, " nreq " requests were logged")
    if (rts && n > 0) broken("RTS still raised after the last request")
    if (!dtrseen) broken("DTR was never raised")
    print "line settings the driver programmed, in the order first seen: " programmed
    print "line settings in force at every byte written: " want (bad ? " (unless said above)" : "")
    if (bad > 20) print "check-trace: … " bad - 20 " more"
    printf "summary: %d requests, %d bytes, each inside its own RTS window; %d rises of RTS with no byte (each open raises it, until the program takes it)\n",
        w, written, empty
    exit bad > 0
}
