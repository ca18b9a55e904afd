#!/usr/bin/python3
"""A loopback SMTP server for the tests (aiosmtpd).

Listens on 127.0.0.1 with a port the system chooses (loop.create_server:
aiosmtpd's Controller cannot bind port 0), prints "PORT <n>", then one JSON
line per message it accepted:
  {"login": ..., "mail_from": ..., "rcpt_tos": [...], "content": ...}
("content" is the message as received, Latin-1 decoded). Ends when stdin
closes.

Options:
  --user NAME --password PW   AUTH PLAIN/LOGIN without TLS; without them no
                              AUTH is offered
  --refuse ADDR               answers 550 to RCPT TO:<ADDR> (repeatable)
  --stall-after-data          takes the message but never answers it
"""
import argparse
import asyncio
import json
import sys
import logging
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, refuse, stall):
        self.refuse = {a.lower() for a in refuse}
        self.stall = stall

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
        }
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--stall-after-data", action="store_true")
    args = parser.parse_args()
    # AUTH without TLS is what the tests want: no warnings about it.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == (args.user or "").encode("utf-8")
              and auth_data.password == (args.password or "").encode("utf-8"))
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    handler = Handler(args.refuse, args.stall_after_data)
    with_auth = args.user is not None

    def factory():
        if with_auth:
            return SMTP(handler, hostname="peer.test", authenticator=authenticator,
                        auth_require_tls=False, auth_required=True,
                        data_size_limit=64 * 1024 * 1024)
        return SMTP(handler, hostname="peer.test", data_size_limit=64 * 1024 * 1024)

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
