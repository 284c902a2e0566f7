// The conversion of the downloads other than MEDLINE: the input's lines go
// to the reader of its kind, and each citation it reads becomes a record of
// the import file.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/citation_reader.h"
#include "convert/conversion.h"
#include "convert/input_kind.h"

namespace refshift {

struct ConversionState;
class TextReader;

// The kind of the input that a conversion is to read, from its start (the
// reader's first load, read here: its lines are indexed as the MEDLINE
// parser wants them from the start on).
Detection DetectConversionKind(TextReader& input);

// The reader of a kind other than MEDLINE; nullptr for MEDLINE, whose lines
// the line parser takes.
std::unique_ptr<CitationReader> MakeCitationReader(InputKind kind, CitationReader::Sink sink);

// Fills the pending record from a citation and writes it when it holds an
// author, a title, a source or a keyword (else it is cleared unwritten).
void StoreCitation(ConversionState& state, const Citation& citation);

// The conversion loop for a kind other than MEDLINE, with the contract of
// ConvertLinesHooked as far as the hook goes: LineCount from 0,
// hook(context, n) before line n is read for the first line and for every
// multiple of kHookEvery (and, for a reader fed in pieces, after a line that
// reached across loads of the input; the reader acts on signals while it
// waits for a load). Lines of any length are read: a line reader gets the
// first kKeptLineBytes of each, a piece reader all of it. An
// InputFormatError of the reader passes through with LineCount at the line
// it was met in.
void ConvertCitationsHooked(ConversionState& state, InputKind kind,
                            void (*hook)(void*, std::int64_t), void* context);

// The loop of ConvertCitationsHooked for a reader of whole lines, from the
// state as it is (LineCount goes on from its value). The last line of a
// range is not at the end of the input: the reader is not finished there,
// and the run ends between records when the reader says it holds nothing
// of one (BetweenRecords).
RunEnd ConvertCitationLines(ConversionState& state, LineCitationReader& lines,
                            void (*hook)(void*, std::int64_t), void* context);
// The same for a reader of pieces; first: the input's first line is read
// (a byte-order mark that starts it is dropped).
RunEnd ConvertCitationPieces(ConversionState& state, CitationReader& reader,
                             void (*hook)(void*, std::int64_t), void* context, bool first);

// How a kind of input is converted in chunks; nullptr for the kinds that
// are converted one line after another only (PubMed XML).
struct ChunkedKind;
const ChunkedKind* ChunkedKindOf(InputKind kind);

}  // namespace refshift
