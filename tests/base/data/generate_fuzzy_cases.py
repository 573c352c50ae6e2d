#!/usr/bin/python3
"""Writes fuzzy_scores.inc and fuzzy_searches.inc beside this script: the scores that python3-fuzzywuzzy (with
python3-levenshtein, both Debian packages that scripts/setup.sh installs) gives to query/title
pairs, and the order it puts lists of titles in, for tests/base/fuzzy_ratio_test.cpp.

  tests/base/data/generate_fuzzy_cases.py

The reference for a query q and a title t is fuzz.WRatio(q.lower(), t.lower(), full_process=False);
the parts of that score are recorded too, so that a difference points at the part that differs.
"""
import os
import random
import unicodedata

from fuzzywuzzy import fuzz

HERE = os.path.dirname(os.path.abspath(__file__))

COUNTRIES = ["Germany", "Netherlands", "Georgia", "Finland", "United Kingdom", "USA", "Turkey", "Kazakhstan",
             "Нидерланды", "Германия", "Финляндия", "Казахстан", "Россия", "Грузия", "Türkiye", "Ελλάδα"]
CITIES = ["Frankfurt", "Amsterdam", "Helsinki", "London", "New York", "Istanbul", "Almaty", "Франкфурт",
          "Амстердам", "Хельсинки", "Москва", "Тбилиси", "Алматы", "ΑΘΗΝΑ"]
FLAGS = ["🇩🇪", "🇳🇱", "🇬🇪", "🇫🇮", "🇬🇧", "🇺🇸", "🇹🇷", "🇰🇿", "🇷🇺", "🇬🇷"]
TAGS = ["[оптимальный]", "[optimal]", "[fast]", "(auto)", "VIP", "Premium"]
QUERIES = ["g", "ge", "ger", "GER", "germ", "germany", "Germany", "fra", "frankfurt 12", "12", "#12", "de", "нид",
           "НИД", "нидер", "герм", "амстердам нидерланды", "new york", "york new", "usa new", "оптим", "fast",
           "🇩🇪", "de ger", "ελλ", "αθηνα", "kaz alm", "x", "zzz", "а", "1"]


# Texts for which another of the equally short edit scripts would give another score: taking
# a deletion before an insertion when both are possible, aligning without first stripping the
# common start, or taking the second text as the shorter one when both are as long.
EDIT_SCRIPT_CHOICES = [
    ("aba", "2 ab 2"), ("c р", " bрac "), ("1cеa", "c a1bе"), ("1bрc", " г еcг11р"), ("aр11 еcг", " е р "),
    ("york 1 ba", "aгbab"), ("е1г a", "е1еa"), ("ргb р", "ергрc"), (" b11 a", " е a "), ("р bеb ", "гееbе "),
    ("aaг aa a", "ac1г"), ("гbер", "грр г г1c1"), (" 1b1е", " bеcг ccрa"), ("ab ger ab", "aгерaг"),
    (" ргaac", "  c е 1 1b1"), ("  b гег1гc 11", " р ccbb"), ("грbгbb", "р г"), ("a1 a", "a ac  ре"),
    ("1ег b", "1г1ab  1b"), ("рba ac е  a", "a1 bc"), ("е a1", "1   еa"), ("    bг1р", "рb г"),
    (" р р bac", "ab de"), ("de ba", " cеa р  "), ("1  1 aaе", "ba ab"), ("р р р 1гр", "ре cе"), ("рbc", "грb"),
    ("г г", " гb"), ("1b1", "b1г "), (" еcр", "cеc"),
]
WINDOW_200 = "".join("abcdefghij"[(i * 7) % 10] + "ёжз"[i % 3] for i in range(100))
WINDOW_250 = WINDOW_200 + WINDOW_200[:50]


def title(rng):
    parts = []
    if rng.random() < 0.7:
        parts.append(rng.choice(FLAGS))
    parts.append(rng.choice(COUNTRIES) + ("," if rng.random() < 0.6 else ""))
    if rng.random() < 0.8:
        parts.append(rng.choice(CITIES))
    if rng.random() < 0.6:
        parts.append("#%d" % rng.randint(1, 40))
    if rng.random() < 0.3:
        parts.append(rng.choice(TAGS))
    return " ".join(parts)


