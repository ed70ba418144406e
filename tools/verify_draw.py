#!/usr/bin/env python3
"""Checks the verifiable draws of 晨川抽奖软件 from its exported files.

    python3 verify_draw.py DRAWLOG.csv PARTICIPANTS.csv [PRIZES.csv]

DRAWLOG.csv is the draw log the program exports (--export-log, or the stage
menu's 导出抽奖记录); PARTICIPANTS.csv the participant list exported as CSV
(--export-names FILE.csv), with the titles in the column
抽奖显示内容(不能重复) and, when present, each participant's prize in 中奖奖项;
PRIZES.csv the prize plan (--export-prizes FILE.csv). Draws of version 2
need the prize plan; logs of version 1 are checked with the first two files,
as they always were.

It checks the log's hash chain from its first entry, lists every draw in the
log with its fate, and replays every round of every draw: the commitment
against the revealed seed and what it binds, the participant list and the
prize plan against their fingerprints, each round's prize, number and
candidates against the plan, and each round's winners (and each
replacement of an absent winner) against the published algorithm. One line
per draw, then one line per mismatch; exit status 0 only when nothing is
wrong and no draw was withdrawn after its number. Standard library only.
"""

import csv
import hashlib
import hmac
import json
import struct
import sys

TITLE_COLUMN = "抽奖显示内容(不能重复)"
PRIZE_COLUMN = "中奖奖项"
LOG_COLUMNS = ["time", "event", "prize", "round", "candidates", "candidate_sha256", "winners",
               "prize_id", "redraw", "commitment", "participants_sha256", "prizes_sha256",
               "public_value", "seed"]
# The columns of an entry's canonical text, in order; the chain's two
# columns follow them.
HASHED_COLUMNS = LOG_COLUMNS + ["version", "winner_count", "order", "no_repeat", "random_source", "detail"]
CHAIN_COLUMNS = ["prev_sha256", "entry_sha256"]
PRIZE_FILE_COLUMNS = ["id", "title", "places", "per_round", "sort", "item"]
ZERO_HASH = "0" * 64
RECORD_HEADING = "chenchuan-raffle verifiable draw v2"


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


def is_hex64(text):
    return len(text) == 64 and all(c in "0123456789abcdef" for c in text)


def is_number(text):
    return text.isascii() and text.isdigit()


# ------------------------------------------------------------------ fingerprints and hashes

def escape(field):
    """A field in a fingerprint line or a canonical entry text."""
    return field.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def records_sha256(records):
    """Fields escaped and joined by TAB, lines sorted by UTF-8 bytes, joined by LF."""
    lines = sorted("\t".join(escape(f) for f in record).encode("utf-8") for record in records)
    return sha256_hex(b"\n".join(lines))


def titles_sha256(titles):
    """The candidate hash H (and version 1's participant fingerprint): the titles
    sorted by code point, joined by LF, not escaped."""
    ordered = sorted(titles, key=lambda t: t.encode("utf-8"))
    return sha256_hex("\n".join(ordered).encode("utf-8"))


def participants_fingerprint(version, titles):
    return titles_sha256(titles) if version == 1 else records_sha256([[t] for t in titles])


def entry_sha256(prev, entry):
    canonical = "\t".join(escape(entry.get(c, "")) for c in HASHED_COLUMNS)
    return sha256_hex((prev + "\n" + canonical).encode("utf-8"))


def commitment_record(seed_hex, commit):
    lines = [RECORD_HEADING, "seed=" + seed_hex, "participants_sha256=" + commit["participants_sha256"],
             "prizes_sha256=" + commit["prizes_sha256"], "order=" + commit["order"],
             "no_repeat=" + commit["no_repeat"]]
    return "\n".join(lines).encode("utf-8")


# ------------------------------------------------------------------ the algorithm

def round_key(seed, public, prize_id, round_no, redraw_no, candidate_hash):
    message = "\n".join([public, str(prize_id), str(round_no), str(redraw_no), candidate_hash])
    return hmac.new(seed, message.encode("utf-8"), hashlib.sha256).digest()


