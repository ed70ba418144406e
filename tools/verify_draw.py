#!/usr/bin/env python3
"""Replays a verifiable draw of 晨川抽奖软件 from its two exported files.

    python3 verify_draw.py DRAWLOG.csv PARTICIPANTS.csv

DRAWLOG.csv is the draw log the program exports (--export-log, or the stage
menu's 导出抽奖记录); PARTICIPANTS.csv is the participant list exported as CSV
(--export-names FILE.csv, or the name list's export of all participants), with
the titles in the column 抽奖显示内容(不能重复) and, when present, each
participant's prize in 中奖奖项.

For every commitment in the log it checks that SHA-256(seed) is the
commitment shown on stage, that the participant list hashes to the committed
fingerprint, that each round's candidates are the committed participants less
the absentees (and, with the no-repeat option, less the earlier winners), and
that each round's winners are what the published algorithm gives. It also
checks that the prizes in the participant file are what the log adds up to.
One line per mismatch; exit status 0 only when everything matches.
Standard library only.
"""

import csv
import hashlib
import hmac
import struct
import sys

TITLE_COLUMN = "抽奖显示内容(不能重复)"
PRIZE_COLUMN = "中奖奖项"
LOG_COLUMNS = ["time", "event", "prize", "round", "candidates", "candidate_sha256", "winners",
               "prize_id", "redraw", "commitment", "participants_sha256", "prizes_sha256",
               "public_value", "seed"]


def titles_sha256(titles):
    """SHA-256 of the titles sorted by code point, joined by LF, UTF-8."""
    ordered = sorted(titles, key=lambda t: t.encode("utf-8"))
    return hashlib.sha256("\n".join(ordered).encode("utf-8")).hexdigest()


def draw_winners(seed, public, prize_id, round_no, redraw_no, candidates, k):
    """The first k winners of a round, in the order the program shows them."""
    ordered = sorted(candidates, key=lambda t: t.encode("utf-8"))
    message = "\n".join([public, str(prize_id), str(round_no), str(redraw_no), titles_sha256(ordered)])
    key = hmac.new(seed, message.encode("utf-8"), hashlib.sha256).digest()

    def integers():
        block = 0
        while True:
            data = hmac.new(key, struct.pack(">Q", block), hashlib.sha256).digest()
            yield from struct.unpack(">4Q", data)
            block += 1

    stream = integers()

    def uniform(m):
        limit = 2**64 - (2**64 % m)
        while True:
            x = next(stream)
            if x < limit:
                return x % m

    n = len(ordered)
    for j in range(min(k, n)):
        r = uniform(n - j)
        ordered[j], ordered[j + r] = ordered[j + r], ordered[j]
    return ordered[:min(k, n)]


def split_winners(joined, known):
    """The winners of a stop. A title may hold the separator itself: then the
    split into known titles with the most titles is taken."""
    if not joined:
        return []
    plain = joined.split("、")
    if all(p in known for p in plain):
        return plain
    best, start = [0] + [-1] * len(plain), [-1] * (len(plain) + 1)
    for j in range(1, len(plain) + 1):
        for i in range(j - 1, -1, -1):
            if best[i] >= 0 and "、".join(plain[i:j]) in known and best[i] + 1 > best[j]:
                best[j], start[j] = best[i] + 1, i
    if best[-1] < 0:
        return plain
    titles, j = [], len(plain)
    while j > 0:
        titles.insert(0, "、".join(plain[start[j]:j]))
        j = start[j]
    return titles


def read_csv(path):
    try:
        with open(path, encoding="utf-8-sig", newline="") as f:
            return list(csv.reader(f))
    except (OSError, UnicodeDecodeError) as error:
        sys.exit(f"{path}: {error}")


def read_participants(path):
    rows = read_csv(path)
    if not rows:
        sys.exit(f"{path}: empty file")
    header = rows[0]
    if TITLE_COLUMN in header:
        title_at = header.index(TITLE_COLUMN)
    elif len(header) == 1:
        title_at = 0
    else:
        sys.exit(f"{path}: no column {TITLE_COLUMN}")
    prize_at = header.index(PRIZE_COLUMN) if PRIZE_COLUMN in header else None
    titles, prizes = [], {}
    for row in rows[1:]:
        if row in ([], [""]) or title_at >= len(row):
            continue
        titles.append(row[title_at])
        if prize_at is not None and prize_at < len(row):
            prizes[row[title_at]] = row[prize_at]
    return titles, (prizes if prize_at is not None else None)


