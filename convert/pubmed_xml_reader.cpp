#include "convert/pubmed_xml_reader.h"

// Debian's expat is built with DTD support, which brings the limits on
// entity expansion; the header declares them only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace refshift {

static_assert(sizeof(XML_Char) == 1, "expat hands over UTF-8");

namespace {

// The bytes handed to the parser at a time.
constexpr std::size_t kStageBytes = 64 * 1024;
// PubMed records nest about ten elements deep.
constexpr int kMaxDepth = 256;
// What the parsers may hold at once: a piece of the XML that does not fit
// (a tag, a comment, an attribute value of many megabytes) is refused.
constexpr std::size_t kMaxParserBytes = std::size_t{64} << 20;

// --- The parser's memory, counted ------------------------------------------------

struct alignas(16) BlockHeader {
  std::size_t size;
};
std::atomic<std::size_t> parserBytes{0};

bool Reserve(std::size_t more) {
  std::size_t now = parserBytes.load(std::memory_order_relaxed);
  do {
    if (more > kMaxParserBytes - now) return false;
  } while (!parserBytes.compare_exchange_weak(now, now + more, std::memory_order_relaxed));
  return true;
}

void* CountedMalloc(std::size_t n) {
  if (!Reserve(n)) return nullptr;
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + n));
  if (h == nullptr) {
    parserBytes -= n;
    return nullptr;
  }
  h->size = n;
  return h + 1;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  parserBytes -= h->size;
  std::free(h);
}

void* CountedRealloc(void* p, std::size_t n) {
  if (p == nullptr) return CountedMalloc(n);
  BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
  const std::size_t old = h->size;
  if (n > old && !Reserve(n - old)) return nullptr;
  auto* moved = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + n));
  if (moved == nullptr) {
    if (n > old) parserBytes -= n - old;
    return nullptr;
  }
  if (n < old) parserBytes -= old - n;
  moved->size = n;
  return moved + 1;
}

const XML_Memory_Handling_Suite kCountedMemory = {CountedMalloc, CountedRealloc, CountedFree};

// --- The elements looked at --------------------------------------------------------

enum Element : std::uint8_t {
  kOther,
  kPubmedArticleSet,
  kMedlineCitation,
  kPubmedArticle,
  kPubmedBookArticle,
  kArticle,
  kBookDocument,
  kBook,
  kJournal,
  kJournalIssue,
  kVolume,
  kIssue,
  kPubDate,
  kYear,
  kMonth,
  kMedlineDate,
  kTitle,
  kIsoAbbreviation,
  kArticleTitle,
  kBookTitle,
  kPagination,
  kMedlinePgn,
  kStartPage,
  kEndPage,
  kAbstract,
  kAbstractText,
  kAuthorList,
  kAuthor,
  kLastName,
  kForeName,
  kInitials,
  kSuffix,
  kCollectiveName,
  kMeshHeadingList,
  kMeshHeading,
  kDescriptorName,
  kQualifierName,
  kSup,
  kElementCount,
};

constexpr std::string_view kElementNames[kElementCount] = {
    "",
    "PubmedArticleSet",
    "MedlineCitation",
    "PubmedArticle",
    "PubmedBookArticle",
    "Article",
    "BookDocument",
    "Book",
    "Journal",
    "JournalIssue",
    "Volume",
    "Issue",
    "PubDate",
    "Year",
    "Month",
    "MedlineDate",
    "Title",
    "ISOAbbreviation",
    "ArticleTitle",
    "BookTitle",
    "Pagination",
    "MedlinePgn",
    "StartPage",
    "EndPage",
    "Abstract",
    "AbstractText",
    "AuthorList",
    "Author",
    "LastName",
    "ForeName",
    "Initials",
    "Suffix",
    "CollectiveName",
    "MeshHeadingList",
    "MeshHeading",
    "DescriptorName",
    "QualifierName",
    "sup",
};

// The names in an open-addressed table, so that an element's name is found
// with a hash and a compare or two.
constexpr std::size_t kSlots = 128;

constexpr std::size_t NameHash(std::string_view name) {
  std::size_t h = name.size();
  if (!name.empty()) {
    h = h * 33 + static_cast<unsigned char>(name.front());
    h = h * 33 + static_cast<unsigned char>(name[name.size() / 2]);
    h = h * 33 + static_cast<unsigned char>(name.back());
  }
  return h % kSlots;
}

constexpr std::array<Element, kSlots> MakeNameTable() {
  std::array<Element, kSlots> t{};
  for (std::size_t e = 1; e < kElementCount; ++e) {
    std::size_t slot = NameHash(kElementNames[e]);
    while (t[slot] != kOther) slot = (slot + 1) % kSlots;
    t[slot] = static_cast<Element>(e);
  }
  return t;
}
constexpr std::array<Element, kSlots> kNameTable = MakeNameTable();

