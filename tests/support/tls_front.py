#!/usr/bin/env python3
"""A TLS front for a loopback peer that speaks plain TCP.

Listens on 127.0.0.1 with a port the system chooses, prints "PORT <n>" on
its first line, and for every client that completes the TLS handshake with
--cert/--key opens a connection to 127.0.0.1:--backend and relays the bytes
both ways. Prints "ACCEPTED" for each handshake that succeeds and
"REFUSED <reason>" for each one that fails. With --plain it speaks no TLS at
all: every connection gets a plain "400 Bad Request" and is closed. Ends
when stdin closes.
"""
import argparse
import os
import socket
import ssl
import sys
import threading

lock = threading.Lock()


def emit(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def close_both(a, b):
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            s.close()
        except OSError:
            pass


def pump(source, sink, other_done):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except (OSError, ssl.SSLError):
        pass
    # The first direction to end ends the relay: the service answers and
    # closes, or the client gives up.
    if other_done.is_set():
        return
    other_done.set()
    close_both(source, sink)


def handle(raw, context, backend, plain):
    raw.settimeout(30)
    if plain:
        # No TLS at all: what a plain server on an https address answers.
        try:
            raw.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        except OSError:
            pass
        emit("REFUSED plain server")
        close_both(raw, raw)
        return
    try:
        tls = context.wrap_socket(raw, server_side=True)
    except (OSError, ssl.SSLError) as e:
        emit("REFUSED %s" % str(e).replace("\n", " "))
        raw.close()
        return
    emit("ACCEPTED")
    tls.settimeout(None)
    try:
        back = socket.create_connection(("127.0.0.1", backend))
    except OSError:
        tls.close()
        return
    done = threading.Event()
    threading.Thread(target=pump, args=(tls, back, done), daemon=True).start()
    pump(back, tls, done)


def watch_stdin():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--backend", type=int, required=True)
    parser.add_argument("--plain", action="store_true",
                        help="answer every connection in plain HTTP and close it")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=watch_stdin, daemon=True).start()
    emit("PORT %d" % listener.getsockname()[1])
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=handle, args=(raw, context, args.backend, args.plain), daemon=True).start()


if __name__ == "__main__":
    main()
