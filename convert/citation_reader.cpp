/*
 * Gathers a line's pieces up to a fixed length for readers of whole lines, and splits lists at a
 * separator.
 */
#include "convert/citation_reader.h"

#include <algorithm>

namespace refshift {

void LineCitationReader::Piece(std::string_view bytes) {
  // Once line_ is full, room is 0 and a further non-empty piece only sets cut_.
  const std::size_t room = kKeptLineBytes - std::min(line_.size(), kKeptLineBytes);
  if (bytes.size() > room) cut_ = true;
  line_.append(bytes.substr(0, room));
}

void LineCitationReader::LineEnd() {
  Line(line_, cut_);
  line_.clear();
  cut_ = false;
}

void AddEachPart(std::vector<std::string>& names, std::string_view text, char separator,
                 Citation& citation) {
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    // With no separator left, at is npos and substr takes the whole rest.
    AddKept(names, text.substr(0, at), citation);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
}

}  // namespace refshift
