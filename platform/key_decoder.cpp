#include "platform/key_decoder.h"

#include <limits>

#include "platform/text_encoding.h"

namespace refshift {

namespace {

using Events = std::vector<InputEvent>;

// A sub-decoder's answer when the bytes so far are only the start of a unit.
constexpr std::size_t kNeedMore = std::numeric_limits<std::size_t>::max();

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Mods ModsFromParam(int param, bool alt) {
  Mods m;
  if (param >= 2) {
    const int bits = param - 1;
    m.shift = (bits & 1) != 0;
    m.alt = (bits & 2) != 0 || (bits & 8) != 0;
    m.ctrl = (bits & 4) != 0;
  }
  m.alt = m.alt || alt;
  return m;
}

struct Sequence {
  char prefix = 0;  // a private marker: < = > ?
  bool intermediate = false;
  std::vector<int> params;  // -1 where a parameter was left out
  unsigned char final = 0;
  int Param(std::size_t k, int fallback) const {
    return k < params.size() && params[k] >= 0 ? params[k] : fallback;
  }
};

// Reads parameters and the final byte of a control sequence. Returns the
// bytes used, kNeedMore when s ends first; stops before a byte that cannot
// be part of a sequence (used is then the bytes before it, final is 0).
std::size_t ParseSequence(std::string_view s, bool csi, Sequence& seq) {
  std::size_t i = 0;
  if (csi && !s.empty() && (s[0] == '<' || s[0] == '=' || s[0] == '>' || s[0] == '?')) {
    seq.prefix = s[0];
    i = 1;
  }
  int current = -1;
  for (; i < s.size(); ++i) {
    const unsigned char b = At(s, i);
    if (b >= '0' && b <= '9') {
      current = current < 0 ? 0 : current;
      if (current < 100000) current = current * 10 + (b - '0');
    } else if (b == ';' || b == ':') {
      seq.params.push_back(current);
      current = -1;
    } else if (b == '$' && csi && seq.prefix == 0) {
      // rxvt ends shifted keys with '$' (an intermediate byte elsewhere).
      seq.params.push_back(current);
      seq.final = b;
      return i + 1;
    } else if (b >= 0x20 && b <= 0x2F) {
      seq.intermediate = true;
    } else if (b >= 0x40 && b <= 0x7E) {
      seq.params.push_back(current);
      seq.final = b;
      return i + 1;
    } else {
      seq.final = 0;
      return i;
    }
  }
  return kNeedMore;
}

}  // namespace

void KeyDecoder::Reset() {
  buffer_.clear();
  last_ = 0;
  held_ = 0;
  skipping_ = false;
}

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t nowMs, Events& out) {
  // What was kept from an earlier read and has timed out is settled first:
  // an ESC read long ago does not make the new bytes Alt keys.
  Expire(nowMs, out);
  if (bytes.empty()) return;
  buffer_.append(bytes);
  last_ = nowMs;
  Drain(false, out);
}

void KeyDecoder::Expire(std::uint64_t nowMs, Events& out) {
  if (nowMs < Deadline()) return;
  skipping_ = false;
  if (!buffer_.empty()) Drain(true, out);
}

void KeyDecoder::Drain(bool force, Events& out) {
  const std::string_view s = buffer_;
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (skipping_) {
      // The rest of a sequence too long to keep: parameter bytes up to and
      // including the final byte are dropped.
      const unsigned char b = At(s, pos);
      if (b >= 0x20 && b <= 0x3F) {
        ++pos;
        continue;
      }
      skipping_ = false;
      if (b >= 0x40 && b <= 0x7E) {
        ++pos;
        continue;
      }
    }
    const std::size_t n = DecodeOne(s.substr(pos), force, out);
    if (n == kNeedMore) {
      if (s.size() - pos > kMaxSequence) {
        pos = s.size();
        skipping_ = true;
      }
      break;
    }
    pos += n;
  }
  buffer_.erase(0, pos);
}