def main(log_path, participants_path):
    participants, prizes_in_file = read_participants(participants_path)
    everyone = set(participants)
    rows = read_csv(log_path)
    if not rows or rows[0][:len(LOG_COLUMNS)] != LOG_COLUMNS:
        sys.exit(f"{log_path}: not a draw log (the header should be {','.join(LOG_COLUMNS)})")
    problems = []
    winners_so_far, absent, holders = set(), set(), {}
    commitment, rounds, option = None, [], None

    for entry_no, cells in enumerate(rows[1:], start=1):
        e = dict(zip(LOG_COLUMNS, cells + [""] * len(LOG_COLUMNS)))
        where = f"Entry {entry_no}"
        event = e["event"]
        if event == "clear":
            winners_so_far, absent, holders = set(), set(), {}
        elif event == "absent":
            absent.add(e["winners"])
            holders.pop(e["winners"], None)
        elif event == "commit":
            if commitment:
                problems.append(f"{where}: a new commitment while {commitment['commitment']} was not revealed")
            commitment, rounds, option = e, [], None
            if titles_sha256(participants) != e["participants_sha256"]:
                problems.append(f"{where}: the participant list does not match the committed fingerprint "
                                f"{e['participants_sha256']} (it hashes to {titles_sha256(participants)})")
        elif event == "stop":
            winners = split_winners(e["winners"], everyone)
            if commitment:
                round_name = f"{where} ({e['prize']} round {e['round']}, redraw {e['redraw']})"
                full = everyone - absent
                options = {"repeats allowed": full, "no repeat": full - winners_so_far}
                matching = [name for name, c in options.items() if titles_sha256(c) == e["candidate_sha256"]]
                if not matching:
                    problems.append(f"{round_name}: the candidates are not the committed participants less "
                                    f"absentees and earlier winners (candidate hash {e['candidate_sha256']})")
                else:
                    # The no-repeat option is fixed by the commitment: one
                    # draw cannot use both.
                    if len(matching) == 1 and option not in (None, matching[0]):
                        problems.append(f"{round_name}: drawn with {matching[0]}, earlier rounds with {option}")
                    option = matching[0] if len(matching) == 1 else option
                    candidates = options[matching[0]]
                    rounds.append((round_name, e, candidates, winners))
                    if e["candidates"] != str(len(candidates)):
                        problems.append(f"{round_name}: {e['candidates']} candidates in the log, "
                                        f"{len(candidates)} reconstructed")
            for name in winners:
                winners_so_far.add(name)
                holders[name] = e["prize"]
        elif event == "reveal":
            if not commitment:
                problems.append(f"{where}: a seed revealed without a commitment")
                continue
            try:
                seed = bytes.fromhex(e["seed"])
            except ValueError:
                seed = b""
            if hashlib.sha256(seed).hexdigest() != commitment["commitment"]:
                problems.append(f"{where}: SHA-256 of the revealed seed is not the commitment "
                                f"{commitment['commitment']}")
            else:
                for round_name, stop, candidates, winners in rounds:
                    try:
                        numbers = [int(stop[c]) for c in ("prize_id", "round", "redraw")]
                    except ValueError:
                        problems.append(f"{round_name}: prize id, round or redraw is not a number")
                        continue
                    expected = draw_winners(seed, commitment["public_value"], *numbers, candidates, len(winners))
                    if expected != winners:
                        problems.append(f"{round_name}: winners {'、'.join(winners)} in the log, "
                                        f"the algorithm gives {'、'.join(expected)}")
            commitment, rounds, option = None, [], None
        else:
            problems.append(f"{where}: unknown event '{event}'")

    if commitment:
        problems.append(f"the commitment {commitment['commitment']} was never revealed")
    if prizes_in_file is not None:
        for name in sorted(set(prizes_in_file) | set(holders), key=lambda t: t.encode("utf-8")):
            if prizes_in_file.get(name, "") != holders.get(name, ""):
                problems.append(f"participant {name}: prize '{prizes_in_file.get(name, '')}' in the participant "
                                f"file, the log gives '{holders.get(name, '')}'")
    for p in problems:
        print(p)
    if not problems:
        print("everything matches")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