class Order:
    """A round's order: its candidates sorted by code point, shuffled by the
    Fisher-Yates steps j = 0, 1, ... with r = uniform(n - j); worked out only
    as far as it is read."""

    def __init__(self, key, ordered):
        self.key, self.items, self.done, self.block, self.integers = key, list(ordered), 0, 0, []

    def next_integer(self):
        if not self.integers:
            data = hmac.new(self.key, struct.pack(">Q", self.block), hashlib.sha256).digest()
            self.integers = list(struct.unpack(">4Q", data))
            self.block += 1
        return self.integers.pop(0)

    def uniform(self, m):
        limit = 2**64 - (2**64 % m)
        while True:
            x = self.next_integer()
            if x < limit:
                return x % m

    def __len__(self):
        return len(self.items)

    def __getitem__(self, j):
        while self.done <= j:
            i = self.done
            r = self.uniform(len(self.items) - i)
            self.items[i], self.items[i + r] = self.items[i + r], self.items[i]
            self.done += 1
        return self.items[j]


def draw_winners(seed, public, prize_id, round_no, redraw_no, candidates, k):
    """Version 1: the first k of the round's order."""
    ordered = sorted(candidates, key=lambda t: t.encode("utf-8"))
    order = Order(round_key(seed, public, prize_id, round_no, redraw_no, titles_sha256(ordered)), ordered)
    return [order[j] for j in range(min(k, len(ordered)))]


# ------------------------------------------------------------------ files

FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def unguarded(cell):
    """The cell as it was before the program's CSV formula guard: the first
    apostrophe of a cell that begins with apostrophes followed by = + - @,
    a TAB or a CR comes off; any other cell stays as it is."""
    rest = cell.lstrip("'")
    if cell.startswith("'") and rest.startswith(FORMULA_STARTS):
        return cell[1:]
    return cell


def read_rows(path):
    """The rows of a CSV file, one at a time (a log may be large), with the
    formula guard taken off every cell."""
    try:
        with open(path, encoding="utf-8-sig", newline="") as f:
            for row in csv.reader(f):
                yield [unguarded(cell) for cell in row]
    except (OSError, UnicodeDecodeError, csv.Error) as error:
        sys.exit(f"{path}: {error}")


def read_participants(path):
    rows = list(read_rows(path))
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


def read_prizes(path):
    rows = list(read_rows(path))
    if not rows or any(c not in rows[0] for c in PRIZE_FILE_COLUMNS):
        sys.exit(f"{path}: not a prize file (the header should hold {','.join(PRIZE_FILE_COLUMNS)})")
    at = [rows[0].index(c) for c in PRIZE_FILE_COLUMNS]
    return [[row[i] if i < len(row) else "" for i in at] for row in rows[1:] if row not in ([], [""])]


class Plan:
    """The prize plan: places, names per round and sort of each prize, by id."""

    def __init__(self, records):
        self.prizes = {}
        self.broken = None
        for pid, title, places, per_round, sort, _ in records:
            values = [number(pid), number(places), number(per_round), number(sort)]
            if None in values or values[2] < 1:
                self.broken = f"prize {pid}: id, places, per_round and sort must be whole numbers, per_round at least 1"
                return
            self.prizes[values[0]] = (title, values[1], values[2], values[3])

    def ordered(self, order):
        sign = -1 if order == "desc" else 1
        return sorted(self.prizes, key=lambda p: (sign * self.prizes[p][3], p))

    def next_round(self, state, order):
        """(prize id, round, redraw, places) of the next round, or None."""
        held = state.held()
        prizes = self.ordered(order)
        for p in prizes:
            _, places, _, _ = self.prizes[p]
            open_places = len(state.absent_places.get(p, [])) - state.redraw_winners.get(p, 0)
            if places > held.get(p, 0) and open_places > 0:
                return p, 0, state.redraw_stops.get(p, 0) + 1, min(open_places, places - held.get(p, 0))
        for p in prizes:
            _, places, per_round, _ = self.prizes[p]
            if places > held.get(p, 0):
                return p, held.get(p, 0) // per_round + 1, 0, min(per_round, places - held.get(p, 0))
        return None


# ------------------------------------------------------------------ what the log adds up to

