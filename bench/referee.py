#!/usr/bin/env python3
"""A small, independent chess rules module for refereeing engine games.

It knows nothing of the engine under test: its own board (0x88), its own move generator, legality by
"does my king stand attacked after the move", SAN in and out, and the automatic game ends (mate,
stalemate, threefold repetition, fifty moves, dead material). Run it directly to check the move
generator against known perft counts.
"""

import sys

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

KNIGHT = (33, 31, 18, 14, -33, -31, -18, -14)
KING = (1, -1, 16, -16, 17, 15, -17, -15)
BISHOP = (17, 15, -17, -15)
ROOK = (1, -1, 16, -16)
SLIDES = {"B": BISHOP, "R": ROOK, "Q": BISHOP + ROOK}


def sq(name):
    return (int(name[1]) - 1) * 16 + (ord(name[0]) - ord("a"))


def name(s):
    return "abcdefgh"[s & 7] + str((s >> 4) + 1)


def white(p):
    return p.isupper()


class Board:
    """A position. Moves are (from, to, promotion letter or '')."""

    __slots__ = ("sq", "turn", "castle", "ep", "half", "full")

    def __init__(self, fen=START_FEN):
        fields = fen.split()
        if len(fields) < 4:
            raise ValueError("FEN needs at least four fields: " + fen)
        self.sq = ["."] * 128
        rows = fields[0].split("/")
        if len(rows) != 8:
            raise ValueError("FEN board needs eight ranks: " + fen)
        for r, row in enumerate(rows):
            f = 0
            for c in row:
                if c.isdigit():
                    f += int(c)
                elif c in "PNBRQKpnbrqk" and f < 8:
                    self.sq[(7 - r) * 16 + f] = c
                    f += 1
                else:
                    raise ValueError("bad FEN board: " + fen)
            if f != 8:
                raise ValueError("bad FEN rank: " + fen)
        self.turn = fields[1]
        self.castle = "" if fields[2] == "-" else fields[2]
        self.ep = None if fields[3] == "-" else sq(fields[3])
        self.half = int(fields[4]) if len(fields) > 4 else 0
        self.full = int(fields[5]) if len(fields) > 5 else 1

    def copy(self):
        b = Board.__new__(Board)
        b.sq = self.sq[:]
        b.turn, b.castle, b.ep, b.half, b.full = self.turn, self.castle, self.ep, self.half, self.full
        return b

    def fen(self):
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                p = self.sq[r * 16 + f]
                if p == ".":
                    empty += 1
                else:
                    row += (str(empty) if empty else "") + p
                    empty = 0
            rows.append(row + (str(empty) if empty else ""))
        ep = name(self.ep) if self.ep is not None else "-"
        return "%s %s %s %s %d %d" % ("/".join(rows), self.turn, self.castle or "-", ep, self.half, self.full)

    # --- attacks and moves -------------------------------------------------------------------
    def attacked(self, s, by_white):
        """Is square s attacked by the side given?"""
        b = self.sq
        pawn = "P" if by_white else "p"
        for d in ((-15, -17) if by_white else (15, 17)):
            t = s + d
            if not t & 0x88 and b[t] == pawn:
                return True
        knight, king = ("N", "K") if by_white else ("n", "k")
        for d in KNIGHT:
            t = s + d
            if not t & 0x88 and b[t] == knight:
                return True
        for d in KING:
            t = s + d
            if not t & 0x88 and b[t] == king:
                return True
        for dirs, pieces in ((BISHOP, "BQ"), (ROOK, "RQ")):
            if not by_white:
                pieces = pieces.lower()
            for d in dirs:
                t = s + d
                while not t & 0x88:
                    p = b[t]
                    if p != ".":
                        if p in pieces:
                            return True
                        break
                    t += d
        return False

    def king(self, for_white):
        k = "K" if for_white else "k"
        for s in range(128):
            if not s & 0x88 and self.sq[s] == k:
                return s
        return None

    def in_check(self):
        k = self.king(self.turn == "w")
        return k is not None and self.attacked(k, self.turn == "b")

    def pseudo(self):
        b, us_white = self.sq, self.turn == "w"
        out = []
        for s in range(128):
            if s & 0x88:
                continue
            p = b[s]
            if p == "." or white(p) != us_white:
                continue
            u = p.upper()
            if u == "P":
                fwd, start, last = (16, 1, 7) if us_white else (-16, 6, 0)
                t = s + fwd
                if not t & 0x88 and b[t] == ".":
                    self._pawn_to(s, t, last, out)
                    if (s >> 4) == start and b[t + fwd] == ".":
                        out.append((s, t + fwd, ""))
                for d in (fwd + 1, fwd - 1):
                    t = s + d
                    if t & 0x88:
                        continue
                    if (b[t] != "." and white(b[t]) != us_white) or t == self.ep:
                        self._pawn_to(s, t, last, out)
            elif u in "NK":
                for d in KNIGHT if u == "N" else KING:
                    t = s + d
                    if not t & 0x88 and (b[t] == "." or white(b[t]) != us_white):
                        out.append((s, t, ""))
            else:
                for d in SLIDES[u]:
                    t = s + d
                    while not t & 0x88:
                        if b[t] == ".":
                            out.append((s, t, ""))
                        else:
                            if white(b[t]) != us_white:
                                out.append((s, t, ""))
                            break
                        t += d
        # Castling: rights, empty squares between, king not in check, not passing an attacked square.
        rank = 0 if us_white else 0x70
        k, r = ("K", "R") if us_white else ("k", "r")
        them = not us_white
        if b[rank + 4] == k:
            if ("K" if us_white else "k") in self.castle and b[rank + 7] == r and b[rank + 5] == b[rank + 6] == ".":
                if not any(self.attacked(rank + f, them) for f in (4, 5, 6)):
                    out.append((rank + 4, rank + 6, ""))
            q = "Q" if us_white else "q"
            if q in self.castle and b[rank] == r and b[rank + 1] == b[rank + 2] == b[rank + 3] == ".":
                if not any(self.attacked(rank + f, them) for f in (4, 3, 2)):
                    out.append((rank + 4, rank + 2, ""))
        return out

    @staticmethod
    def _pawn_to(s, t, last, out):
        if (t >> 4) == last:
            for promo in "qrbn":
                out.append((s, t, promo))
        else:
            out.append((s, t, ""))

    def play(self, m):
        """The position after move m (not checked for legality)."""
        s, t, promo = m
        n = self.copy()
        b = n.sq
        p = b[s]
        u = p.upper()
        capture = b[t] != "."
        if u == "P" and t == self.ep:
            b[t + (-16 if white(p) else 16)] = "."
            capture = True
        b[t] = (promo.upper() if white(p) else promo) if promo else p
        b[s] = "."
        if u == "K" and abs(t - s) == 2:
            rook_from, rook_to = (s + 3, s + 1) if t > s else (s - 4, s - 1)
            b[rook_to], b[rook_from] = b[rook_from], "."
        n.ep = (s + t) // 2 if u == "P" and abs(t - s) == 32 else None
        for corner, right in ((0, "Q"), (7, "K"), (0x70, "q"), (0x77, "k")):
            if s == corner or t == corner:
                n.castle = n.castle.replace(right, "")
        if s == 4:
            n.castle = n.castle.replace("K", "").replace("Q", "")
        if s == 0x74:
            n.castle = n.castle.replace("k", "").replace("q", "")
        n.half = 0 if u == "P" or capture else self.half + 1
        if self.turn == "b":
            n.full += 1
        n.turn = "b" if self.turn == "w" else "w"
        return n

    def legal(self):
        out = []
        us_white = self.turn == "w"
        for m in self.pseudo():
            n = self.play(m)
            k = n.king(us_white)
            if k is None or not n.attacked(k, not us_white):
                out.append(m)
        return out

    # --- text --------------------------------------------------------------------------------
    def san(self, m, legal=None):
        s, t, promo = m
        p = self.sq[s].upper()
        if p == "K" and abs(t - s) == 2:
            text = "O-O" if t > s else "O-O-O"
        else:
            capture = self.sq[t] != "." or (p == "P" and t == self.ep)
            if p == "P":
                text = (name(s)[0] + "x" if capture else "") + name(t) + ("=" + promo.upper() if promo else "")
            else:
                legal = self.legal() if legal is None else legal
                rivals = [o for o in legal if o[1] == t and o[0] != s and self.sq[o[0]].upper() == p]
                dis = ""
                if rivals:
                    if all((o[0] & 7) != (s & 7) for o in rivals):
                        dis = name(s)[0]
                    elif all((o[0] >> 4) != (s >> 4) for o in rivals):
                        dis = name(s)[1]
                    else:
                        dis = name(s)
                text = p + dis + ("x" if capture else "") + name(t)
        n = self.play(m)
        if n.in_check():
            text += "#" if not n.legal() else "+"
        return text

    def coordinates(self, m):
        return name(m[0]) + name(m[1]) + m[2]

    def parse(self, text):
        """The legal move that text names (coordinates or SAN), else None."""
        legal = self.legal()
        word = text.strip().rstrip("+#!?")
        if len(word) >= 4 and word[0] in "abcdefgh" and word[1] in "12345678" and word[2] in "abcdefgh" \
                and word[3] in "12345678":
            promo = word[4:].lstrip("=").lower()
            for m in legal:
                if self.coordinates(m) == word[:4] + promo:
                    return m
            return None
        word = word.replace("0", "O")
        bare = lambda w: w.rstrip("+#").replace("=", "")
        for m in legal:
            if bare(self.san(m, legal)) == bare(word):
                return m
        # A pawn promotion written without '=' or a capture without the file ("ed5") is not accepted:
        # the peers all write one of the two forms above.
        return None

    # --- ends --------------------------------------------------------------------------------
    def key(self):
        """What makes two positions 'the same' for repetition: pieces, side, castling, a real e.p."""
        ep = None
        if self.ep is not None and any(m[1] == self.ep and self.sq[m[0]].upper() == "P" for m in self.legal()):
            ep = self.ep
        return ("".join(self.sq), self.turn, self.castle, ep)

    def dead(self):
        """No sequence of legal moves can mate: K v K, K+minor v K, bishops all on one colour."""
        minors = []
        for s in range(128):
            if s & 0x88:
                continue
            p = self.sq[s].upper()
            if p in "PRQ":
                return False
            if p in "NB":
                minors.append((p, ((s >> 4) + (s & 7)) & 1))
        if len(minors) <= 1:
            return True
        return all(p == "B" for p, _ in minors) and len({c for _, c in minors}) == 1

    def lone_king(self, for_white):
        return all(s & 0x88 or self.sq[s] == "." or white(self.sq[s]) != for_white or self.sq[s].upper() == "K"
                   for s in range(128))