Element ElementOf(const char* name) {
  const std::string_view n(name);
  for (std::size_t slot = NameHash(n);; slot = (slot + 1) % kSlots) {
    const Element e = kNameTable[slot];
    if (e == kOther || kElementNames[e] == n) return e;
  }
}

const char* Attribute(const XML_Char** atts, std::string_view name) {
  for (; atts[0] != nullptr; atts += 2)
    if (name == atts[0]) return atts[1];
  return nullptr;
}

bool IsYes(const char* value) { return value != nullptr && std::strcmp(value, "Y") == 0; }

}  // namespace

struct PubmedXmlReader::Parse {
  XML_Parser parser = nullptr;
  std::array<Element, kMaxDepth> open{};  // the elements open, outermost first
  int depth = 0;
  int skipped = 0;  // the depth inside an element passed over
  bool inRecord = false;
  Citation citation;
  std::vector<Citation> ready;  // read, to be handed over when the parser returns
  std::string error;

  // The text of the element being read goes to target, up to limit bytes.
  std::string* target = nullptr;
  std::size_t limit = 0;
  int targetDepth = 0;

  std::string journalTitle, journalAbbreviation, bookTitle, medlineDate, startPage, endPage;
  bool authorListTaken = false;
  bool inAuthor = false;
  std::string lastName, foreName, initials, suffix, collectiveName;
  bool inHeading = false;
  std::string heading;

  Element Up(int levels) const { return depth >= levels ? open[depth - levels] : kOther; }

