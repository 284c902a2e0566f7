#!/usr/bin/python3
"""Writes a synthetic download of one kind for the reader benchmarks: records
laid out as the databases export them (Scopus RIS, Web of Science plain text,
EndNote tagged, Scopus BibTeX, PubMed XML from efetch), repeated with varied
words until the file holds the given size. The output depends only on the
arguments (fixed random seed).

Usage: gen_download.py KIND OUTPUT SIZE_MB
       KIND: ris, wos, endnote, bibtex, pubmed-xml
"""

import random
import sys

WORDS = (
    "forest fire habitat woodpecker burned severity snag density occupancy "
    "landscape management pyrodiversity nesting foraging territory population "
    "species abundance survey model estimate effect response gradient "
    "treatment control site plot tree mortality canopy cover shrub understory "
    "regeneration conifer stand age structure climate drought insect outbreak "
    "salvage logging prescribed restoration biodiversity conservation"
).split()

SURNAMES = (
    "Stillman Siegel Wilkerson Johnson Tingley Li Dou Rodríguez-Pastor "
    "Luque-Larena Müller Østergaard Kowalski Nguyen Okafor Sato"
).split()
GIVEN = "Andrew Rodney Robert Matthew Morgan Wei Zhen Ruth Juan José Hanna Lars Piotr Anh".split()
JOURNALS = [
    ("Forest Ecology and Management", "Forest Ecol. Manage.", "FOREST ECOL MANAG"),
    ("Journal of Applied Ecology", "J. Appl. Ecol.", "J APPL ECOL"),
    ("Ecosystem Health and Sustainability", "Ecosyst. Health Sustain.", "ECOSYST HEALTH SUST"),
    ("Open Journal of Forestry", "Open J. For.", "OPEN J FOR"),
]
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()

rng = random.Random(18)


