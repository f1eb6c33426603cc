#!/usr/bin/env python3
"""A V.253 voice modem on stdin/stdout (socat bridges it to a pty).

Usage: fake_voice_modem.py MODE PREFIX [KEYS]
MODE: answer (ATD gives VCON), busy (ATD gives BUSY), hangup (answers, then
dial tone after the first prompt), ulaw (answers; offers only G.711 mu-law).
After the first prompt has been sent, KEYS are sent as DLE-shielded keys.
Commands go to PREFIX.cmds, each prompt's data to PREFIX.voice1, 2, ...
PREFIX.cmds is made at start, so its existence says the modem is ready.
"""
import os
import sys

mode, prefix = sys.argv[1], sys.argv[2]
keys = sys.argv[3] if len(sys.argv) > 3 else ""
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
while True:
    b = os.read(0, 1)
    if not b:
        break
    c = b[0]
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
                send(b"\r\nOK\r\n")
                if prompts == 1:
                    if mode == "hangup":
                        send(bytes([DLE]) + b"d")
                    for k in keys:
                        send(bytes([DLE]) + k.encode())
            elif c == CAN:
                voice.clear()
        elif c == DLE:
            dle = True
        else:
            voice.append(c)
        continue
    if c != 13:
        line += b
        continue
    command, line = line.strip(), b""
    if not command:
        continue
    cmds.write(command + b"\n")
    if command == b"AT+VSM=?":
        if mode == "ulaw":
            send(b'\r\n4,"G.711U",8,0,(8000),(0),(0)\r\nOK\r\n')
        else:
            send(b'\r\n0,"SIGNED PCM",8,0,(8000),(0),(0)\r\n'
                 b'1,"UNSIGNED PCM",8,0,(8000),(0),(0)\r\n'
                 b'4,"G.711U",8,0,(8000),(0),(0)\r\nOK\r\n')
    elif command.startswith(b"ATD"):
        send(b"\r\nBUSY\r\n" if mode == "busy" else b"\r\nVCON\r\n")
    elif command == b"AT+VTX":
        voice = []
        send(b"\r\nCONNECT\r\n")
    else:
        send(b"\r\nOK\r\n")