  void Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    XML_StopParser(parser, XML_FALSE);
  }

  void Take(std::string& field, std::size_t bytes = kKeptFieldBytes) {
    target = &field;
    limit = bytes;
    targetDepth = depth;
    XML_SetCharacterDataHandler(parser, OnText);
  }

  void Append(std::string& field, std::string_view text, std::size_t bytes = kKeptFieldBytes) {
    AppendKept(field, text, bytes, citation);
  }

  void StartRecord() {
    citation.Clear();
    for (std::string* s :
         {&journalTitle, &journalAbbreviation, &bookTitle, &medlineDate, &startPage, &endPage})
      s->clear();
    inRecord = true;
    authorListTaken = inAuthor = inHeading = false;
  }

  void EndRecord() {
    Citation& c = citation;
    c.OfferJournal(0, journalAbbreviation);
    c.OfferJournal(1, journalTitle);
    if (c.title.empty()) {
      c.title = bookTitle;
    } else {
      c.OfferJournal(2, bookTitle);
    }
    if (!medlineDate.empty()) c.TakeDate(medlineDate);
    if (c.pages.empty()) {
      c.pages = startPage;
      c.lastPage = endPage;
    }
    ready.push_back(std::move(c));
    c.Clear();
    inRecord = false;
    // Hand the citation over before the parser goes on (a resumable stop);
    // where the parser cannot stop here, it is handed over when the parser
    // returns.
    XML_StopParser(parser, XML_TRUE);
  }

  void EndAuthor() {
    std::string name;
    if (!lastName.empty()) {
      // "Smith JA" is MEDLINE's form already; without initials the first
      // names give them ("Smith, John").
      name = lastName;
      if (!initials.empty()) {
        name += ' ';
        name += initials;
        if (!suffix.empty()) name += ' ' + suffix;
      } else if (!foreName.empty()) {
        name += ", " + foreName;
      }
    } else {
      name = collectiveName;
    }
    AddKept(citation.authors, name, citation);
    for (std::string* s : {&lastName, &foreName, &initials, &suffix, &collectiveName}) s->clear();
    inAuthor = false;
  }

  void Start(Element e, const XML_Char** atts) {
    const Element parent = Up(2), grand = Up(3);  // the element itself is Up(1)
    if (e == kPubmedArticle || e == kPubmedBookArticle) {
      StartRecord();
      return;
    }
    if (!inRecord) return;
    const bool inArticle = parent == kArticle || parent == kBookDocument;
    const bool inDate = parent == kPubDate && (grand == kJournalIssue || grand == kBook);
    switch (e) {
      case kArticleTitle:
        if (inArticle && citation.title.empty()) Take(citation.title);
        break;
      case kBookTitle:
        if (parent == kBook) Take(bookTitle);
        break;
      case kTitle:
        if (parent == kJournal) Take(journalTitle);
        break;
      case kIsoAbbreviation:
        if (parent == kJournal) Take(journalAbbreviation);
        break;
      case kVolume:
        if (parent == kJournalIssue) Take(citation.volume);
        break;
      case kIssue:
        if (parent == kJournalIssue) Take(citation.issue);
        break;
      case kYear:
        if (inDate) Take(citation.year);
        break;
      case kMonth:
        if (inDate) Take(citation.month);
        break;
      case kMedlineDate:
        if (inDate) Take(medlineDate);
        break;
      case kMedlinePgn:
        if (parent == kPagination) Take(citation.pages);
        break;
      case kStartPage:
        if (parent == kPagination) Take(startPage);
        break;
      case kEndPage:
        if (parent == kPagination) Take(endPage);
        break;
      case kAbstractText:
        if (parent == kAbstract && (grand == kArticle || grand == kBookDocument)) {
          if (!citation.abstract.empty()) Append(citation.abstract, " ", kKeptAbstractBytes);
          if (const char* label = Attribute(atts, "Label"); label != nullptr && *label != 0) {
            Append(citation.abstract, label, kKeptAbstractBytes);
            Append(citation.abstract, ": ", kKeptAbstractBytes);
          }
          Take(citation.abstract, kKeptAbstractBytes);
        }
        break;
      case kAuthorList: {
        const char* type = Attribute(atts, "Type");
        authorListTaken = inArticle && (type == nullptr || std::strcmp(type, "editors") != 0);
        break;
      }
      case kAuthor:
        inAuthor = parent == kAuthorList && authorListTaken;
        break;
      case kLastName:
      case kForeName:
      case kInitials:
      case kSuffix:
      case kCollectiveName:
        if (parent == kAuthor && inAuthor) {
          Take(e == kLastName   ? lastName
               : e == kForeName ? foreName
               : e == kInitials ? initials
               : e == kSuffix   ? suffix
                                : collectiveName);
        }
        break;
      case kMeshHeading:
        inHeading = parent == kMeshHeadingList;
        heading.clear();
        break;
      case kDescriptorName:
      case kQualifierName:
        if (parent == kMeshHeading && inHeading) {
          // As MEDLINE's MH line: "*Kidney/blood supply/*physiology".
          if (e == kQualifierName) Append(heading, "/");
          if (IsYes(Attribute(atts, "MajorTopicYN"))) Append(heading, "*");
          Take(heading);
        }
        break;
      default:
        break;
    }
  }

  void End(Element e) {
    switch (e) {
      case kPubmedArticle:
      case kPubmedBookArticle:
        if (inRecord) EndRecord();
        break;
      case kAuthor:
        if (inAuthor) EndAuthor();
        break;
      case kAuthorList:
        authorListTaken = false;
        break;
      case kMeshHeading:
        if (inHeading) AddKept(citation.keywords, heading, citation);
        inHeading = false;
        break;
      default:
        break;
    }
  }

  void TooDeep() {
    Fail("the XML nests its elements more than " + std::to_string(kMaxDepth) + " deep");
  }

  static void OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    Parse& s = *static_cast<Parse*>(data);
    if (s.depth == kMaxDepth) {
      s.TooDeep();
      return;
    }
    const Element e = ElementOf(name);
    if (s.target == nullptr) {
      // Nothing that a citation takes lies inside an element of another
      // name (PubmedData, AffiliationInfo, ReferenceList...): it is passed
      // over with handlers that only count its depth.
      if (e == kOther) {
        s.skipped = 1;
        XML_SetElementHandler(s.parser, OnSkippedStart, OnSkippedEnd);
        return;
      }
      s.open[s.depth++] = e;
      s.Start(e, atts);
      return;
    }
    // The text of an element inside the one being read (<i>, <sub>) is
    // part of it. A superscript of digits or letters is put in parentheses,
    // as MEDLINE's own text writes it ("10(3)", "Ca(2+)"), so that
    // 10<sup>3</sup> does not read as 103; a sign (<sup>&#174;</sup>) is left as it is.
    if (e == kSup) s.supStart = s.target->size();
    s.open[s.depth++] = e;
  }

  // Where the text of the innermost superscript began in target.
  std::size_t supStart = 0;

  void EndSuperscript() {
    if (supStart >= target->size()) return;
    const std::string_view sup = std::string_view(*target).substr(supStart);
    const bool plain = std::all_of(sup.begin(), sup.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
             c == '+' || c == '-' || c == '.' || c == ',';
    });
    if (!plain) return;
    target->insert(supStart, 1, '(');
    target->push_back(')');
  }

  void TakeText(std::string_view text) { AppendKept(*target, text, limit, citation); }

  static void OnSkippedStart(void* data, const XML_Char*, const XML_Char**) {
    Parse& s = *static_cast<Parse*>(data);
    if (s.depth + ++s.skipped > kMaxDepth) s.TooDeep();
  }

  static void OnSkippedEnd(void* data, const XML_Char*) {
    Parse& s = *static_cast<Parse*>(data);
    if (--s.skipped == 0) XML_SetElementHandler(s.parser, OnStart, OnEnd);
  }

  static void OnEnd(void* data, const XML_Char*) {
    Parse& s = *static_cast<Parse*>(data);
    if (s.depth == 0) return;
    if (s.target != nullptr && s.depth == s.targetDepth) {
      s.target = nullptr;
      XML_SetCharacterDataHandler(s.parser, nullptr);
    }
    const Element e = s.open[--s.depth];
    if (e == kSup && s.target != nullptr) s.EndSuperscript();
    if (e != kOther) s.End(e);
  }

  static void OnText(void* data, const XML_Char* text, int length) {
    Parse& s = *static_cast<Parse*>(data);
    if (s.target != nullptr) s.TakeText(std::string_view(text, static_cast<std::size_t>(length)));
  }

  static void OnEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*,
                                  const XML_Char*) {
    static_cast<Parse*>(data)->Fail("the XML declares entities, which are not read");
  }
};

