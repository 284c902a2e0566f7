#include "convert/citation_reader.h"

#include <algorithm>

namespace refshift {

void LineCitationReader::Piece(std::string_view bytes) {
  const std::size_t room = kKeptLineBytes - std::min(line_.size(), kKeptLineBytes);
  if (bytes.size() > room) cut_ = true;
  line_.append(bytes.substr(0, room));
}

void LineCitationReader::LineEnd() {
  Line(line_, cut_);
  line_.clear();
  cut_ = false;
}

}  // namespace refshift
