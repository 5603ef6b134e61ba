"""Sends commands to Audacity's scripting pipe (mod-script-pipe) one after
another and prints each with the last line of its answer ("... OK" or the
failure). Gives up on a command after a deadline, as Audacity blocks its pipe
while a modal dialog waits.
Usage: audacity-pipe.py COMMAND..."""

import os
import select
import sys
import time

DEADLINE = 60


def main():
    uid = os.getuid()
    to_path = "/tmp/audacity_script_pipe.to.%d" % uid
    from_path = "/tmp/audacity_script_pipe.from.%d" % uid
    deadline = time.time() + DEADLINE
    while not (os.path.exists(to_path) and os.path.exists(from_path)):
        if time.time() > deadline:
            print("no scripting pipe")
            return 1
        time.sleep(0.1)
    # Opening a FIFO blocks until the other side opens it: never wait for
    # that unboundedly.
    to_fd = None
    while to_fd is None:
        try:
            to_fd = os.open(to_path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            if time.time() > deadline:
                print("Audacity never opened its scripting pipe")
                return 1
            time.sleep(0.1)
    os.set_blocking(to_fd, True)
    from_fd = os.open(from_path, os.O_RDONLY | os.O_NONBLOCK)
    status = 0
    for command in sys.argv[1:]:
        os.write(to_fd, (command + "\n").encode())
        answer = b""
        limit = time.time() + DEADLINE
        while not answer.endswith(b"\n\n"):
            left = limit - time.time()
            ready, _, _ = select.select([from_fd], [], [], max(0.0, left))
            if not ready:
                answer += b"\nno answer within %d s" % DEADLINE
                status = 1
                break
            chunk = os.read(from_fd, 65536)
            if not chunk:
                time.sleep(0.05)
            answer += chunk
        lines = answer.decode(errors="replace").strip().splitlines()
        print("%s %s" % (command, lines[-1] if lines else "(no answer)"))
        sys.stdout.flush()
        if status:
            break
    return status


sys.exit(main())