std::size_t KeyDecoder::DecodeOne(std::string_view s, bool force, Events& out) {
  const unsigned char b = At(s, 0);
  if (b == 0x1B) {
    if (s.size() == 1) {
      if (!force) return kNeedMore;
      out.push_back(InputEvent::Key(key::kEsc));
      return 1;
    }
    const unsigned char c = At(s, 1);
    if (c == '[' || c == 'O') {
      const std::size_t n = c == '[' ? DecodeCsi(s.substr(2), force, false, out)
                                     : DecodeSs3(s.substr(2), force, false, out);
      return n == kNeedMore ? kNeedMore : 2 + n;
    }
    if (c == 0x1B) {
      // ESC ESC [ ... and ESC ESC O ...: a key with Alt (rxvt and others);
      // otherwise the first ESC is the Esc key on its own.
      if (s.size() == 2) {
        if (!force) return kNeedMore;
        out.push_back(InputEvent::Key(key::kEsc));
        return 1;
      }
      const unsigned char d = At(s, 2);
      if (d == '[' || d == 'O') {
        const std::size_t n = d == '[' ? DecodeCsi(s.substr(3), force, true, out)
                                       : DecodeSs3(s.substr(3), force, true, out);
        return n == kNeedMore ? kNeedMore : 3 + n;
      }
      out.push_back(InputEvent::Key(key::kEsc));
      return 1;
    }
    if (c >= 0x80) {
      if (options_.utf8) {
        const std::size_t n = DecodeUtf8(s.substr(1), force, true, out);
        return n == kNeedMore ? kNeedMore : 1 + n;
      }
      AltChar(c & 0x7F, out);
      return 2;
    }
    AltChar(c, out);
    return 2;
  }
  if (b >= 0x80) {
    if (options_.utf8) return DecodeUtf8(s, force, false, out);
    if (b == 0x9B || b == 0x8F) {
      const std::size_t n = b == 0x9B ? DecodeCsi(s.substr(1), force, false, out)
                                      : DecodeSs3(s.substr(1), force, false, out);
      return n == kNeedMore ? kNeedMore : 1 + n;
    }
    AltChar(b & 0x7F, out);
    return 1;
  }
  Char(b, out);
  return 1;
}

