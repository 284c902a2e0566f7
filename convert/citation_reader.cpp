#include "convert/citation_reader.h"

#include <algorithm>

#include "platform/text_encoding.h"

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

void TaggedField::Start(std::string_view tag, std::string_view text, std::size_t limit, bool cut,
                        bool ascii) {
  tag_.assign(tag);
  limit_ = limit;
  open_ = true;
  mayBeHigh_ = !ascii;
  if (text.size() <= limit) {
    bytes_.assign(text);
    cut_ = cut;
    return;
  }
  bytes_.clear();
  cut_ = AppendKept(bytes_, text, limit_) || cut;
}

void TaggedField::Continue(std::string_view text, bool cut, bool ascii) {
  mayBeHigh_ = mayBeHigh_ || !ascii;
  if (!bytes_.empty()) cut_ = AppendKept(bytes_, "\n", limit_) || cut_;
  cut_ = AppendKept(bytes_, text, limit_) || cut || cut_;
}

std::string& TaggedField::Take(Citation& citation) {
  open_ = false;
  if (cut_) citation.shortened = true;
  if (mayBeHigh_ && !IsAscii(bytes_) && !IsValidUtf8(bytes_)) bytes_ = DecodeFieldText(bytes_);
  return bytes_;
}

void AddEachPart(std::vector<std::string>& names, std::string_view text, char separator,
                 Citation& citation) {
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    AddKept(names, text.substr(0, at), citation);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
}

}  // namespace refshift