def perft(board, depth):
    if depth == 0:
        return 1
    moves = board.legal()
    if depth == 1:
        return len(moves)
    return sum(perft(board.play(m), depth - 1) for m in moves)


# Published counts for positions that cover castling through attacked squares, en passant that
# uncovers the king, promotions and checks.
PERFT_CASES = [
    (START_FEN, 3, 8902),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467),
    ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379),
]

QUICK_CASES = [
    (START_FEN, 2, 400),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, 264),
]

def self_test_quick():
    """The same kinds of position, shallower: quick enough to run before every match."""
    return all(perft(Board(fen), depth) == want for fen, depth, want in QUICK_CASES)


def self_test():
    ok = True
    for fen, depth, want in PERFT_CASES:
        got = perft(Board(fen), depth)
        print("perft %d %-70s %8d %s" % (depth, fen, got, "ok" if got == want else "WRONG, want %d" % want))
        ok = ok and got == want
    b = Board()
    for text in ("e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O"):
        m = b.parse(text)
        if m is None:
            print("could not read", text)
            return False
        b = b.play(m)
    want = "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 3 5"
    if b.fen() != want:
        print("moves read wrongly:", b.fen())
        ok = False
    mate = Board("k7/8/1K6/8/8/8/8/7Q w - - 0 1")
    if mate.san(mate.parse("h1h8")) != "Qh8#" or mate.san(mate.parse("Qa1")) != "Qa1+":
        print("check marks wrong")
        ok = False
    # Dead material, and repetition keys that ignore an en-passant square no pawn can use.
    for fen, want in (("8/8/8/4k3/8/8/8/4KB2 w - - 0 1", True), ("2b5/8/8/4k3/8/8/8/4KB2 w - - 0 1", True),
                      ("3b4/8/8/4k3/8/8/8/4KB2 w - - 0 1", False), ("8/8/8/4k3/8/8/8/3NKN2 w - - 0 1", False),
                      ("8/8/8/4k3/8/8/8/4KR2 w - - 0 1", False)):
        if Board(fen).dead() != want:
            print("dead material wrong for", fen)
            ok = False
    after_e4 = Board().play(Board().parse("e4"))
    if after_e4.ep is None or after_e4.key() != Board("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1").key():
        print("an unusable en-passant square must not change the repetition key")
        ok = False
    usable = Board("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1")
    usable = usable.play(usable.parse("e4"))
    if usable.key() == Board("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1").key():
        print("a usable en-passant square must change the repetition key")
        ok = False
    print("referee self-test", "passed" if ok else "FAILED")
    return ok


if __name__ == "__main__":
    sys.exit(0 if self_test() else 1)
