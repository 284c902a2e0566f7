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

// What a final byte, or the number before it, stands for.
enum class Gives : std::uint8_t {
  kKeypad,     // a keypad key (value: its code without modifiers)
  kFunction,   // a function key (value: its number)
  kCharacter,  // a key of the numeric keypad in application mode (value: its character)
  kCode,       // exactly the code value, modifiers left aside
  kNumbered,   // the key numbered by the first parameter (kNumberedKeys)
  kOtherKey,   // xterm's modifyOtherKeys form of a character key
};

// The keys of the final bytes of CSI (ESC [) and SS3 (ESC O) sequences:
// which introducers a final byte follows, what it gives, and the modifiers
// it carries. The first row that fits a sequence decides it.
constexpr std::uint8_t kCsi = 1, kSs3 = 2, kBoth = kCsi | kSs3;
constexpr std::uint8_t kShift = 1, kCtrl = 2;

// Which parameters a row takes.
enum class Takes : std::uint8_t {
  kAny,   // any parameters
  kNone,  // none at all (CSI P, not CSI 1;2P)
  kOnly,  // exactly the one parameter `number` (CSI 4 h, CSI 2 J)
};

struct FinalByteRow {
  unsigned char final;
  std::uint8_t introducers;  // kCsi, kSs3 or both
  Gives gives;
  KeyCode value;  // the keypad key, function key number, character or code
  // Modifiers: those the final byte itself says (rxvt's a-d, $, ^ and @),
  // and whether the modifier parameter counts (CSI 1 ; 5 A, SS3 5 A).
  std::uint8_t fixedMods = 0;
  bool paramMods = true;
  Takes takes = Takes::kAny;
  int number = 0;
  // The row gives way when a bare CSI P is the terminal's F1.
  bool unlessCsiPIsF1 = false;
};