class State:
    """Since the last clear: who holds which prize, who is absent, each
    prize's absentee places (with where each absentee was drawn from) and
    its redraw stops."""

    def __init__(self):
        self.holders, self.absent, self.absent_places = {}, set(), {}
        self.redraw_stops, self.redraw_winners = {}, {}

    def copy(self):
        other = State()
        other.holders, other.absent = dict(self.holders), set(self.absent)
        other.absent_places = {p: list(v) for p, v in self.absent_places.items()}
        other.redraw_stops, other.redraw_winners = dict(self.redraw_stops), dict(self.redraw_winners)
        return other

    def held(self):
        counts = {}
        for p in self.holders.values():
            counts[p] = counts.get(p, 0) + 1
        return counts

    def mark_absent(self, title, prize_id, source=None):
        self.absent.add(title)
        self.holders.pop(title, None)
        self.absent_places.setdefault(prize_id, []).append(source)

    def record_stop(self, prize_id, redraw, winners):
        if redraw > 0:
            self.redraw_stops[prize_id] = self.redraw_stops.get(prize_id, 0) + 1
            self.redraw_winners[prize_id] = self.redraw_winners.get(prize_id, 0) + len(winners)
        for t in winners:
            self.holders[t] = prize_id


def number(text):
    """A whole number written in ASCII digits (a minus sign allowed), or None."""
    digits = text[1:] if text.startswith("-") else text
    return int(text) if digits.isascii() and digits.isdigit() else None


def stops_text(count):
    return f"{count} stop" if count == 1 else f"{count} stops"


