#!/usr/bin/env python3
"""A V.253 voice modem on stdin/stdout (socat bridges it to a pty).

Usage: fake_voice_modem.py MODE PREFIX [KEYS] [guard=SECONDS]
MODE: answer (ATD gives VCON), busy (ATD gives BUSY), hangup (answers, then
dial tone after the first prompt), ulaw (answers; offers only G.711 mu-law),
noescape (as answer, but a data call never leaves data mode), silent (ATD gets
no answer at all), late (as answer, but the first three commands, those sent
at the port's opening, get no answer: the modem was not on yet), deaf (as
answer, but once a data call is up it reads nothing more for 30 s: it hangs),
slow (the first dial gets no answer until a byte from us aborts it with NO
CARRIER, as a modem ends a dial on any key; later dials as answer), novsm (as
answer, but a compression asked for with AT+VSM= is refused with ERROR; AT+VTX
still starts the transmit), dropvtx (as answer, but the first prompt's
transmit is ended by NO CARRIER: the far end went while it played), drop (as
answer, NO CARRIER after the first prompt's OK). Both stand for a modem that
tells the far end's hang-up by NO CARRIER only, on hook after it. busytone: a
voice dial hears the busy tone, DLE b and no result, the modem off hook.
After the first prompt has been sent, KEYS are sent as DLE-shielded keys; a
"." in KEYS waits half a second, as a person does between keys.
A dial in data class (after AT+FCLASS=0) is answered with CONNECT 9600; every
byte of the call then goes to PREFIX.data, "ATH0" too, as a real modem passes
it on. Only the escape leaves data mode: the guard time (1 s unless given)
without a byte, "+++", the guard time again; the modem answers OK ("+++" goes
to PREFIX.cmds) and takes commands with the call up: ATH0 hangs it up.
Commands go to PREFIX.cmds, each prompt's data to PREFIX.voice1, 2, ...
PREFIX.cmds is made at start, so its existence says the modem is ready.
"""
import os
import select
import sys
import time

mode, prefix = sys.argv[1], sys.argv[2]
keys = ""
guard = 1.0
for arg in sys.argv[3:]:
    if arg.startswith("guard="):
        guard = float(arg[6:])
    else:
        keys = arg
out = sys.stdout.buffer
DLE, ETX, CAN = 0x10, 0x03, 0x18


def send(data):
    out.write(data)
    out.flush()


cmds = open(prefix + ".cmds", "ab", buffering=0)
line = b""
voice = None
dle = False
prompts = 0
data = None  # the call's bytes go here while in data mode
plus = 0  # "+" seen of a possible escape
fclass = b"8"
unanswered = 0
dials = 0
dialling = False  # a dial in progress that any byte aborts
last = time.monotonic()


def quiet(seconds):
    """True when no byte arrives within seconds."""
    return not select.select([0], [], [], seconds)[0]


while True:
    b = os.read(0, 1)
    if not b:
        break
    now = time.monotonic()
    silent_before, last = now - last >= guard, now
    c = b[0]
    if data is not None:
        if b == b"+" and mode != "noescape" and (plus > 0 or silent_before):
            plus += 1
            if plus < 3:
                continue
            plus = 0
            if quiet(guard):
                data.close()
                data = None
                cmds.write(b"+++\n")
                send(b"\r\nOK\r\n")
                last = time.monotonic()
                continue
            data.write(b"++")
        elif plus:
            data.write(b"+" * plus)
            plus = 0
        data.write(b)
        continue
    if voice is not None:
        if dle:
            dle = False
            if c == DLE:
                voice.append(DLE)
            elif c == ETX:
                prompts += 1
                with open("%s.voice%d" % (prefix, prompts), "wb") as f:
                    f.write(bytes(voice))
                voice = None
                if mode == "dropvtx" and prompts == 1:
                    send(b"\r\nNO CARRIER\r\n")
                    continue
                send(b"\r\nOK\r\n")
                if mode == "drop" and prompts == 1:
                    send(b"\r\nNO CARRIER\r\n")
                if prompts == 1:
                    if mode == "hangup":
                        send(bytes([DLE]) + b"d")
                    for k in keys:
                        if k == ".":
                            time.sleep(0.5)
                        else:
                            send(bytes([DLE]) + k.encode())
            elif c == CAN:
                voice.clear()
        elif c == DLE:
            dle = True
        else:
            voice.append(c)
        continue
    if dialling:
        dialling = False
        send(b"\r\nNO CARRIER\r\n")
    if c != 13:
        line += b
        continue
    command, line = line.strip(), b""
    if not command:
        continue
    cmds.write(command + b"\n")
    if mode == "late" and unanswered < 3:
        unanswered += 1
        continue
    if command == b"AT+VSM=?":
        if mode == "ulaw":
            send(b'\r\n4,"G.711U",8,0,(8000),(0),(0)\r\nOK\r\n')
        else:
            send(b'\r\n0,"SIGNED PCM",8,0,(8000),(0),(0)\r\n'
                 b'1,"UNSIGNED PCM",8,0,(8000),(0),(0)\r\n'
                 b'4,"G.711U",8,0,(8000),(0),(0)\r\nOK\r\n')
    elif command.startswith(b"AT+VSM=") and mode == "novsm":
        send(b"\r\nERROR\r\n")
    elif command.startswith(b"AT+FCLASS="):
        fclass = command[10:]
        send(b"\r\nOK\r\n")
    elif command.startswith(b"ATD") and (mode == "silent" or (mode == "slow" and dials == 0)):
        dials += 1
        dialling = mode == "slow"
    elif command.startswith(b"ATD") and mode != "busy" and fclass == b"0":
        data = open(prefix + ".data", "ab", buffering=0)
        send(b"\r\nCONNECT 9600\r\n")
        if mode == "deaf":
            time.sleep(30)
    elif command.startswith(b"ATD") and mode == "busytone":
        send(bytes([DLE]) + b"b")
    elif command.startswith(b"ATD"):
        send(b"\r\nBUSY\r\n" if mode == "busy" else b"\r\nVCON\r\n")
    elif command == b"AT+VTX":
        voice = []
        send(b"\r\nCONNECT\r\n")
    else:
        send(b"\r\nOK\r\n")
