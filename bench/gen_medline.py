#!/usr/bin/python3
"""Writes a synthetic MEDLINE download of a given size for the conversion
benchmark. The output depends only on the arguments (fixed random seed); the
LF and CR LF variants hold the same records (the size counts LF line ends).

Usage: gen_medline.py OUTPUT SIZE_MB [--crlf]
"""

import random
import sys

WORDS = (
    "blood flow renal cortex kidney rats pressure cardiac output arterial "
    "patients treatment randomized trial controlled dose response effect "
    "increase decrease significant analysis cohort study mortality risk "
    "factor hypertension infusion plasma sodium excretion glomerular "
    "filtration rate clearance tubular reabsorption vascular resistance "
    "nitric oxide endothelial function myocardial infarction ventricular "
    "ejection fraction heart failure diuretic therapy chronic disease "
    "acute injury measured observed compared baseline follow-up months "
    "years children adults elderly women men group groups results methods"
).split()

SURNAMES = (
    "Abbot Baker Carter Dalton Ellis Foster Garner Hughes Irwin Jensen Keller "
    "Lambert Morgan Nolan Osborne Porter Quinn Reyes Sutton Turner Upton "
    "Vaughn Walsh Young Zimmer"
).split()

HEADINGS = (
    "Animals|Humans|Male|Female|Rats|Kidney|Blood Pressure|Renal Circulation|"
    "Hypertension|Heart Failure|Myocardial Infarction|Sodium|Diuretics|"
    "Glomerular Filtration Rate|Kidney Tubules|Nitric Oxide|Endothelium, Vascular|"
    "Randomized Controlled Trials as Topic|Treatment Outcome|Middle Aged|Aged|"
    "Child|Infusions, Intravenous|Vascular Resistance|Cardiac Output"
).split("|")

JOURNALS = (
    "J Renal Physiol|Circ Res|Am J Cardiol|Kidney Int|Clin Nephrol|"
    "Eur Heart J|J Hypertens|Acta Med Scand|Nephron|Cardiovasc Res"
).split("|")


def wrap(words, first_width, width):
    """Lines of at most width characters (the first one first_width)."""
    lines, line, limit = [], "", first_width
    for w in words:
        if line and len(line) + 1 + len(w) > limit:
            lines.append(line)
            line, limit = w, width
        else:
            line = w if not line else line + " " + w
    if line:
        lines.append(line)
    return lines


def record(rng, pmid):
    out = ["PMID- %d" % pmid, "OWN - NLM", "STAT- MEDLINE", "DA  - 1990%02d%02d" %
           (rng.randint(1, 12), rng.randint(1, 28))]
    title = wrap([rng.choice(WORDS) for _ in range(rng.randint(6, 30))], 76, 76)
    out.append("TI  - " + title[0].capitalize())
    out += ["      " + t for t in title[1:]]
    out.append("PG  - %d-%d" % (rng.randint(1, 400), rng.randint(401, 900)))
    if rng.random() < 0.1:
        out.append("AB  - No Abstract Available")
    else:
        abstract = wrap([rng.choice(WORDS) for _ in range(rng.randint(60, 250))], 74, 74)
        out.append("AB  - " + abstract[0].capitalize())
        out += ["      " + a for a in abstract[1:]]
    for _ in range(rng.randint(1, 12)):
        name = "%s %s%s" % (rng.choice(SURNAMES), chr(65 + rng.randint(0, 25)),
                            chr(65 + rng.randint(0, 25)) if rng.random() < 0.5 else "")
        out.append("FAU - " + name)
        out.append("AU  - " + name)
    out.append("LA  - eng")
    out.append("PT  - Journal Article")
    for h in rng.sample(HEADINGS, rng.randint(3, 15)):
        out.append("MH  - " + ("*" if rng.random() < 0.2 else "") + h)
    out.append("DP  - 1990 %s" % rng.choice(["Jan", "Feb", "Mar", "Apr", "May", "Jun"]))
    source = "%s 1990 %s;%d(%d):%d-%d" % (rng.choice(JOURNALS), rng.choice(["Jan", "Jun"]),
                                          rng.randint(1, 90), rng.randint(1, 12),
                                          rng.randint(1, 400), rng.randint(401, 900))
    if rng.random() < 0.2:
        source += " " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 20)))
    out.append("SO  - " + source)
    out.append("")
    return out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, size = sys.argv[1], int(float(sys.argv[2]) * 1000 * 1000)
    eol = "\r\n" if "--crlf" in sys.argv[3:] else "\n"
    rng = random.Random(19900101)
    written, pmid = 0, 2000000
    with open(path, "w", encoding="ascii", newline="") as f:
        while written < size:
            chunk = []
            for _ in range(200):
                pmid += 1
                chunk.extend(record(rng, pmid))
            text = eol.join(chunk) + eol
            f.write(text)
            # Counted with one-byte line ends, so that both variants hold the
            # same records.
            written += len(text) - (len(eol) - 1) * len(chunk)


if __name__ == "__main__":
    main()