class Checker:
    def __init__(self, participants, prizes_in_file, plan_records):
        self.participants = participants
        self.everyone = set(participants)
        self.sorted_unique = sorted(self.everyone, key=lambda t: t.encode("utf-8"))
        self.prizes_in_file = prizes_in_file
        self.plan_records = plan_records
        self.plan = Plan(plan_records) if plan_records is not None else None
        self.problems, self.draws = [], []
        self.state = State()
        self.holders_by_title = {}   # participant -> prize title, for the participant file's prize column
        self.draw = None             # the open draw
        # Version 1's own view of the log.
        self.v1_winners_so_far, self.v1_absent = set(), set()

    # -------------------------------------------------------------- entries

    def winners_of(self, where, e):
        """The winners of a stop or absent entry: a JSON array where
        winner_count is given (version 2 logs); before, a stop's names joined
        by 、 and an absent entry's one name."""
        if e.get("winner_count", "") == "":
            return [e["winners"]] if e["event"] == "absent" else split_winners(e["winners"], self.everyone)
        try:
            winners = json.loads(e["winners"])
        except ValueError:
            winners = None
        if not isinstance(winners, list) or not all(isinstance(w, str) for w in winners):
            self.problems.append(f"{where}: the winners column is not a JSON array of names")
            return []
        if e["winner_count"] != str(len(winners)):
            self.problems.append(f"{where}: winner_count is {e['winner_count']}, "
                                 f"the winners column holds {len(winners)}")
        return winners

    def entry(self, n, e):
        where = f"Entry {n}"
        event = e["event"]
        if event == "clear":
            if self.draw and self.draw["version"] == 2:
                self.problems.append(f"{where}: the winners were cleared while the commitment "
                                     f"{self.draw['commitment']} was open")
            self.buffer(n, e, [])
            self.state = State()
            self.holders_by_title = {}
            self.v1_winners_so_far, self.v1_absent = set(), set()
        elif event == "absent":
            winners = self.winners_of(where, e)
            title = winners[0] if winners else ""
            self.buffer(n, e, [title])
            self.state.mark_absent(title, number(e["prize_id"]))
            self.holders_by_title.pop(title, None)
            self.v1_absent.add(title)
        elif event == "stop":
            winners = self.winners_of(where, e)
            if self.draw and self.draw["version"] == 1:
                self.v1_stop(where, e, winners)
            self.buffer(n, e, winners)
            if self.draw and self.draw["version"] == 2 and self.draw["public"] is None:
                self.problems.append(f"{where}: a stop before the public value was entered")
            self.state.record_stop(number(e["prize_id"]), number(e["redraw"]) or 0, winners)
            for t in winners:
                self.v1_winners_so_far.add(t)
                self.holders_by_title[t] = e["prize"]
        elif event == "commit":
            self.commit(n, where, e)
        elif event in ("public", "withdraw", "reveal"):
            self.draw_event(n, where, e)
        else:
            self.problems.append(f"{where}: unknown event '{event}'")

    def buffer(self, n, e, winners):
        if self.draw and self.draw["version"] == 2:
            self.draw["rows"].append((n, e, winners))
            if e["event"] == "stop":
                self.draw["stops"] += 1

    # -------------------------------------------------------------- a draw begins and ends

    def commit(self, n, where, e):
        if self.draw:
            self.problems.append(f"{where}: a new commitment while {self.draw['commitment']} was not revealed")
            self.end_draw(None, f"never revealed after {stops_text(self.draw['stops'])}", None)
        version = 2 if e.get("version", "") == "2" else 1 if e.get("version", "") in ("", "1") else None
        if version is None:
            self.problems.append(f"{where}: unknown version '{e['version']}' of the verifiable draw")
            return
        self.draw = {"version": version, "commitment": e["commitment"], "commit": e, "stops": 0, "rows": [],
                     "state": self.state.copy(), "public": e["public_value"] if version == 1 else None,
                     "v1_rounds": [], "v1_option": None}
        fingerprint = participants_fingerprint(version, self.participants)
        if fingerprint != e["participants_sha256"]:
            self.problems.append(f"{where}: the participant list does not match the committed fingerprint "
                                 f"{e['participants_sha256']} (it hashes to {fingerprint})")
        if version == 2:
            for column, good in (("commitment", is_hex64), ("participants_sha256", is_hex64),
                                 ("prizes_sha256", is_hex64), ("order", lambda v: v in ("asc", "desc")),
                                 ("no_repeat", lambda v: v in ("0", "1"))):
                if not good(e.get(column, "")):
                    self.problems.append(f"{where}: the commit entry's {column} '{e.get(column, '')}' "
                                         f"is not well formed")
            if self.plan_records is None:
                self.problems.append(f"{where}: a version 2 draw is checked against the prize plan, "
                                     f"and no prize file was given")
            else:
                fingerprint = records_sha256(self.plan_records)
                if fingerprint != e["prizes_sha256"]:
                    self.problems.append(f"{where}: the prize file does not match the committed fingerprint "
                                         f"{e['prizes_sha256']} (it hashes to {fingerprint})")
                elif self.plan.broken:
                    self.problems.append(f"{where}: the prize file cannot be replayed: {self.plan.broken}")

    def draw_event(self, n, where, e):
        event = e["event"]
        if not self.draw:
            self.problems.append(f"{where}: a seed revealed without a commitment" if event == "reveal"
                                 else f"{where}: a {event} entry without a commitment")
            return
        if self.draw["version"] == 1:
            if event == "reveal":
                self.v1_reveal(where, e)
            else:
                self.problems.append(f"{where}: a {event} entry in a draw of version 1")
            return
        if e["commitment"] != self.draw["commitment"]:
            self.problems.append(f"{where}: the {event} entry names the commitment {e['commitment']}, "
                                 f"the open one is {self.draw['commitment']}")
        if event == "public":
            if self.draw["public"] is not None:
                self.problems.append(f"{where}: a second public value for one commitment")
            elif not (is_number(e["public_value"]) and 1 <= len(e["public_value"]) <= 40):
                self.problems.append(f"{where}: the public value '{e['public_value']}' is not 1 to 40 ASCII digits")
            self.draw["public"] = e["public_value"]
            return
        seed = bytes.fromhex(e["seed"]) if len(e["seed"]) == 64 and is_hex64(e["seed"]) else None
        if seed is None or sha256_hex(commitment_record(e["seed"], self.draw["commit"])) != self.draw["commitment"]:
            self.problems.append(f"{where}: SHA-256 of the commitment record with the revealed seed is not "
                                 f"the commitment {self.draw['commitment']}")
            seed = None
        stops = stops_text(self.draw["stops"])
        if event == "reveal":
            self.end_draw(seed, f"completed and revealed after {stops}", where)
        elif self.draw["public"] is None:
            self.end_draw(seed, "withdrawn before its number", None)
        else:
            fate = f"withdrawn after its number and {stops}"
            self.problems.append(f"Draw {len(self.draws) + 1}: the commitment {self.draw['commitment']} was "
                                 f"{fate}")
            self.end_draw(seed, fate, None)

    def end_draw(self, seed, fate, revealed_at):
        draw = self.draw
        self.draws.append(f"Draw {len(self.draws) + 1}: commitment {draw['commitment']}, "
                          f"version {draw['version']}: {fate}")
        self.draw = None
        if draw["version"] == 2:
            self.replay(draw, seed, revealed_at)

    def finish(self):
        if self.draw:
            commitment = self.draw["commitment"]
            self.end_draw(None, f"never revealed after {stops_text(self.draw['stops'])}", None)
            self.problems.append(f"the commitment {commitment} was never revealed")
        if self.prizes_in_file is not None:
            holders, in_file = self.holders_by_title, self.prizes_in_file
            differ = {name for name in set(in_file) | set(holders) if in_file.get(name, "") != holders.get(name, "")}
            for name in sorted(differ, key=lambda t: t.encode("utf-8")):
                self.problems.append(f"participant {name}: prize '{in_file.get(name, '')}' in the "
                                     f"participant file, the log gives '{holders.get(name, '')}'")

    # -------------------------------------------------------------- version 2: the replay of one draw

    def replay(self, draw, seed, revealed_at):
        commit = draw["commit"]
        public, order, no_repeat = draw["public"] or "", commit["order"], commit["no_repeat"] == "1"
        plan = self.plan if self.plan is not None and not self.plan.broken else None
        state = draw["state"]
        source = {}  # winner -> (order of the round the place came from, winners of that round)
        for n, e, winners in draw["rows"]:
            event = e["event"]
            if event == "clear":
                state, source = State(), {}
                continue
            prize_id = number(e["prize_id"])
            if event == "absent":
                title = winners[0] if winners else ""
                state.mark_absent(title, prize_id, source.pop(title, None))
                continue
            round_no, redraw_no = number(e["round"]), number(e["redraw"])
            name = f"Entry {n} ({e['prize']} round {e['round']}, redraw {e['redraw']})"
            expected = plan.next_round(state, order) if plan else None
            if plan and expected is None:
                self.problems.append(f"{name}: the prize plan has no place left to draw")
            elif plan and expected[:3] != (prize_id, round_no, redraw_no):
                self.problems.append(f"{name}: the prize plan gives prize {expected[0]} round {expected[1]}, "
                                     f"redraw {expected[2]} here")
            candidates = [t for t in self.sorted_unique if t not in state.absent
                          and not (no_repeat and plan is not None and state.holders.get(t) in plan.prizes)
                          and not (no_repeat and plan is None and t in state.holders)]
            h = sha256_hex("\n".join(candidates).encode("utf-8"))
            matched = h == e["candidate_sha256"]
            if not matched:
                self.problems.append(f"{name}: the candidates are not the committed participants less absentees "
                                     f"and earlier winners (candidate hash {e['candidate_sha256']})")
            elif e["candidates"] != str(len(candidates)):
                self.problems.append(f"{name}: {e['candidates']} candidates in the log, "
                                     f"{len(candidates)} reconstructed")
            k = len(winners)
            if expected is not None and expected[:3] == (prize_id, round_no, redraw_no):
                k = expected[3] if redraw_no else min(expected[3], len(candidates))
                if len(winners) != k and not (redraw_no and len(winners) < k):
                    self.problems.append(f"{name}: {len(winners)} winners in the log, the prize plan gives {k}")
            if seed is not None and matched and round_no is not None and redraw_no is not None:
                own = Order(round_key(seed, public, prize_id, round_no, redraw_no, h), candidates)
                if redraw_no == 0:
                    drawn = [own[j] for j in range(min(k, len(own)))]
                    for t in drawn:
                        source[t] = (own, drawn)
                else:
                    drawn = self.refill(state, prize_id, k, set(candidates), own, source)
                if drawn != winners:
                    self.problems.append(f"{name}: winners {'、'.join(winners)} in the log, "
                                         f"the algorithm gives {'、'.join(drawn)}")
            state.record_stop(prize_id, redraw_no or 0, winners)
        if revealed_at and plan and plan.next_round(state, order) is not None:
            p, r, d, _ = plan.next_round(state, order)
            self.problems.append(f"{revealed_at}: the draw is revealed as completed, but the prize plan still "
                                 f"gives prize {p} round {r}, redraw {d}")

    @staticmethod
    def refill(state, prize_id, places, candidates, own, source):
        """A redraw round's winners: each open place of the prize, in the order
        its absentee was marked, takes the first in the order of the round the
        absentee was drawn in (this round's own order when that round was not
        drawn under this commitment) who is a candidate of this round, does not
        hold this prize, was not taken for an earlier place of this round and
        is not one of the winners that round drew."""
        open_places = state.absent_places.get(prize_id, [])[state.redraw_winners.get(prize_id, 0):]
        taken = []
        for place in open_places[:places]:
            order, drawn = place if place is not None else (own, taken)
            chosen = None
            for j in range(len(order)):
                t = order[j]
                if t in candidates and state.holders.get(t) != prize_id and t not in taken and t not in drawn:
                    chosen = t
                    break
            if chosen is None:
                break
            taken.append(chosen)
            source[chosen] = place if place is not None else (own, taken)
        return taken

    # -------------------------------------------------------------- version 1, as it always was checked

    def v1_stop(self, where, e, winners):
        round_name = f"{where} ({e['prize']} round {e['round']}, redraw {e['redraw']})"
        self.draw["stops"] += 1
        full = self.everyone - self.v1_absent
        options = {"repeats allowed": full, "no repeat": full - self.v1_winners_so_far}
        matching = [name for name, c in options.items() if titles_sha256(c) == e["candidate_sha256"]]
        if not matching:
            self.problems.append(f"{round_name}: the candidates are not the committed participants less "
                                 f"absentees and earlier winners (candidate hash {e['candidate_sha256']})")
            return
        option = self.draw["v1_option"]
        if len(matching) == 1 and option not in (None, matching[0]):
            self.problems.append(f"{round_name}: drawn with {matching[0]}, earlier rounds with {option}")
        self.draw["v1_option"] = matching[0] if len(matching) == 1 else option
        candidates = options[matching[0]]
        self.draw["v1_rounds"].append((round_name, e, candidates, winners))
        if e["candidates"] != str(len(candidates)):
            self.problems.append(f"{round_name}: {e['candidates']} candidates in the log, "
                                 f"{len(candidates)} reconstructed")

    def v1_reveal(self, where, e):
        draw = self.draw
        try:
            seed = bytes.fromhex(e["seed"])
        except ValueError:
            seed = b""
        if sha256_hex(seed) != draw["commitment"]:
            self.problems.append(f"{where}: SHA-256 of the revealed seed is not the commitment {draw['commitment']}")
        else:
            for round_name, stop, candidates, winners in draw["v1_rounds"]:
                numbers = [number(stop[c]) for c in ("prize_id", "round", "redraw")]
                if None in numbers:
                    self.problems.append(f"{round_name}: prize id, round or redraw is not a number")
                    continue
                expected = draw_winners(seed, draw["public"], *numbers, candidates, len(winners))
                if expected != winners:
                    self.problems.append(f"{round_name}: winners {'、'.join(winners)} in the log, "
                                         f"the algorithm gives {'、'.join(expected)}")
        self.end_draw(seed, f"revealed after {stops_text(draw['stops'])}", None)


