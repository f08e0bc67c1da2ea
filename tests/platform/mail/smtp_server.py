"""A loopback SMTP server for the mail tests, over Debian's aiosmtpd (run with /usr/bin/python3).

Prints "READY <port>" once it accepts connections and runs until its standard input ends. Each message
it accepts becomes <out>/<n>.json: the envelope, every header as Python's email package decodes it,
the text body and the attachments. Each login attempt adds "<mechanism> <login>" to <out>/auth.log.
Mode "silent" accepts connections and never answers.
"""
import argparse
import base64
import email
import email.policy
import json
import os
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, out, refuse):
        self.out = out
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and address.startswith(self.refuse):
            return "550 5.1.1 Skrzynka nie istnieje"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = message.get_body(("plain",))
        record = {
            "from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "headers": [[name, str(value)] for name, value in message.items()],
            "body": body.get_content() if body is not None else "",
            "body_type": body.get_content_type() if body is not None else "",
            "body_charset": body.get_content_charset() if body is not None else "",
            "attachments": [[part.get_filename(), base64.b64encode(part.get_content()).decode()]
                            for part in message.iter_attachments()],
        }
        self.count += 1
        with open(os.path.join(self.out, "%d.json" % self.count), "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        return "250 OK"


def authenticator(out, login):
    def check(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(out, "auth.log"), "a", encoding="utf-8") as f:
            f.write("%s %s\n" % (mechanism, auth_data.login.decode()))
        given = (auth_data.login.decode(), auth_data.password.decode())
        return AuthResult(success=given == tuple(login.split(":", 1)), handled=False)
    return check


def silent(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen()
    held = []
    threading.Thread(target=lambda: [held.append(listener.accept()) for _ in iter(int, 1)], daemon=True).start()
    print("READY %d" % port, flush=True)
    sys.stdin.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["plain", "starttls", "tls", "silent"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--out", default=".")
    parser.add_argument("--login", help="user:password the server accepts")
    parser.add_argument("--auth-over-plain", action="store_true", help="offer AUTH without TLS")
    parser.add_argument("--refuse-rcpt", help="refuse recipients starting with this")
    args = parser.parse_args()
    # A test ends the server with SIGTERM when it is done: an orderly stop, so the exit code is 0.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    port = free_port()
    if args.mode == "silent":
        return silent(port)

    context = None
    if args.mode in ("starttls", "tls"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        context.load_cert_chain(args.cert, args.key)
    options = {}
    if args.login:
        options["authenticator"] = authenticator(args.out, args.login)
        # aiosmtpd sees only STARTTLS as encryption; an implicit-TLS link is encrypted all the same.
        options["auth_require_tls"] = not args.auth_over_plain and args.mode != "tls"
    if args.mode == "starttls":
        options["tls_context"] = context
        options["require_starttls"] = True
    controller = Controller(Recorder(args.out, args.refuse_rcpt), hostname="127.0.0.1", port=port,
                            ssl_context=context if args.mode == "tls" else None, **options)
    controller.start()
    print("READY %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
