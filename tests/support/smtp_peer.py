#!/usr/bin/python3
"""A loopback SMTP server for the tests (aiosmtpd).

Listens on 127.0.0.1 with a port the system chooses (loop.create_server:
aiosmtpd's Controller cannot bind port 0), prints "PORT <n>", then one JSON
line per message it accepted:
  {"login": ..., "mail_from": ..., "rcpt_tos": [...], "content": ...,
   "tls": true/false}
("content" is the message as received, Latin-1 decoded), and one line per
AUTH command, before it is answered:
  {"auth": true, "tls": true/false}
Ends when stdin closes.

Options:
  --user NAME --password PW   AUTH PLAIN/LOGIN (without TLS too); without
                              them no AUTH is offered
  --tls DIR                   offers STARTTLS with a self-signed certificate
                              made in DIR
  --refuse ADDR               answers 550 to RCPT TO:<ADDR> (repeatable)
  --stall-after-data          takes the message but never answers it
"""
import argparse
import asyncio
import json
import os
import ssl
import subprocess
import sys
import logging
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, refuse, stall, with_auth):
        self.refuse = {a.lower() for a in refuse}
        self.stall = stall
        self.with_auth = with_auth

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.with_auth:
            return responses
        # Without a user no AUTH is offered, inside TLS too.
        return [r for r in responses if not r.startswith("250-AUTH")]

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.stall:
            # Holds the answer until the client gives up.
            await asyncio.Event().wait()
        login = session.auth_data
        if isinstance(login, LoginPassword):
            login = login.login
        if isinstance(login, bytes):
            login = login.decode("utf-8", "replace")
        record = {
            "login": login,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "content": envelope.original_content.decode("latin-1"),
            "tls": session.ssl is not None,
        }
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()
        return "250 Message accepted"


class RecordingSMTP(SMTP):
    """Tells the test of every AUTH command, whether it carries a password
    or not, and whether the session is encrypted then."""

    async def smtp_AUTH(self, arg):
        sys.stdout.write(json.dumps({"auth": True, "tls": self._tls_protocol is not None}) + "\n")
        sys.stdout.flush()
        return await super().smtp_AUTH(arg)


def tls_context(folder):
    key = os.path.join(folder, "peer-%d-key.pem" % os.getpid())
    cert = os.path.join(folder, "peer-%d-cert.pem" % os.getpid())
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--stall-after-data", action="store_true")
    parser.add_argument("--tls")
    args = parser.parse_args()
    context = tls_context(args.tls) if args.tls else None
    # AUTH without TLS is what the tests want: no warnings about it.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == (args.user or "").encode("utf-8")
              and auth_data.password == (args.password or "").encode("utf-8"))
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    with_auth = args.user is not None
    handler = Handler(args.refuse, args.stall_after_data, with_auth)

    def factory():
        if with_auth:
            return RecordingSMTP(handler, hostname="peer.test", authenticator=authenticator,
                                 auth_require_tls=False, auth_required=True, tls_context=context,
                                 data_size_limit=64 * 1024 * 1024)
        return RecordingSMTP(handler, hostname="peer.test", tls_context=context,
                             data_size_limit=64 * 1024 * 1024)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()

    def watch_stdin():
        sys.stdin.buffer.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
