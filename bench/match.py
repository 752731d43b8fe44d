#!/usr/bin/env python3
"""Match benchmark: talvek-single against installed xboard-protocol engines.

Each game starts from one of a fixed set of balanced openings, the colours alternate on each
opening, both sides play at the same time control, and every move is checked against a rules module
of its own (referee.py) before it is passed on. It prints each game's result and how it ended, the
score with a 95% interval and an Elo estimate per opponent, and writes all games as PGN.

    python3 bench/match.py --engine build/programs/talvek-single --opponent gnuchess --games 40 \
        --tc 40/20 -j 4 --pgn match.pgn
"""

import argparse
import math
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import referee  # noqa: E402

# name: (Debian package, command line that starts it in xboard mode)
PEERS = {
    "fairymax": ("fairymax", ["fairymax"]),
    "gnuchess": ("gnuchess", ["gnuchess", "--xboard"]),  # started with wake(): see there
    "phalanx": ("phalanx", ["phalanx"]),
    "hoichess": ("hoichess", ["hoichess"]),
    "sjeng": ("sjeng", ["sjeng"]),
}

MAX_PLIES = 600          # a game this long is given up as drawn
START_WAIT = 8.0         # seconds an engine gets to send its features once it has begun
FIRST_WORDS = 3.0        # seconds an engine gets to say anything at all
START_TRIES = 10


def find_program(prog):
    return shutil.which(prog) or shutil.which(prog, path=os.environ.get("PATH", "") + ":/usr/games")


class EngineError(Exception):
    pass


class Engine:
    """One xboard-protocol engine process, its output read by a thread into a queue."""

    def __init__(self, argv, folder, env=None, label=""):
        self.label = label
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, cwd=folder, env=env, text=True, bufsize=1,
                                     start_new_session=True)
        self.lines = queue.Queue()
        self.features = {}
        self.name = label
        self.forced = True
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise EngineError("%s closed its input" % self.label)

    def get(self, deadline):
        """The next line and when it came, or (None, None) at the deadline. Raises when the engine died."""
        left = deadline - time.monotonic()
        if left <= 0:
            try:
                item = self.lines.get_nowait()
            except queue.Empty:
                return None, None
        else:
            try:
                item = self.lines.get(timeout=left)
            except queue.Empty:
                return None, None
        if item[1] is None:
            raise EngineError("%s exited" % self.label)
        return item[1], item[0]

    def start(self, nudge=False):
        if nudge:
            self.wake()
        self.send("xboard")
        self.send("protover 2")
        # An engine without "feature done" gets two seconds after its first words, as the protocol
        # says; one that says nothing at all within FIRST_WORDS is taken as hung.
        deadline = time.monotonic() + FIRST_WORDS
        heard, waiting_for_done = False, False
        while True:
            line, _ = self.get(deadline)
            if line is None:
                if waiting_for_done or not heard:
                    raise EngineError("%s never finished its features" % self.label)
                break
            if not heard:
                heard = True
                deadline = time.monotonic() + 2.0
            if line.startswith("feature "):
                for key, value in parse_features(line[8:]):
                    self.features[key] = value
                    if key == "done":
                        waiting_for_done = value == "0"
                        if waiting_for_done:
                            deadline = time.monotonic() + START_WAIT
                    self.send(("accepted " if key in ("ping", "san", "usermove", "time", "done", "myname",
                                                      "setboard", "sigint", "sigterm", "name", "colors",
                                                      "reuse", "draw", "analyze", "playother", "variants",
                                                      "memory", "smp", "exclude", "xedit", "option")
                               else "rejected ") + key)
                if self.features.get("done") == "1":
                    break
        self.name = self.features.get("myname", self.label)
        self.ping()

    def wake(self):
        """Blank lines until the engine says its first words (put back for start() to read).

        One peer (gnuchess) changes the buffering of its input in one thread while another thread may
        already be blocked reading it, holding the input's lock: both wait for good unless input keeps
        coming, and what was read before is lost. So it gets a stream of empty lines, and its first
        real command only once it has spoken."""
        deadline = time.monotonic() + FIRST_WORDS
        while time.monotonic() < deadline:
            self.send("\n" * 500)
            line, when = self.get(time.monotonic() + 0.1)
            if line is not None:
                self.lines.put((when, line))
                time.sleep(0.2)
                return
        raise EngineError("%s said nothing" % self.label)

    def ping(self, wait=START_WAIT):
        if self.features.get("ping") != "1":
            return
        self.send("ping 77")
        deadline = time.monotonic() + wait
        while True:
            line, _ = self.get(deadline)
            if line is None:
                raise EngineError("%s did not answer ping" % self.label)
            if line.strip() == "pong 77":
                return

    def move_text(self, board, m):
        text = board.san(m) if self.features.get("san") == "1" else board.coordinates(m)
        return ("usermove " + text) if self.features.get("usermove") == "1" else text

    def stop(self):
        try:
            self.send("quit")
        except EngineError:
            pass
        try:
            self.proc.wait(timeout=3)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except OSError:
                pass
            self.proc.wait()