constexpr FinalByteRow kFinalBytes[] = {
    // Cursor and editing keys (xterm, and most since).
    {'A', kBoth, Gives::kKeypad, key::kUp},
    {'B', kBoth, Gives::kKeypad, key::kDown},
    {'C', kBoth, Gives::kKeypad, key::kRight},
    {'D', kBoth, Gives::kKeypad, key::kLeft},
    {'H', kBoth, Gives::kKeypad, key::kHome},
    {'F', kBoth, Gives::kKeypad, key::kEnd},
    {'E', kBoth, Gives::kKeypad, key::kCentre},  // keypad 5 (xterm)
    {'G', kCsi, Gives::kKeypad, key::kCentre},   // keypad 5 (Linux console)
    // st without keypad-transmit mode: Delete and Insert with their
    // modifiers as editing functions.
    {'P', kCsi, Gives::kKeypad, key::kDel, 0, false, Takes::kNone, 0, true},
    {'h', kCsi, Gives::kKeypad, key::kIns, 0, false, Takes::kOnly, 4},
    {'l', kCsi, Gives::kKeypad, key::kIns, kShift, false, Takes::kOnly, 4},
    {'L', kCsi, Gives::kKeypad, key::kIns, kCtrl, false, Takes::kNone},
    {'K', kCsi, Gives::kKeypad, key::kDel, kShift, false, Takes::kOnly, 2},
    {'K', kCsi, Gives::kKeypad, key::kEnd, kShift, false, Takes::kNone},
    {'J', kCsi, Gives::kKeypad, key::kHome, kShift, false, Takes::kOnly, 2},
    {'J', kCsi, Gives::kKeypad, key::kEnd, kCtrl, false, Takes::kNone},
    // F1 to F4, their modifier in the parameters (CSI 1 ; 2 P, SS3 2 P).
    {'P', kBoth, Gives::kFunction, 1},
    {'Q', kBoth, Gives::kFunction, 2},
    {'R', kBoth, Gives::kFunction, 3},
    {'S', kBoth, Gives::kFunction, 4},
    {'Z', kCsi, Gives::kCode, key::kShiftTab, 0, false},
    // rxvt: Shift with the arrows after CSI, Ctrl after SS3.
    {'a', kCsi, Gives::kKeypad, key::kUp, kShift, false},
    {'b', kCsi, Gives::kKeypad, key::kDown, kShift, false},
    {'c', kCsi, Gives::kKeypad, key::kRight, kShift, false},
    {'d', kCsi, Gives::kKeypad, key::kLeft, kShift, false},
    {'a', kSs3, Gives::kKeypad, key::kUp, kCtrl, false},
    {'b', kSs3, Gives::kKeypad, key::kDown, kCtrl, false},
    {'c', kSs3, Gives::kKeypad, key::kRight, kCtrl, false},
    {'d', kSs3, Gives::kKeypad, key::kLeft, kCtrl, false},
    // CSI n ~ with the xterm modifier as second parameter, or rxvt's
    // suffixes: $ Shift, ^ Ctrl, @ Ctrl and Shift.
    {'~', kCsi, Gives::kNumbered, 0},
    {'$', kCsi, Gives::kNumbered, 0, kShift, false},
    {'^', kCsi, Gives::kNumbered, 0, kCtrl, false},
    {'@', kCsi, Gives::kNumbered, 0, kShift | kCtrl, false},
    // The numeric keypad in application mode (keypad-transmit mode) with
    // Num Lock off, as rxvt-unicode sends it: the keys under the digits
    // (terminfo's ka1, kb2, kc3 and the rest); with Num Lock on the
    // terminals send the digits themselves.
    {'p', kSs3, Gives::kKeypad, key::kIns},
    {'q', kSs3, Gives::kKeypad, key::kEnd},
    {'r', kSs3, Gives::kKeypad, key::kDown},
    {'s', kSs3, Gives::kKeypad, key::kPgDn},
    {'t', kSs3, Gives::kKeypad, key::kLeft},
    {'u', kSs3, Gives::kKeypad, key::kCentre},
    {'v', kSs3, Gives::kKeypad, key::kRight},
    {'w', kSs3, Gives::kKeypad, key::kHome},
    {'x', kSs3, Gives::kKeypad, key::kUp},
    {'y', kSs3, Gives::kKeypad, key::kPgUp},
    {'n', kSs3, Gives::kKeypad, key::kDel},
    // The other keys of the keypad in application mode; only Alt counts.
    {'M', kSs3, Gives::kCharacter, '\r'},
    {'j', kSs3, Gives::kCharacter, '*'},
    {'k', kSs3, Gives::kCharacter, '+'},
    {'l', kSs3, Gives::kCharacter, ','},
    {'m', kSs3, Gives::kCharacter, '-'},
    {'o', kSs3, Gives::kCharacter, '/'},
    {'X', kSs3, Gives::kCharacter, '='},
};

// The keys of CSI n ~ (and rxvt's CSI n $, ^, @) by their number.
struct NumberedKeyRow {
  int number;
  Gives gives;  // kKeypad, kFunction, or kOtherKey for modifyOtherKeys
  KeyCode value;
  bool shifted = false;  // the number itself says Shift
  // The function key it is, shifted, on terminals whose Shift-F1 and
  // Shift-F2 are F11 and F12 (Linux console, rxvt); 0: the same key there.
  KeyCode shiftedValue = 0;
};

constexpr NumberedKeyRow kNumberedKeys[] = {
    {1, Gives::kKeypad, key::kHome},
    {7, Gives::kKeypad, key::kHome},  // rxvt
    {2, Gives::kKeypad, key::kIns},
    {3, Gives::kKeypad, key::kDel},
    {4, Gives::kKeypad, key::kEnd},
    {8, Gives::kKeypad, key::kEnd},  // rxvt
    {5, Gives::kKeypad, key::kPgUp},
    {6, Gives::kKeypad, key::kPgDn},
    {11, Gives::kFunction, 1},
    {12, Gives::kFunction, 2},
    {13, Gives::kFunction, 3},
    {14, Gives::kFunction, 4},
    {15, Gives::kFunction, 5},
    {17, Gives::kFunction, 6},
    {18, Gives::kFunction, 7},
    {19, Gives::kFunction, 8},
    {20, Gives::kFunction, 9},
    {21, Gives::kFunction, 10},
    {23, Gives::kFunction, 11, false, 1},
    {24, Gives::kFunction, 12, false, 2},
    // Shift-F3 to Shift-F10 as the Linux console and rxvt send them.
    {25, Gives::kFunction, 3, true},
    {26, Gives::kFunction, 4, true},
    {27, Gives::kOtherKey, 0},  // xterm modifyOtherKeys: CSI 27 ; modifier ; character ~
    {28, Gives::kFunction, 5, true},
    {29, Gives::kFunction, 6, true},
    {31, Gives::kFunction, 7, true},
    {32, Gives::kFunction, 8, true},
    {33, Gives::kFunction, 9, true},
    {34, Gives::kFunction, 10, true},
};

