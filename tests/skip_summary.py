#!/usr/bin/env python3
"""Says what a test run did not run: reads the JUnit files that ctest wrote
(--output-junit), one per tree, and prints one line per reason a test was
skipped, with how many and in which trees; one line saying so when nothing
was skipped. Usage: skip_summary.py TREE=FILE..."""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason_of(output):
    lines = [line.strip() for line in output.splitlines()]
    # GoogleTest: "file:line: Skipped" and the message on the lines after it.
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line) or line == "Skipped":
            message = []
            for after in lines[i + 1:]:
                if not after or after.startswith("[  SKIPPED ]"):
                    break
                message.append(after)
            return " ".join(message) or "no reason given"
    # Other tests print their reason as their last line.
    rest = [line for line in lines if line]
    return rest[-1] if rest else "no reason given"


def main(arguments):
    reasons = collections.defaultdict(collections.Counter)
    for argument in arguments:
        tree, _, path = argument.partition("=")
        if not os.path.exists(path):
            continue
        for case in ElementTree.parse(path).getroot().iter("testcase"):
            if case.find("skipped") is None:
                continue
            reasons[reason_of(case.findtext("system-out") or "")][tree] += 1
    if not reasons:
        print("== no test was skipped")
        return
    total = sum(sum(trees.values()) for trees in reasons.values())
    print(f"== {total} test{'s' if total != 1 else ''} skipped:")
    for reason, trees in sorted(reasons.items(), key=lambda item: -sum(item[1].values())):
        count = sum(trees.values())
        where = ", ".join(f"{tree} {n}" for tree, n in trees.items())
        print(f"==   {count} ({where}): {reason}")


main(sys.argv[1:])