def words(n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def sentence(n):
    s = words(n)
    return s[0].upper() + s[1:] + "."


def abstract():
    return " ".join(sentence(rng.randint(12, 24)) for _ in range(rng.randint(8, 14)))


def people(n):
    return [(rng.choice(SURNAMES), rng.choice(GIVEN), rng.choice(GIVEN)) for _ in range(n)]


def keywords():
    return [words(rng.randint(1, 3)) for _ in range(rng.randint(3, 7))]


def record_fields():
    j = rng.choice(JOURNALS)
    first = rng.randint(1, 900)
    return {
        "authors": people(rng.randint(2, 8)),
        "title": sentence(rng.randint(8, 20)).rstrip("."),
        "journal": j,
        "year": rng.randint(1990, 2024),
        "month": rng.randint(1, 12),
        "volume": rng.randint(1, 500),
        "issue": rng.randint(1, 12),
        "pages": (first, first + rng.randint(3, 30)),
        "abstract": abstract(),
        "keywords": keywords(),
        "doi": "10.%d/j.%d.%d" % (rng.randint(1000, 9999), rng.randint(1, 99), rng.randint(1, 99999)),
    }


def ris(r):
    out = ["TY  - JOUR"]
    out += ["AU  - %s, %s.%s." % (s, g[0], h[0]) for s, g, h in r["authors"]]
    out += ["TI  - " + r["title"], "T2  - " + r["journal"][0], "J2  - " + r["journal"][1],
            "PY  - %d" % r["year"], "VL  - %d" % r["volume"], "IS  - %d" % r["issue"],
            "SP  - %d" % r["pages"][0], "EP  - %d" % r["pages"][1], "AB  - " + r["abstract"],
            "KW  - " + "; ".join(r["keywords"]), "SN  - 03781127",
            "UR  - https://www.scopus.com/inward/record.uri?eid=2-s2.0-%d" % rng.randint(1, 10**10),
            "DO  - " + r["doi"], "N1  - Cited By :%d" % rng.randint(0, 99), "DB  - Scopus",
            "M3  - Article", "ER  - ", ""]
    return "\n".join(out) + "\n"


def wos(r):
    au = ["%s, %s%s" % (s, g[0], h[0]) for s, g, h in r["authors"]]
    af = ["%s, %s %s" % (s, g, h) for s, g, h in r["authors"]]
    out = ["PT J", "AU " + au[0]] + ["   " + a for a in au[1:]]
    out += ["AF " + af[0]] + ["   " + a for a in af[1:]]
    title = r["title"].split(" ")
    half = len(title) // 2
    out += ["TI " + " ".join(title[:half]), "   " + " ".join(title[half:]),
            "SO " + r["journal"][0].upper(), "LA English", "DT Article",
            "DE " + "; ".join(r["keywords"]), "ID " + "; ".join(keywords()),
            "AB " + r["abstract"],
            "C1 [%s] Univ %s, Dept Ecol, City, Country." % (af[0], rng.choice(SURNAMES))]
    out += ["CR " + "%s %s, %d, %s, V%d, P%d" % (s, g[0], r["year"] - 3, r["journal"][2],
                                                  r["volume"], r["pages"][0])
            for s, g, _ in r["authors"][:1]]
    out += ["   %s %s, %d, %s, V%d, P%d" % (rng.choice(SURNAMES), rng.choice(GIVEN)[0],
                                            rng.randint(1950, 2020), rng.choice(JOURNALS)[2],
                                            rng.randint(1, 300), rng.randint(1, 900))
            for _ in range(rng.randint(10, 30))]
    out += ["NR 40", "TC %d" % rng.randint(0, 99), "J9 " + r["journal"][2],
            "JI " + r["journal"][1], "PD " + MONTHS[r["month"] - 1].upper(), "PY %d" % r["year"],
            "VL %d" % r["volume"], "IS %d" % r["issue"], "BP %d" % r["pages"][0],
            "EP %d" % r["pages"][1], "DI " + r["doi"], "UT WOS:%015d" % rng.randint(1, 10**12),
            "ER", ""]
    return "\n".join(out) + "\n"


def endnote(r):
    out = ["%0 Journal Article"]
    out += ["%%A %s, %s %s" % a for a in r["authors"]]
    out += ["%T " + r["title"], "%J " + r["journal"][0], "%%D %d" % r["year"],
            "%%V %d" % r["volume"], "%%N %d" % r["issue"], "%%P %d-%d" % r["pages"]]
    out += ["%K " + k for k in r["keywords"]]
    out += ["%X " + r["abstract"], "%R " + r["doi"],
            "%U https://doi.org/" + r["doi"], "%@ 0378-1127", ""]
    return "\n".join(out) + "\n"


def bibtex(r):
    key = "%s%d%d" % (r["authors"][0][0], r["year"], rng.randint(1, 999999))
    authors = " and ".join("%s, %s.%s." % (s, g[0], h[0]) for s, g, h in r["authors"])
    title = r["title"].replace("fire", "{F}ire").replace("forest", "for{\\'e}st", 1)
    out = ["@ARTICLE{%s," % key,
           "\tauthor = {%s}," % authors.replace("ü", "{\\\"u}"),
           "\ttitle = {%s}," % title,
           "\tyear = {%d}," % r["year"],
           "\tjournal = {%s}," % r["journal"][0],
           "\tvolume = {%d}," % r["volume"],
           "\tnumber = {%d}," % r["issue"],
           "\tpages = {%d--%d}," % r["pages"],
           "\tdoi = {%s}," % r["doi"],
           "\turl = {https://www.scopus.com/inward/record.uri?eid=2-s2.0-%d}," % rng.randint(1, 10**10),
           "\taffiliations = {Univ %s, Dept Ecol, City, Country; Univ %s, City, Country}," % (
               rng.choice(SURNAMES), rng.choice(SURNAMES)),
           "\tabstract = {%s}," % r["abstract"],
           "\tauthor_keywords = {%s}," % "; ".join(r["keywords"]),
           "\tpublisher = {Elsevier B.V.},",
           "\tissn = {03781127},",
           "\tlanguage = {English},",
           "\tabbrev_source_title = {%s}," % r["journal"][1],
           "\ttype = {Article},",
           "\tsource = {Scopus},",
           "\tnote = {Cited by: %d}" % rng.randint(0, 99),
           "}", "", ""]
    return "\n".join(out)


def xml_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;")


def pubmed_xml(r):
    pmid = rng.randint(10**6, 4 * 10**7)
    parts = r["abstract"].split(". ")
    third = max(1, len(parts) // 3)
    labels = [("BACKGROUND", parts[:third]), ("METHODS", parts[third:2 * third]),
              ("RESULTS", parts[2 * third:])]
    authors = "".join(
        "\n        <Author ValidYN=\"Y\">\n          <LastName>%s</LastName>\n"
        "          <ForeName>%s %s</ForeName>\n          <Initials>%s%s</Initials>\n"
        "          <AffiliationInfo>\n            <Affiliation>Department of Ecology, "
        "University of %s, City, Country.</Affiliation>\n          </AffiliationInfo>\n"
        "        </Author>" % (s, g, h, g[0], h[0], rng.choice(SURNAMES))
        for s, g, h in r["authors"])
    abstract = "".join(
        "\n          <AbstractText Label=\"%s\" NlmCategory=\"%s\">%s</AbstractText>"
        % (label, label, xml_text(". ".join(p)).replace("fire", "<i>fire</i>"))
        for label, p in labels if p)
    mesh = "".join(
        "\n      <MeshHeading>\n        <DescriptorName UI=\"D%06d\" MajorTopicYN=\"%s\">%s"
        "</DescriptorName>\n        <QualifierName UI=\"Q%06d\" MajorTopicYN=\"N\">physiology"
        "</QualifierName>\n      </MeshHeading>"
        % (rng.randint(1, 999999), rng.choice("YN"), k.title(), rng.randint(1, 999999))
        for k in r["keywords"])
    refs = "".join(
        "\n        <Reference>\n          <Citation>%s. %s. %d;%d:%d.</Citation>\n"
        "          <ArticleIdList>\n            <ArticleId IdType=\"pubmed\">%d</ArticleId>\n"
        "          </ArticleIdList>\n        </Reference>"
        % (rng.choice(SURNAMES), rng.choice(JOURNALS)[1], rng.randint(1950, 2020),
           rng.randint(1, 300), rng.randint(1, 900), rng.randint(10**6, 4 * 10**7))
        for _ in range(rng.randint(5, 20)))
    return """  <PubmedArticle>
    <MedlineCitation Status="MEDLINE" Owner="NLM" IndexingMethod="Automated">
      <PMID Version="1">%d</PMID>
      <DateCompleted>
        <Year>%d</Year>
        <Month>%02d</Month>
        <Day>15</Day>
      </DateCompleted>
      <Article PubModel="Print-Electronic">
        <Journal>
          <ISSN IssnType="Electronic">1365-2664</ISSN>
          <JournalIssue CitedMedium="Internet">
            <Volume>%d</Volume>
            <Issue>%d</Issue>
            <PubDate>
              <Year>%d</Year>
              <Month>%s</Month>
            </PubDate>
          </JournalIssue>
          <Title>%s</Title>
          <ISOAbbreviation>%s</ISOAbbreviation>
        </Journal>
        <ArticleTitle>%s</ArticleTitle>
        <Pagination>
          <StartPage>%d</StartPage>
          <EndPage>%d</EndPage>
          <MedlinePgn>%d-%d</MedlinePgn>
        </Pagination>
        <ELocationID EIdType="doi" ValidYN="Y">%s</ELocationID>
        <Abstract>%s
          <CopyrightInformation>&#xa9; %d The Authors.</CopyrightInformation>
        </Abstract>
        <AuthorList CompleteYN="Y">%s
        </AuthorList>
        <Language>eng</Language>
        <PublicationTypeList>
          <PublicationType UI="D016428">Journal Article</PublicationType>
        </PublicationTypeList>
      </Article>
      <MedlineJournalInfo>
        <Country>England</Country>
        <MedlineTA>%s</MedlineTA>
        <NlmUniqueID>0410405</NlmUniqueID>
        <ISSNLinking>0021-8901</ISSNLinking>
      </MedlineJournalInfo>
      <MeshHeadingList>%s
      </MeshHeadingList>
    </MedlineCitation>
    <PubmedData>
      <History>
        <PubMedPubDate PubStatus="received">
          <Year>%d</Year>
          <Month>%d</Month>
          <Day>1</Day>
        </PubMedPubDate>
      </History>
      <PublicationStatus>ppublish</PublicationStatus>
      <ArticleIdList>
        <ArticleId IdType="pubmed">%d</ArticleId>
        <ArticleId IdType="doi">%s</ArticleId>
      </ArticleIdList>
      <ReferenceList>%s
      </ReferenceList>
    </PubmedData>
  </PubmedArticle>
""" % (pmid, r["year"], r["month"], r["volume"], r["issue"], r["year"], MONTHS[r["month"] - 1],
       r["journal"][0], r["journal"][1].replace(".", ""), xml_text(r["title"]), r["pages"][0],
       r["pages"][1], r["pages"][0], r["pages"][1], r["doi"], abstract, r["year"], authors,
       r["journal"][2].title(), mesh, r["year"] - 1, r["month"], pmid, r["doi"], refs)


KINDS = {
    "ris": (ris, "", ""),
    "wos": (wos, "FN Clarivate Analytics Web of Science\nVR 1.0\n", "EF\n"),
    "endnote": (endnote, "", ""),
    "bibtex": (bibtex, "", ""),
    "pubmed-xml": (pubmed_xml,
                   '<?xml version="1.0" ?>\n<!DOCTYPE PubmedArticleSet PUBLIC "-//NLM//DTD '
                   'PubMedArticle, 1st January 2024//EN" "https://dtd.nlm.nih.gov/ncbi/pubmed/'
                   'out/pubmed_240101.dtd">\n<PubmedArticleSet>\n',
                   "</PubmedArticleSet>\n"),
}


def main():
    kind, output, size_mb = sys.argv[1], sys.argv[2], float(sys.argv[3])
    make, head, tail = KINDS[kind]
    target = int(size_mb * 1e6)
    # A few hundred distinct records, repeated: the file is replicated from
    # them, as the benchmark's input is meant to be.
    records = [make(record_fields()).encode() for _ in range(400)]
    with open(output, "wb") as f:
        f.write(head.encode())
        written = len(head)
        i = 0
        while written < target:
            r = records[i % len(records)]
            f.write(r)
            written += len(r)
            i += 1
        f.write(tail.encode())


if __name__ == "__main__":
    main()