// Every row gives a key: its code or function key number is one the key
// table knows.
constexpr bool EveryRowGivesAKey() {
  for (const FinalByteRow& r : kFinalBytes) {
    if (r.introducers == 0 || (r.introducers & ~kBoth) != 0) return false;
    if (r.final < 0x40 || r.final > 0x7E) {
      if (r.final != '$') return false;
    }
    if (r.gives == Gives::kFunction && FunctionKeyCode(r.value, false, false, false) == 0)
      return false;
    if (r.gives == Gives::kKeypad && KeypadCode(r.value, true, false, false) == r.value)
      return false;
    if (r.gives == Gives::kOtherKey) return false;
  }
  for (const NumberedKeyRow& r : kNumberedKeys) {
    if (r.gives == Gives::kFunction && FunctionKeyCode(r.value, false, false, false) == 0)
      return false;
    if (r.gives == Gives::kKeypad && KeypadCode(r.value, true, false, false) == r.value)
      return false;
    if (r.shiftedValue != 0 && FunctionKeyCode(r.shiftedValue, true, false, false) == 0)
      return false;
  }
  return true;
}
static_assert(EveryRowGivesAKey());

bool TakesParams(const FinalByteRow& row, const Sequence& seq) {
  const bool bare = seq.params.size() == 1 && seq.params[0] < 0;
  switch (row.takes) {
    case Takes::kAny:
      return true;
    case Takes::kNone:
      return bare;
    case Takes::kOnly:
      return seq.params.size() == 1 && seq.params[0] == row.number;
  }
  return false;
}

const FinalByteRow* FindFinalByte(const Sequence& seq, std::uint8_t introducer, bool csiPIsF1) {
  for (const FinalByteRow& row : kFinalBytes) {
    if (row.final != seq.final || (row.introducers & introducer) == 0) continue;
    if (!TakesParams(row, seq) || (row.unlessCsiPIsF1 && csiPIsF1)) continue;
    return &row;
  }
  return nullptr;
}

const NumberedKeyRow* FindNumberedKey(int number) {
  for (const NumberedKeyRow& row : kNumberedKeys)
    if (row.number == number) return &row;
  return nullptr;
}

// The parameter that holds the modifier: the second of a CSI sequence
// (CSI 1 ; 5 A, CSI 15 ; 2 ~), the last of an SS3 one, where older forms put
// it alone (SS3 5 A).
int ModifierParam(const Sequence& seq, bool csi) {
  if (csi) return seq.Param(1, 1);
  return seq.params.empty() ? 1 : seq.Param(seq.params.size() - 1, 1);
}

// A character key as the terminal sent it, and with Alt.
void Char(unsigned char c, Events& out) {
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

void AltChar(unsigned char c, Events& out) {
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

void Emit(Gives gives, KeyCode value, const Mods& mods, Events& out) {
  switch (gives) {
    case Gives::kKeypad:
      out.push_back(InputEvent::Key(KeypadCode(value, mods.shift, mods.alt, mods.ctrl)));
      break;
    case Gives::kFunction:
      out.push_back(InputEvent::Key(FunctionKeyCode(value, mods.shift, mods.alt, mods.ctrl)));
      break;
    case Gives::kCharacter:
      if (mods.alt)
        AltChar(static_cast<unsigned char>(value), out);
      else
        Char(static_cast<unsigned char>(value), out);
      break;
    case Gives::kCode:
      out.push_back(InputEvent::Key(value));
      break;
    case Gives::kNumbered:
    case Gives::kOtherKey:
      break;
  }
}

}  // namespace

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
      const std::size_t n = DecodeSequence(s.substr(2), c == '[', force, false, out);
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
        const std::size_t n = DecodeSequence(s.substr(3), d == '[', force, true, out);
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
      const std::size_t n = DecodeSequence(s.substr(1), b == 0x9B, force, false, out);
      return n == kNeedMore ? kNeedMore : 1 + n;
    }
    AltChar(b & 0x7F, out);
    return 1;
  }
  Char(b, out);
  return 1;
}