def hand_written():
    long_title = "🇩🇪 Germany, Frankfurt am Main, Hetzner FSN1 datacenter #12 [оптимальный] " * 3
    return [
        # the example of typing g, e, r
        ("g", "Germany"), ("ge", "Germany"), ("ger", "Germany"), ("ger", "Netherlands"), ("ger", "Georgia"),
        # empty and white-space-only texts
        ("", ""), ("", "Germany"), ("ger", ""), (" ", "Germany"), (" ", " "), ("  ", " "), ("\t", " "),
        ("ger ", "Germany"), (" ger", "ger"),
        # case: the same score whatever the case of either side
        ("GERMANY", "germany"), ("GeRmAnY", "GERMANY"), ("ГЕРМАНИЯ", "германия"), ("Германия", "ГЕРМАНИЯ"),
        ("ΟΔΟΣ", "οδος"), ("ΟΔΟΣ ΑΘΗΝΑΣ", "οδος αθηνας"), ("İstanbul", "istanbul"), ("İSTANBUL", "i̇stanbul"),
        ("Ёлка", "ёлка"), ("ǅemal", "džemal"),
        # digits and signs
        ("12", "Germany #12"), ("#12", "Germany #12"), ("1", "Germany #12"), ("21", "Germany #12"),
        ("12", "12"), ("12", "21"), ("100", "1000"),
        # repeated and reordered words
        ("frankfurt germany", "Germany Frankfurt"), ("germany germany", "germany"),
        ("germany frankfurt frankfurt", "frankfurt germany"), ("a b c", "c b a"), ("a a a", "a"),
        ("new york usa", "usa new york"), ("york", "new york new york"),
        # Unicode white space separates words
        ("germany\u00a0frankfurt", "frankfurt germany"), ("germany\u2003frankfurt", "frankfurt germany"),
        ("germany\u3000frankfurt", "frankfurt germany"), ("germany\x1cfrankfurt", "frankfurt germany"),
        ("germany\u200bfrankfurt", "frankfurt germany"), ("germany\nfrankfurt", "frankfurt\tgermany"),
        # flags are two code points each
        ("🇩🇪", "🇩🇪 Germany"), ("🇩🇪", "🇩🇪"), ("🇩🇪", "🇳🇱"), ("🇩🇪 ger", "🇩🇪 Germany, Frankfurt"),
        # length ratios at and around 1.5 and 8
        ("ab", "abc"), ("ab", "abx"), ("abc", "abcd"), ("abcd", "abcdef"), ("abcd", "abcdefg"),
        ("ab", "abcdefghijklmnop"), ("ab", "abcdefghijklmnopq"), ("ab", "xxxxxxxxxxxxxxab"),
        ("ab", "xxxxxxxxxxxxxxxab"), ("ba", "xxxxxxxxxxxxxxab"), ("ab", "b xxxxxxxxxxxx a"),
        ("g", "Germany, Frankfurt"), ("ger", "🇩🇪 Germany, Frankfurt #12"), ("ger", "Germany, Frankfurt #1"),
        # very short and very long titles
        ("g", "g"), ("g", "h"), ("g", "gg"), ("ger", long_title), ("frankfurt", long_title),
        ("germany frankfurt 12", long_title), (long_title, long_title.upper()), (long_title[:-7], long_title),
        (long_title, long_title[3:]),
        # long texts whose best window is 0.995 and 0.996 similar to the shorter one
        (WINDOW_200, "xx" + WINDOW_200[:100] + "y" + WINDOW_200[101:] + "x" * 120),
        (WINDOW_250, "xx" + WINDOW_250[:100] + "y" + WINDOW_250[101:] + "x" * 150),
    ] + EDIT_SCRIPT_CHOICES


def random_pairs(rng, count):
    pairs = []
    for _ in range(count):
        t = title(rng)
        kind = rng.random()
        if kind < 0.45:
            q = rng.choice(QUERIES)
        elif kind < 0.7:
            # a prefix of what the user is after, as typed so far
            q = t[rng.randrange(len(t)):][: rng.randint(1, 8)]
        elif kind < 0.85:
            words = t.split()
            rng.shuffle(words)
            q = " ".join(words[: rng.randint(1, len(words))])
        else:
            q = title(rng)
        if rng.random() < 0.2:
            q = q.upper() if rng.random() < 0.5 else q.swapcase()
        pairs.append((q, t))
    return pairs


def scores(q, t):
    a, b = q.lower(), t.lower()
    return [fuzz.WRatio(a, b, full_process=False), fuzz.ratio(a, b), fuzz.partial_ratio(a, b),
            fuzz.token_sort_ratio(a, b, full_process=False), fuzz.token_set_ratio(a, b, full_process=False),
            fuzz.partial_token_sort_ratio(a, b, full_process=False),
            fuzz.partial_token_set_ratio(a, b, full_process=False)]


def search(q, titles):
    s = [fuzz.WRatio(q.lower(), t.lower(), full_process=False) for t in titles]
    return sorted(range(len(titles)), key=lambda i: (-s[i], -i))


def literal(text):
    """A C++ string literal holding the UTF-8 of `text`: letters as they are, the rest escaped."""
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == " " or (ch.isprintable() and not unicodedata.category(ch).startswith(("Z", "C"))):
            out.append(ch)
        else:
            out.extend("\\%03o" % byte for byte in ch.encode("utf-8"))
    out.append('"')
    return "".join(out)


def write(name, lines):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    rng = random.Random(20240611)
    pairs = hand_written() + random_pairs(rng, 600)
    searches = [(q, ["Germany", "Netherlands", "Georgia"]) for q in ["g", "ge", "ger"]]
    for q in ["ger", "нид", "12", "new york", "zzz", ""]:
        searches.append((q, [title(rng) for _ in range(12)]))
    searches.append(("ger", ["Germany", "Germany", "Germany"]))

    header = "// Generated by generate_fuzzy_cases.py (python3-fuzzywuzzy with python3-levenshtein); do not edit."
    lines = [header,
             "// query, title, {weighted, ratio, partial, token sort, token set, partial token sort, partial token set}",
             "const ScoreCase kScoreCases[] = {"]
    for q, t in pairs:
        lines.append("    {%s, %s, {%s}}," % (literal(q), literal(t), ", ".join(str(s) for s in scores(q, t))))
    lines.append("};")
    write("fuzzy_scores.inc", lines)
    lines = [header, "// query, titles, the order of the titles (best first)", "const SearchCase kSearchCases[] = {"]
    for q, titles in searches:
        lines.append("    {%s, {%s}, {%s}}," % (literal(q), ", ".join(literal(t) for t in titles),
                                                ", ".join(str(i) for i in search(q, titles))))
    lines.append("};")
    write("fuzzy_searches.inc", lines)
    print("%d pairs, %d searches" % (len(pairs), len(searches)))


if __name__ == "__main__":
    main()