std::size_t KeyDecoder::DecodeCsi(std::string_view s, bool force, bool alt, Events& out) {
  if (s.empty()) {
    if (!force) return kNeedMore;
    out.push_back(InputEvent::Key(AltCharCode('[')));
    return 0;
  }
  if (s[0] == 'M') {
    // X10 / normal mouse encoding: CSI M, then button, column and row,
    // each plus 32.
    if (s.size() < 4) return force ? s.size() : kNeedMore;
    Mouse(At(s, 1) - 32, At(s, 2) - 32, At(s, 3) - 32, false, false, out);
    return 4;
  }
  if (s[0] == '[') {
    // Linux console F1 to F5: CSI [ A to CSI [ E.
    if (s.size() < 2) return force ? s.size() : kNeedMore;
    const unsigned char f = At(s, 1);
    if (f >= 'A' && f <= 'E') {
      out.push_back(InputEvent::Key(FunctionKeyCode(f - 'A' + 1, false, alt, false)));
      return 2;
    }
    return f >= 0x20 && f <= 0x7E ? 2 : 1;
  }

  Sequence seq;
  const std::size_t used = ParseSequence(s, true, seq);
  if (used == kNeedMore) return force ? s.size() : kNeedMore;
  if (seq.final == 0) return used;  // broken off: dropped

  if (seq.prefix == '<') {
    if ((seq.final == 'M' || seq.final == 'm') && !seq.intermediate)
      Mouse(seq.Param(0, 0), seq.Param(1, 0), seq.Param(2, 0), seq.final == 'm', true, out);
    return used;
  }
  if (seq.prefix != 0 || seq.intermediate) return used;

  const auto emit = [&](std::uint16_t code) { out.push_back(InputEvent::Key(code)); };
  // Cursor keys and F1-F4 carry the modifier as their second parameter.
  const Mods m = ModsFromParam(seq.params.size() >= 2 ? seq.Param(1, 1) : 1, alt);
  switch (seq.final) {
    case 'A':
      emit(KeypadCode(key::kUp, m.shift, m.alt, m.ctrl));
      return used;
    case 'B':
      emit(KeypadCode(key::kDown, m.shift, m.alt, m.ctrl));
      return used;
    case 'C':
      emit(KeypadCode(key::kRight, m.shift, m.alt, m.ctrl));
      return used;
    case 'D':
      emit(KeypadCode(key::kLeft, m.shift, m.alt, m.ctrl));
      return used;
    case 'H':
      emit(KeypadCode(key::kHome, m.shift, m.alt, m.ctrl));
      return used;
    case 'F':
      emit(KeypadCode(key::kEnd, m.shift, m.alt, m.ctrl));
      return used;
    case 'E':  // keypad 5 (xterm)
    case 'G':  // keypad 5 (Linux console)
      emit(KeypadCode(key::kCentre, m.shift, m.alt, m.ctrl));
      return used;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      emit(FunctionKeyCode(seq.final - 'P' + 1, m.shift, m.alt, m.ctrl));
      return used;
    case 'Z':
      emit(key::kShiftTab);
      return used;
    // rxvt: Shift with the arrows.
    case 'a':
      emit(KeypadCode(key::kUp, true, alt, false));
      return used;
    case 'b':
      emit(KeypadCode(key::kDown, true, alt, false));
      return used;
    case 'c':
      emit(KeypadCode(key::kRight, true, alt, false));
      return used;
    case 'd':
      emit(KeypadCode(key::kLeft, true, alt, false));
      return used;
    case '~':
    case '$':
    case '^':
    case '@':
      break;
    default:
      return used;
  }

  // CSI n ~ with the xterm modifier as second parameter, or rxvt's
  // suffixes: $ Shift, ^ Ctrl, @ Ctrl and Shift.
  Mods mods = ModsFromParam(seq.final == '~' ? seq.Param(1, 1) : 1, alt);
  if (seq.final == '$') mods.shift = true;
  if (seq.final == '^') mods.ctrl = true;
  if (seq.final == '@') mods.shift = mods.ctrl = true;
  const int n = seq.Param(0, 0);
  if (n == 27 && seq.final == '~') {
    // xterm modifyOtherKeys: CSI 27 ; modifier ; character ~
    const int ch = seq.Param(2, 0);
    if (ch > 0 && ch < 128) {
      if (mods.alt)
        AltChar(static_cast<unsigned char>(ch), out);
      else if (mods.ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
        Char(static_cast<unsigned char>(ch & 0x1F), out);
      else
        Char(static_cast<unsigned char>(ch), out);
    }
    return used;
  }
  const auto pad = [&](std::uint16_t base) {
    emit(KeypadCode(base, mods.shift, mods.alt, mods.ctrl));
  };
  const auto fkey = [&](int f, bool shifted) {
    emit(FunctionKeyCode(f, mods.shift || shifted, mods.alt, mods.ctrl));
  };
  switch (n) {
    case 1:
    case 7:
      pad(key::kHome);
      break;
    case 2:
      pad(key::kIns);
      break;
    case 3:
      pad(key::kDel);
      break;
    case 4:
    case 8:
      pad(key::kEnd);
      break;
    case 5:
      pad(key::kPgUp);
      break;
    case 6:
      pad(key::kPgDn);
      break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      fkey(n - 10, false);
      break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      fkey(n - 11, false);
      break;
    case 23:
    case 24:
      if (options_.shiftedFunctionKeys)
        fkey(n - 22, true);
      else
        fkey(n - 12, false);
      break;
    // Shift-F3 to Shift-F10 as the Linux console and rxvt send them.
    case 25:
    case 26:
      fkey(n - 22, true);
      break;
    case 28:
    case 29:
      fkey(n - 23, true);
      break;
    case 31:
    case 32:
    case 33:
    case 34:
      fkey(n - 24, true);
      break;
    default:
      break;
  }
  return used;
}

std::size_t KeyDecoder::DecodeSs3(std::string_view s, bool force, bool alt, Events& out) {
  if (s.empty()) {
    if (!force) return kNeedMore;
    out.push_back(InputEvent::Key(AltCharCode('O')));
    return 0;
  }
  Sequence seq;
  const std::size_t used = ParseSequence(s, false, seq);
  if (used == kNeedMore) return force ? s.size() : kNeedMore;
  if (seq.final == 0 || seq.intermediate) return used;

  // Older forms put the modifier alone before the final byte (ESC O 5 A).
  const Mods m = ModsFromParam(seq.params.empty() ? 1 : seq.Param(seq.params.size() - 1, 1), alt);
  const auto emit = [&](std::uint16_t code) { out.push_back(InputEvent::Key(code)); };
  const unsigned char f = seq.final;
  switch (f) {
    case 'A':
      emit(KeypadCode(key::kUp, m.shift, m.alt, m.ctrl));
      break;
    case 'B':
      emit(KeypadCode(key::kDown, m.shift, m.alt, m.ctrl));
      break;
    case 'C':
      emit(KeypadCode(key::kRight, m.shift, m.alt, m.ctrl));
      break;
    case 'D':
      emit(KeypadCode(key::kLeft, m.shift, m.alt, m.ctrl));
      break;
    case 'H':
      emit(KeypadCode(key::kHome, m.shift, m.alt, m.ctrl));
      break;
    case 'F':
      emit(KeypadCode(key::kEnd, m.shift, m.alt, m.ctrl));
      break;
    case 'E':
      emit(KeypadCode(key::kCentre, m.shift, m.alt, m.ctrl));
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      emit(FunctionKeyCode(f - 'P' + 1, m.shift, m.alt, m.ctrl));
      break;
    // rxvt: Ctrl with the arrows.
    case 'a':
      emit(KeypadCode(key::kUp, false, alt, true));
      break;
    case 'b':
      emit(KeypadCode(key::kDown, false, alt, true));
      break;
    case 'c':
      emit(KeypadCode(key::kRight, false, alt, true));
      break;
    case 'd':
      emit(KeypadCode(key::kLeft, false, alt, true));
      break;
    default: {
      // The numeric keypad in application mode.
      unsigned char ch = 0;
      if (f >= 'p' && f <= 'y') {
        ch = static_cast<unsigned char>('0' + (f - 'p'));
      } else {
        switch (f) {
          case 'M':
            ch = '\r';
            break;
          case 'j':
            ch = '*';
            break;
          case 'k':
            ch = '+';
            break;
          case 'l':
            ch = ',';
            break;
          case 'm':
            ch = '-';
            break;
          case 'n':
            ch = '.';
            break;
          case 'o':
            ch = '/';
            break;
          case 'X':
            ch = '=';
            break;
          default:
            break;
        }
      }
      if (ch != 0) {
        if (m.alt)
          AltChar(ch, out);
        else
          Char(ch, out);
      }
      break;
    }
  }
  return used;
}

std::size_t KeyDecoder::DecodeUtf8(std::string_view s, bool force, bool alt, Events& out) {
  if (s.empty()) return force ? 0 : kNeedMore;
  const Utf8Step step = DecodeUtf8Char(s);
  if (step.truncated) return force ? s.size() : kNeedMore;
  if (!step.valid || alt) return step.length;  // dropped (a broken piece ends before its breaker)
  // A character beyond ASCII is the key of its CP437 text: its own code, or
  // the keys of its plain form (none for a character that is left out). A
  // code point whose glyph sits on a control code (U+263A is code 1) is not
  // Ctrl-A. One that has no CP437 text at all is the untypable key.
  std::string text;
  if (!AppendCp437Text(text, step.cp)) {
    out.push_back(InputEvent::Key(key::kUntypable));
    return step.length;
  }
  const bool several = text.size() > 1;
  if (several) out.push_back(InputEvent::Key(key::kPlainFormStart));
  for (unsigned char c : text) out.push_back(InputEvent::Key(c));
  if (several) out.push_back(InputEvent::Key(key::kPlainFormEnd));
  return step.length;
}

void KeyDecoder::Char(unsigned char c, Events& out) {
  switch (c) {
    case 0:
      out.push_back(InputEvent::Key(key::kCtrlAt));
      break;
    case key::kCtrlC:
      out.push_back(InputEvent::Break());
      break;
    case key::kBackspace:
    case 127:
      out.push_back(InputEvent::Key(key::kBackspace));
      break;
    case '\n':
    case '\r':
      out.push_back(InputEvent::Key(key::kEnter));
      break;
    default:
      out.push_back(InputEvent::Key(c));
      break;
  }
}

void KeyDecoder::AltChar(unsigned char c, Events& out) {
  if (c == key::kCtrlC) {
    out.push_back(InputEvent::Break());
    return;
  }
  if (c == 0x1B) {
    out.push_back(InputEvent::Key(key::kEsc));
    return;
  }
  const std::uint16_t code = AltCharCode(c);
  if (code != 0) out.push_back(InputEvent::Key(code));
}

void KeyDecoder::Mouse(int buttonByte, int column, int row, bool release, bool sgr, Events& out) {
  // The button byte: the button in its low two bits, 4 Shift, 8 Meta, 16
  // Ctrl, 32 motion, 64 the wheel (buttons 4 to 7), 128 buttons 8 to 11.
  if (buttonByte < 0 || (buttonByte & 128) != 0) return;
  if ((buttonByte & 64) != 0) {
    // A notch of the vertical wheel (64 up, 65 down) comes as a press only
    // and changes no button; the horizontal wheel (66, 67) is not used.
    const int wheel = buttonByte & (3 | 32);
    if (release || wheel > 1 || column < 1 || row < 1) return;
    out.push_back(InputEvent::Wheel(wheel == 0 ? key::kWheelUp : key::kWheelDown, column, row));
    return;
  }
  const int button = buttonByte & 3;
  constexpr int kMask[4] = {1, 4, 2, 0};  // left, middle, right, none
  const int mask = kMask[button];
  if (mask == 0) {
    // X10 release (which button is not said), or motion with none held.
    held_ = 0;
  } else if (sgr && release) {
    held_ &= ~mask;
  } else {
    held_ |= mask;
  }
  if (column < 1 || row < 1) return;  // beyond what the encoding can say
  out.push_back(InputEvent::Mouse(held_, column, row));
}

}  // namespace refshift