PubmedXmlReader::PubmedXmlReader(Sink sink)
    : CitationReader(std::move(sink)), parse_(std::make_unique<Parse>()) {
  XML_Parser p = XML_ParserCreate_MM(nullptr, &kCountedMemory, nullptr);
  if (p == nullptr) throw InputFormatError{"no memory for the XML parser"};
  parse_->parser = p;
  XML_SetUserData(p, parse_.get());
  XML_SetElementHandler(p, Parse::OnStart, Parse::OnEnd);
  XML_SetEntityDeclHandler(p, Parse::OnEntityDeclaration);
  // Nothing from outside the document is read: no external DTD, no
  // parameter entities; entities that expand into more than a hundred times
  // their own size are refused.
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 100.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1 << 20);
}

PubmedXmlReader::~PubmedXmlReader() { XML_ParserFree(parse_->parser); }

void PubmedXmlReader::Put(std::string_view bytes) {
  if (!begun_) {
    // Blanks and line ends before the document's first sign (a file saved
    // with empty lines before its declaration) are no part of it: the
    // parser would refuse a declaration that does not come first.
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    const std::string_view skipped = bytes.substr(0, first);
    skippedLines_ += static_cast<std::uint64_t>(std::count(skipped.begin(), skipped.end(), '\n'));
    if (first == std::string_view::npos) return;
    bytes.remove_prefix(first);
    begun_ = true;
  }
  while (!bytes.empty()) {
    if (staged_ == nullptr) {
      staged_ = static_cast<char*>(XML_GetBuffer(parse_->parser, static_cast<int>(kStageBytes)));
      used_ = 0;
      if (staged_ == nullptr) throw InputFormatError{Failure()};
    }
    const std::size_t n = std::min(bytes.size(), kStageBytes - used_);
    std::memcpy(staged_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kStageBytes) ParseStaged(false);
  }
}

void PubmedXmlReader::Piece(std::string_view bytes) {
  // The usual piece fits into the buffer being filled.
  if (staged_ != nullptr && bytes.size() < kStageBytes - used_) {
    std::memcpy(staged_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return;
  }
  Put(bytes);
}

void PubmedXmlReader::LineEnd() {
  if (staged_ != nullptr && used_ + 1 < kStageBytes) {
    staged_[used_++] = '\n';
    return;
  }
  Put("\n");
}

void PubmedXmlReader::Finish() { ParseStaged(true); }

void PubmedXmlReader::ParseStaged(bool final) {
  Parse& s = *parse_;
  XML_Status status;
  if (staged_ != nullptr) {
    status = XML_ParseBuffer(s.parser, static_cast<int>(used_), final);
  } else {
    status = XML_Parse(s.parser, "", 0, final);
  }
  staged_ = nullptr;
  used_ = 0;
  for (;;) {
    for (Citation& c : s.ready) Deliver(c);
    s.ready.clear();
    if (status != XML_STATUS_SUSPENDED) break;
    status = XML_ResumeParser(s.parser);
  }
  if (status != XML_STATUS_OK) throw InputFormatError{Failure()};
}

std::string PubmedXmlReader::Failure() const {
  const Parse& s = *parse_;
  std::string message = s.error;
  if (message.empty()) {
    const XML_Error code = XML_GetErrorCode(s.parser);
    message = code == XML_ERROR_NO_MEMORY
                  ? "a piece of the XML (a tag, a comment, an attribute) is too large to hold"
                  : std::string("the XML is not well formed: ") + XML_ErrorString(code);
  }
  // The parser counts its lines from the first it was given.
  return message + " (XML line " +
         std::to_string(XML_GetCurrentLineNumber(s.parser) + skippedLines_) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(s.parser) + 1) + ")";
}

}  // namespace refshift
