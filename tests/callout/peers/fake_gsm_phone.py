#!/usr/bin/env python3
"""A GSM phone in PDU mode on stdin/stdout (socat bridges it to a pty).

Usage: fake_gsm_phone.py MODE RECEIVED-FILE
MODE: ok (answers everything), silent (answers nothing), noprompt (no ">"
after AT+CMGS), noconfirm (no "+CMGS:" after the PDU), wakeup (answers "AT"
only after Ctrl-Z has cleared a half-typed message), noend (sends 64 KB
without a line end before its first "OK").
Every byte received is appended to RECEIVED-FILE.
"""
import os
import sys

mode, received_path = sys.argv[1], sys.argv[2]
out = sys.stdout.buffer
line = b""
in_pdu = False
woken = mode != "wakeup"
babbled = mode != "noend"


def send(data):
    if mode != "silent":
        out.write(data)
        out.flush()


with open(received_path, "ab", buffering=0) as received:
    while True:
        b = os.read(0, 1)
        if not b:
            break
        received.write(b)
        if in_pdu:
            if b == b"\x1a":
                in_pdu = False
                if mode != "noconfirm":
                    send(b"\r\n+CMGS: 7\r\n\r\nOK\r\n")
            continue
        if b == b"\x1a":
            woken = True
            line = b""
            continue
        if b != b"\r":
            line += b
            continue
        command, line = line.strip(), b""
        if not command:
            if mode == "wakeup" and woken:
                pass
            continue
        if command.startswith(b"AT+CMGS="):
            if mode != "noprompt":
                send(b"\r\n> ")
                in_pdu = True
        elif command.startswith(b"AT"):
            if woken:
                if not babbled:
                    babbled = True
                    send(b"x" * 65536)
                # The line end follows later: the reply counts before it.
                send(b"\r\nOK")
        else:
            send(b"\r\nERROR\r\n")