std::size_t KeyDecoder::DecodeSequence(std::string_view s, bool csi, bool force, bool alt,
                                       Events& out) {
  if (s.empty()) {
    if (!force) return kNeedMore;
    out.push_back(InputEvent::Key(AltCharCode(csi ? '[' : 'O')));
    return 0;
  }
  if (csi && s[0] == 'M') {
    // X10 / normal mouse encoding: CSI M, then button, column and row,
    // each plus 32, all in one write. A CSI M that nothing follows in time
    // is st's Ctrl-Delete without keypad-transmit mode.
    if (s.size() < 4) {
      if (!force) return kNeedMore;
      if (s.size() == 1) out.push_back(InputEvent::Key(KeypadCode(key::kDel, false, alt, true)));
      return s.size();
    }
    Mouse(At(s, 1) - 32, At(s, 2) - 32, At(s, 3) - 32, false, false, out);
    return 4;
  }
  if (csi && s[0] == '[') {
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
  const std::size_t used = ParseSequence(s, csi, seq);
  if (used == kNeedMore) return force ? s.size() : kNeedMore;
  if (seq.final == 0) return used;  // broken off: dropped

  if (seq.prefix == '<') {
    if ((seq.final == 'M' || seq.final == 'm') && !seq.intermediate)
      Mouse(seq.Param(0, 0), seq.Param(1, 0), seq.Param(2, 0), seq.final == 'm', true, out);
    return used;
  }
  if (seq.prefix != 0 || seq.intermediate) return used;

  const FinalByteRow* row = FindFinalByte(seq, csi ? kCsi : kSs3, options_.csiPIsF1);
  if (row == nullptr) return used;
  Mods mods = row->paramMods ? ModsFromParam(ModifierParam(seq, csi), alt) : ModsFromParam(1, alt);
  mods.shift = mods.shift || (row->fixedMods & kShift) != 0;
  mods.ctrl = mods.ctrl || (row->fixedMods & kCtrl) != 0;
  if (row->gives != Gives::kNumbered) {
    Emit(row->gives, row->value, mods, out);
    return used;
  }

  const int n = seq.Param(0, 0);
  const NumberedKeyRow* numbered = FindNumberedKey(n);
  if (numbered == nullptr) return used;
  if (numbered->gives == Gives::kOtherKey) {
    // xterm modifyOtherKeys: CSI 27 ; modifier ; character ~
    const int ch = seq.Param(2, 0);
    if (row->final != '~' || ch <= 0 || ch >= 128) return used;
    if (mods.alt)
      AltChar(static_cast<unsigned char>(ch), out);
    else if (mods.ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
      Char(static_cast<unsigned char>(ch & 0x1F), out);
    else
      Char(static_cast<unsigned char>(ch), out);
    return used;
  }
  if (options_.shiftedFunctionKeys && numbered->shiftedValue != 0) {
    mods.shift = true;
    Emit(Gives::kFunction, numbered->shiftedValue, mods, out);
  } else {
    mods.shift = mods.shift || numbered->shifted;
    Emit(numbered->gives, numbered->value, mods, out);
  }
  return used;
}

std::size_t KeyDecoder::DecodeUtf8(std::string_view s, bool force, bool alt, Events& out) {
  if (s.empty()) return force ? 0 : kNeedMore;
  const Utf8Step step = DecodeUtf8Char(s);
  if (step.truncated && !force) return kNeedMore;
  // A broken piece ends before its breaker; one cut off by the end of the
  // input is all that is left.
  const std::size_t length = step.truncated ? s.size() : step.length;
  if (alt) return length;  // Alt with a character beyond ASCII is no key
  if (!step.valid || step.truncated) {
    // Bytes that are no UTF-8 (a terminal in a Latin locale, a key that
    // sends a Latin byte) are CP437 characters, each its own code, as typed
    // text that is not UTF-8 is taken everywhere.
    for (const unsigned char c : s.substr(0, length)) out.push_back(InputEvent::Key(c));
    return length;
  }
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