def parse_features(text):
    out, i = [], 0
    while i < len(text):
        while i < len(text) and text[i] == " ":
            i += 1
        j = text.find("=", i)
        if j < 0:
            break
        key = text[i:j]
        if j + 1 < len(text) and text[j + 1] == '"':
            k = text.find('"', j + 2)
            k = len(text) if k < 0 else k
            out.append((key, text[j + 2:k]))
            i = k + 1
        else:
            k = text.find(" ", j + 1)
            k = len(text) if k < 0 else k
            out.append((key, text[j + 1:k]))
            i = k
    return out


class TimeControl:
    """MOVES/SECONDS[+INCREMENT]: MOVES per period (0 for the whole game), SECONDS per period."""

    def __init__(self, text):
        try:
            moves, rest = text.split("/") if "/" in text else ("0", text)
            base, inc = rest.split("+") if "+" in rest else (rest, "0")
            self.moves, self.base, self.inc = int(moves), float(base), float(inc)
        except ValueError:
            raise SystemExit("time control %r: use MOVES/SECONDS[+INCREMENT], e.g. 40/20" % text)
        if self.moves < 0 or self.base <= 0 or self.inc < 0:
            raise SystemExit("time control %r: needs seconds > 0" % text)

    def level(self):
        seconds = int(round(self.base))
        inc = ("%g" % self.inc) if self.inc else "0"
        return "level %d %d:%02d %s" % (self.moves, seconds // 60, seconds % 60, inc)

    def pgn(self):
        return ("%d/%g" % (self.moves, self.base) if self.moves else "%g" % self.base) + \
            ("+%g" % self.inc if self.inc else "")


def read_openings(path):
    openings = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#")[0].strip()
            if not line:
                continue
            board, moves = referee.Board(), []
            for word in line.split():
                if word[0].isdigit():
                    continue  # move numbers
                m = board.parse(word)
                if m is None:
                    raise SystemExit("%s:%d: %r is not a legal move here" % (path, number, word))
                moves.append(m)
                board = board.play(m)
            openings.append(moves)
    if not openings:
        raise SystemExit("%s holds no openings" % path)
    return openings


class Game:
    def __init__(self, number, opening_index, opening, talvek_white):
        self.number, self.opening_index, self.opening = number, opening_index, opening
        self.talvek_white = talvek_white
        self.result, self.reason = "*", ""
        self.sans, self.white, self.black = [], "", ""
        self.clock_low = {}


def start_engines(args, peer, folder):
    env = dict(os.environ)
    for var in ("TALVEK_BOOK_PATH", "TALVEK_LOG_PATH", "TALVEK_TB_PATH", "TALVEK_RC_PATH"):
        env[var] = folder
    if args.talvek_rc:
        with open(os.path.join(folder, "talvek.rc"), "w") as rc:
            rc.write("".join(line + "\n" for line in args.talvek_rc))
    engines = []
    try:
        for argv, environment, label in (([args.engine, "xboard"], env, "talvek"), (PEERS[peer][1], None, peer)):
            # A peer that now and then hangs while it starts (seen with gnuchess: its threads wait on
            # each other before it says a word) is started again.
            for attempt in range(START_TRIES):
                e = Engine(argv, folder, environment, label)
                try:
                    e.start(nudge=label == "gnuchess")
                    break
                except EngineError:
                    e.stop()
                    if attempt == START_TRIES - 1:
                        raise
            engines.append(e)
    except EngineError:
        for e in engines:
            e.stop()
        raise
    return engines


def play(args, peer, game, tc):
    folder = tempfile.mkdtemp(prefix="talvek-match-")
    engines = []
    try:
        talvek, other = start_engines(args, peer, folder)
        engines = [talvek, other]
        white, black = (talvek, other) if game.talvek_white else (other, talvek)
        game.white, game.black = white.name, black.name
        for e, opp in ((white, black), (black, white)):
            e.send("new")
            e.send("easy")
            e.send("computer")
            if e.features.get("name") == "1":
                e.send("name " + opp.name)
            e.send(tc.level())
            e.send("force")
        board = referee.Board()
        seen = {}
        for m in game.opening:
            for e in (white, black):
                e.send(e.move_text(board, m))
            game.sans.append(board.san(m))
            board = board.play(m)
        for e in (white, black):
            e.ping()
        seen[board.key()] = 1
        clock = {"w": tc.base, "b": tc.base}
        moved = {"w": 0, "b": 0}
        last_move = None
        while True:
            side = board.turn
            e, o = (white, black) if side == "w" else (black, white)
            e.send("time %d" % max(1, int(clock[side] * 100)))
            e.send("otim %d" % max(1, int(clock["b" if side == "w" else "w"] * 100)))
            if last_move is not None:
                e.send(e.move_text(before, last_move))
            started = time.monotonic()
            if e.forced:
                e.send("go")
                e.forced = False
            deadline = started + clock[side] + args.margin
            text = None
            while text is None:
                line, when = e.get(deadline)
                if line is None:
                    return finish(game, board, loser=side, reason="%s lost on time" % colour(side), flag=True)
                words = line.split()
                if not words:
                    continue
                if words[0] == "move" and len(words) >= 2:
                    text, used = words[1], when - started
                elif len(words) >= 3 and words[1] == "..." and words[0].rstrip(".").isdigit():
                    text, used = words[2], when - started
                elif words[0] == "resign" or line.startswith("tellics resign"):
                    return finish(game, board, loser=side, reason="%s resigns" % colour(side))
                elif words[0] in ("1-0", "0-1", "1/2-1/2"):
                    over = claim(game, board, seen, side, words[0])
                    if over:
                        return over
                elif line.startswith("Illegal move") or line.startswith("Error (illegal move)"):
                    if last_move is not None:
                        return finish(game, board, loser=side,
                                      reason="%s refused the legal move %s (%s)" % (colour(side), game.sans[-1], line))
            clock[side] -= used
            if clock[side] < -args.margin:
                return finish(game, board, loser=side, reason="%s lost on time" % colour(side), flag=True)
            game.clock_low[side] = min(game.clock_low.get(side, tc.base), clock[side])
            clock[side] += tc.inc
            moved[side] += 1
            if tc.moves and moved[side] % tc.moves == 0:
                clock[side] += tc.base
            m = board.parse(text)
            if m is None:
                return finish(game, board, loser=side, reason="%s played the illegal move %s" % (colour(side), text))
            game.sans.append(board.san(m))
            before, last_move = board, m
            board = board.play(m)
            key = board.key()
            seen[key] = seen.get(key, 0) + 1
            end = rule_end(board, seen)
            if end:
                result, reason = end
                game.result, game.reason = result, reason
                return game
            if len(game.sans) >= MAX_PLIES:
                game.result, game.reason = "1/2-1/2", "game too long, given up as drawn"
                return game
            # Claims and resignations an engine sends just after its move.
            over = drain_claims(game, board, seen, side, e)
            if over:
                return over
    except EngineError as error:
        game.result, game.reason = "*", "aborted: %s" % error
        return game
    finally:
        for e in engines:
            try:
                e.send("result %s {%s}" % (game.result, game.reason))
            except EngineError:
                pass
            e.stop()
        shutil.rmtree(folder, ignore_errors=True)


def drain_claims(game, board, seen, side, e):
    deadline = time.monotonic() + 0.05
    while True:
        line, _ = e.get(deadline)
        if line is None:
            return None
        words = line.split()
        if not words:
            continue
        if words[0] == "resign":
            return finish(game, board, loser=side, reason="%s resigns" % colour(side))
        if words[0] in ("1-0", "0-1", "1/2-1/2"):
            over = claim(game, board, seen, side, words[0])
            if over:
                return over


def colour(side):
    return "White" if side == "w" else "Black"


def rule_end(board, seen):
    legal = board.legal()
    if not legal:
        if board.in_check():
            return ("1-0" if board.turn == "b" else "0-1"), "%s mates" % colour("b" if board.turn == "w" else "w")
        return "1/2-1/2", "stalemate"
    if seen.get(board.key(), 0) >= 3:
        return "1/2-1/2", "threefold repetition"
    if board.half >= 100:
        return "1/2-1/2", "fifty-move rule"
    if board.dead():
        return "1/2-1/2", "insufficient material"
    return None


def claim(game, board, seen, side, result):
    """A result an engine sends without the rules ending the game: a resignation if it gives the game
    to its opponent, else a false claim that loses it."""
    if (result == "1-0" and side == "b") or (result == "0-1" and side == "w"):
        return finish(game, board, loser=side, reason="%s resigns" % colour(side))
    if rule_end(board, seen):
        return None  # already handled by the rules
    return finish(game, board, loser=side, reason="%s claimed %s falsely" % (colour(side), result))


def finish(game, board, loser, reason, flag=False):
    winner_white = loser == "b"
    if flag and board.lone_king(winner_white):
        game.result, game.reason = "1/2-1/2", reason + " (the opponent cannot mate)"
    else:
        game.result, game.reason = ("1-0" if winner_white else "0-1"), reason
    return game


def talvek_points(game):
    if game.result == "1/2-1/2":
        return 0.5
    if game.result == "*":
        return None
    return 1.0 if (game.result == "1-0") == game.talvek_white else 0.0


def interval(points):
    n = len(points)
    mean = sum(points) / n
    var = sum((p - mean) ** 2 for p in points) / n
    half = 1.96 * math.sqrt(var / n)
    return mean, max(0.0, mean - half), min(1.0, mean + half)


def elo(score):
    if score <= 0:
        return float("-inf")
    if score >= 1:
        return float("inf")
    return -400.0 * math.log10(1.0 / score - 1.0)


def pgn_text(game, tc, round_name):
    tags = [("Event", "Talvek match"), ("Site", os.uname().nodename), ("Date", time.strftime("%Y.%m.%d")),
            ("Round", round_name), ("White", game.white), ("Black", game.black), ("Result", game.result),
            ("TimeControl", tc.pgn()), ("Termination", game.reason)]
    out = "".join('[%s "%s"]\n' % (k, v.replace('"', "'")) for k, v in tags) + "\n"
    words = []
    for i, san in enumerate(game.sans):
        words.append(("%d. " % (i // 2 + 1) if i % 2 == 0 else "") + san)
    words.append("{%s} %s" % (game.reason, game.result))
    line = ""
    for w in words:
        if len(line) + len(w) + 1 > 79:
            out += line.rstrip() + "\n"
            line = ""
        line += w + " "
    return out + line.rstrip() + "\n\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Play talvek-single against xboard engines.")
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "programs", "talvek-single"))
    parser.add_argument("--opponent", default="gnuchess",
                        help="comma-separated list of: " + ", ".join(PEERS))
    parser.add_argument("--games", type=int, default=20, help="games against each opponent")
    parser.add_argument("--tc", default="40/20", help="MOVES/SECONDS[+INC], default 40/20")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="games at once (at most the processors)")
    parser.add_argument("--openings", default=os.path.join(here, "openings.txt"))
    parser.add_argument("--pgn", default="match.pgn")
    parser.add_argument("--talvek-rc", action="append", default=[], metavar="COMMAND",
                        help="a command for talvek's start-up file, e.g. 'hash 48M' (may be repeated)")
    parser.add_argument("--margin", type=float, default=0.1,
                        help="seconds of lateness allowed for the pipes before a flag falls")
    args = parser.parse_args()

    processors = os.cpu_count() or 1
    if args.jobs < 1:
        raise SystemExit("-j needs at least 1")
    if args.jobs > processors:
        print("-j %d is more than this machine's %d processors: using %d" % (args.jobs, processors, processors))
        args.jobs = processors
    if not os.access(args.engine, os.X_OK):
        raise SystemExit("%s is not built (make build)" % args.engine)
    # Every game runs in a folder of its own: a relative engine path would be read from there.
    args.engine = os.path.abspath(args.engine)
    peers = [p.strip() for p in args.opponent.split(",") if p.strip()]
    for p in peers:
        if p not in PEERS:
            raise SystemExit("unknown opponent %r; choose from %s" % (p, ", ".join(PEERS)))
        prog = find_program(PEERS[p][1][0])
        if not prog:
            raise SystemExit("%s is not installed: apt-get install %s" % (p, PEERS[p][0]))
        PEERS[p] = (PEERS[p][0], [prog] + PEERS[p][1][1:])
    if not referee.self_test_quick():
        raise SystemExit("the referee's own move generator fails its check")
    tc = TimeControl(args.tc)
    openings = read_openings(args.openings)
    print("time control %s, %d game(s) at once on %d processors, load %.1f %.1f %.1f at start%s"
          % (tc.pgn(), args.jobs, processors, *os.getloadavg(),
             "".join("; talvek.rc: %s" % line for line in args.talvek_rc)))

    pgn = open(args.pgn, "w")
    lock = threading.Lock()
    games = {peer: [Game(i + 1, (i // 2) % len(openings), openings[(i // 2) % len(openings)], i % 2 == 0)
                    for i in range(args.games)] for peer in peers}
    loads = {peer: [] for peer in peers}

    def run(job):
        peer, g = job
        play(args, peer, g, tc)
        with lock:
            loads[peer].append(os.getloadavg()[0])
            pts = talvek_points(g)
            print("game %3d vs %-9s talvek %s, opening %2d: %-7s %5s  %s (%d plies)"
                  % (g.number, peer, "white" if g.talvek_white else "black", g.opening_index + 1, g.result,
                     "-" if pts is None else "%.1f" % pts, g.reason, len(g.sans)), flush=True)
            pgn.write(pgn_text(g, tc, "%s.%d" % (peer, g.number)))
            pgn.flush()

    # The peers' games are interleaved so that a slow peer does not leave the processors idle.
    jobs = [(peer, games[peer][i]) for i in range(args.games) for peer in peers]
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(run, jobs))
    summary = []
    for peer in peers:
        points = [p for p in (talvek_points(g) for g in games[peer]) if p is not None]
        aborted = len(games[peer]) - len(points)
        if not points:
            summary.append("talvek vs %s: no game finished" % peer)
            continue
        wins, draws = points.count(1.0), points.count(0.5)
        losses = len(points) - wins - draws
        mean, low, high = interval(points)
        summary.append("talvek vs %-9s %5.1f/%d = %5.1f%% (+%d =%d -%d), 95%% interval %.1f%%..%.1f%%, "
                       "Elo %+.0f (%+.0f..%+.0f)%s, load %.1f..%.1f"
                       % (peer, sum(points), len(points), 100 * mean, wins, draws, losses, 100 * low, 100 * high,
                          elo(mean), elo(low), elo(high), (", %d aborted" % aborted) if aborted else "",
                          min(loads[peer]), max(loads[peer])))
    pgn.close()
    print("\ntime control %s, %d game(s) at once, load %.1f %.1f %.1f at the end"
          % (tc.pgn(), args.jobs, *os.getloadavg()))
    for line in summary:
        print(line)
    print("games written to", args.pgn)


if __name__ == "__main__":
    main()