def split_winners(joined, known):
    """The winners of a stop of a version 1 log, joined by 、. A title may hold
    the separator itself: then the split into known titles with the most
    titles is taken."""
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


def main(log_path, participants_path, prizes_path=None):
    participants, prizes_in_file = read_participants(participants_path)
    plan_records = read_prizes(prizes_path) if prizes_path else None
    checker = Checker(participants, prizes_in_file, plan_records)
    rows = read_rows(log_path)
    header = next(rows, [])
    if any(c not in header for c in LOG_COLUMNS):
        sys.exit(f"{log_path}: not a draw log (the header should hold {','.join(LOG_COLUMNS)})")
    chained = all(c in header for c in HASHED_COLUMNS + CHAIN_COLUMNS)
    prev, count = ZERO_HASH, 0
    for count, cells in enumerate(rows, start=1):
        e = {c: (cells[i] if i < len(cells) else "") for i, c in enumerate(header)}
        for c in HASHED_COLUMNS + CHAIN_COLUMNS:
            e.setdefault(c, "")
        if chained:
            if e["prev_sha256"] != prev:
                checker.problems.append(f"Entry 1: prev_sha256 is not {ZERO_HASH}: the log does not begin with "
                                        f"its first entry" if count == 1 else
                                        f"Entry {count}: prev_sha256 is not the entry_sha256 of entry {count - 1}")
            if entry_sha256(e["prev_sha256"], e) != e["entry_sha256"]:
                checker.problems.append(f"Entry {count}: entry_sha256 is not the SHA-256 of prev_sha256 and the "
                                        f"entry's canonical text")
            prev = e["entry_sha256"]
        elif e["version"] not in ("", "1") or e["event"] in ("public", "withdraw"):
            checker.problems.append(f"Entry {count}: an entry of version 2 in a log without its hash chain")
        checker.entry(count, e)
    checker.finish()
    for line in checker.draws:
        print(line)
    print(f"chain head {prev} after {count} entries" if chained
          else "no hash chain: the log was exported before version 2")
    for line in checker.problems:
        print(line)
    if not checker.problems:
        print("everything matches")
    return 1 if checker.problems else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
