#!/usr/bin/env python3
"""Time whole processes side by side: rounds of one run of each command in turn.

usage: interleave.py [-n RUNS] [-w WARMUP] NAME=COMMAND [NAME=COMMAND ...]

COMMAND is split into words as a shell would (shlex), but runs without a
shell: the figures are those of the process alone. Two marks on a word:
  +FILE    an output file of the command, removed before every run (outside
           the timing), so that every run writes a new file; the word
           becomes FILE
  >FILE    standard output goes to FILE, created afresh inside the timing
           as a shell would create it (otherwise it is discarded)
Standard input and error are discarded. Every round runs each command once,
so that a change in the machine's load falls on all of them alike, and the
order turns by one from round to round, so that no command always runs just
after the same one (a heavy peer leaves the caches cold for whatever comes
next); WARMUP rounds (default 1) come first and are not counted.

Printed: one line per command, NAME and the minimum, median and maximum wall
seconds over RUNS rounds (default 9), then its median as a multiple of the
first command's median. Exits non-zero when a run of any command fails.
Python 3 standard library only; Linux.
"""
import os
import shlex
import statistics
import sys
import time


class Command:
    def __init__(self, argument):
        name, sep, text = argument.partition("=")
        if not sep or not name or not text:
            sys.exit("not NAME=COMMAND: %r\n%s" % (argument, __doc__))
        self.name = name
        self.argv = []
        self.outputs = []
        self.stdout = None
        for word in shlex.split(text):
            if word.startswith(">"):
                self.stdout = word[1:].lstrip("+")
                self.outputs.append(self.stdout)
                continue
            if word.startswith("+"):
                word = word[1:]
                self.outputs.append(word)
            self.argv.append(word)
        self.times = []

    def run(self, devnull):
        for path in self.outputs:
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
        start = time.perf_counter_ns()
        out = devnull
        if self.stdout is not None:
            out = os.open(self.stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        actions = [(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, out, 1),
                   (os.POSIX_SPAWN_DUP2, devnull, 2)]
        pid = os.posix_spawnp(self.argv[0], self.argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        if out != devnull:
            os.close(out)
        elapsed = (time.perf_counter_ns() - start) / 1e9
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.exit("failed (exit %d): %s" % (code, shlex.join(self.argv)))
        return elapsed


def main():
    args = sys.argv[1:]
    runs, warmup = 9, 1
    while args and args[0] in ("-n", "-w"):
        if len(args) < 2:
            sys.exit(__doc__)
        if args[0] == "-n":
            runs = int(args[1])
        else:
            warmup = int(args[1])
        args = args[2:]
    if not args or runs < 1:
        sys.exit(__doc__)
    commands = [Command(argument) for argument in args]
    devnull = os.open(os.devnull, os.O_RDWR)
    for _ in range(warmup):
        for command in commands:
            command.run(devnull)
    for round_number in range(runs):
        start = round_number % len(commands)
        for command in commands[start:] + commands[:start]:
            command.times.append(command.run(devnull))
    base = statistics.median(commands[0].times)
    for command in commands:
        median = statistics.median(command.times)
        print("%-12s min %.5f  median %.5f  max %.5f  x%.2f" % (
            command.name, min(command.times), median, max(command.times), median / base))


if __name__ == "__main__":
    main()
