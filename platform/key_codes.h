// The key codes: one 16-bit code for every key press, mouse event and window
// event. Keys are coded as the PC keyboard codes them: a key with a
// character gives that character (1-255); a key without one gives 256 plus
// its scan code, with the shift state of the keypad keys folded in. Mouse
// events follow at 513, window events at 600.
//
// This is the one place that knows the numbers: the input decoder, the
// toolkit and the tests name the codes below, and the keys with modifiers
// are found in the tables at the end rather than computed.
#pragma once

#include <array>
#include <cstdint>

namespace refshift {

using KeyCode = std::uint16_t;

namespace key {

// Keys with a character of their own.
constexpr KeyCode kCtrlA = 1, kCtrlC = 3, kBackspace = 8, kTab = 9, kEnter = 13, kCtrlZ = 26,
                  kEsc = 27, kSpace = 32;

// Keys without a character: 256 plus the scan code.
constexpr KeyCode kCtrlAt = 259;  // Ctrl-@, Ctrl-Space: the NUL character
constexpr KeyCode kAltBackspace = 270, kShiftTab = 271;
constexpr KeyCode kAltQ = 272, kAltW = 273, kAltE = 274, kAltR = 275, kAltT = 276, kAltY = 277,
                  kAltU = 278, kAltI = 279, kAltO = 280, kAltP = 281;
constexpr KeyCode kAltLeftBracket = 282, kAltRightBracket = 283, kAltEnter = 284;
constexpr KeyCode kAltA = 286, kAltS = 287, kAltD = 288, kAltF = 289, kAltG = 290, kAltH = 291,
                  kAltJ = 292, kAltK = 293, kAltL = 294;
constexpr KeyCode kAltSemicolon = 295, kAltQuote = 296, kAltBackquote = 297, kAltBackslash = 299;
constexpr KeyCode kAltZ = 300, kAltX = 301, kAltC = 302, kAltV = 303, kAltB = 304, kAltN = 305,
                  kAltM = 306;
constexpr KeyCode kAltComma = 307, kAltPeriod = 308, kAltSlash = 309;
constexpr KeyCode kF1 = 315, kF2 = 316, kF3 = 317, kF4 = 318, kF5 = 319, kF6 = 320, kF7 = 321,
                  kF8 = 322, kF9 = 323, kF10 = 324;
// The keypad keys; kCentre is the keypad 5 without Num Lock.
constexpr KeyCode kHome = 327, kUp = 328, kPgUp = 329, kLeft = 331, kCentre = 332, kRight = 333,
                  kEnd = 335, kDown = 336, kPgDn = 337, kIns = 338, kDel = 339;
constexpr KeyCode kShiftF1 = 340, kShiftF2 = 341, kShiftF3 = 342, kShiftF4 = 343, kShiftF5 = 344,
                  kShiftF6 = 345, kShiftF7 = 346, kShiftF8 = 347, kShiftF9 = 348, kShiftF10 = 349;
constexpr KeyCode kCtrlF1 = 350, kCtrlF2 = 351, kCtrlF3 = 352, kCtrlF4 = 353, kCtrlF5 = 354,
                  kCtrlF6 = 355, kCtrlF7 = 356, kCtrlF8 = 357, kCtrlF9 = 358, kCtrlF10 = 359;
constexpr KeyCode kAltF1 = 360, kAltF2 = 361, kAltF3 = 362, kAltF4 = 363, kAltF5 = 364,
                  kAltF6 = 365, kAltF7 = 366, kAltF8 = 367, kAltF9 = 368, kAltF10 = 369;
constexpr KeyCode kCtrlLeft = 371, kCtrlRight = 372, kCtrlEnd = 373, kCtrlPgDn = 374,
                  kCtrlHome = 375;
constexpr KeyCode kAlt1 = 376, kAlt2 = 377, kAlt3 = 378, kAlt4 = 379, kAlt5 = 380, kAlt6 = 381,
                  kAlt7 = 382, kAlt8 = 383, kAlt9 = 384, kAlt0 = 385, kAltMinus = 386,
                  kAltEquals = 387;
constexpr KeyCode kCtrlPgUp = 388;
constexpr KeyCode kF11 = 389, kF12 = 390, kShiftF11 = 391, kShiftF12 = 392, kCtrlF11 = 393,
                  kCtrlF12 = 394, kAltF11 = 395, kAltF12 = 396;
// The keypad keys with Alt, with Shift and with Ctrl (where Ctrl has no
// code of its own above).
constexpr KeyCode kAltHome = 407, kAltUp = 408, kAltPgUp = 409, kAltLeft = 411, kAltCentre = 412,
                  kAltRight = 413, kAltEnd = 415, kAltDown = 416, kAltPgDn = 417, kAltIns = 418,
                  kAltDel = 419;
constexpr KeyCode kAltTab = 421;
constexpr KeyCode kShiftHome = 427, kShiftUp = 428, kShiftPgUp = 429, kShiftLeft = 431,
                  kShiftCentre = 432, kShiftRight = 433, kShiftEnd = 435, kShiftDown = 436,
                  kShiftPgDn = 437, kShiftIns = 438, kShiftDel = 439;
constexpr KeyCode kCtrlUp = 448, kCtrlCentre = 452, kCtrlDown = 456, kCtrlIns = 458, kCtrlDel = 459;

// Mouse presses and clicks, by the buttons released together.
constexpr KeyCode kLeftClick = 513, kRightClick = 514, kMiddleClick = 515, kLeftRightClick = 516,
                  kLeftMiddleClick = 517, kRightMiddleClick = 518, kAllClick = 519;
constexpr KeyCode kLeftDouble = 523, kRightDouble = 524, kMiddleDouble = 525;
// One notch of the mouse wheel, away from the user (up) or towards (down).
constexpr KeyCode kWheelUp = 530, kWheelDown = 531;

// Window events, made from clicks by the framed windows.
constexpr KeyCode kCloseIcon = 600, kWindowMoved = 601, kWindowResized = 602, kVertUp = 610,
                  kVertDown = 611, kHorizLeft = 612, kHorizRight = 613, kVertTrack = 614,
                  kHorizTrack = 615;
// The rows in use changed (a terminal resized between 24 and 25 rows): the
// input gives it once, so that a window waiting for input follows them.
constexpr KeyCode kRowsChanged = 603;

// Highest code of a key (256 plus a scan code byte); mouse and window
// events lie above it.
constexpr KeyCode kLastKey = 511;

// A typed character that CP437 text cannot hold: it has no code there and
// no plain form (a text field refuses it audibly). Scan code 255 is no key.
constexpr KeyCode kUntypable = 256 + 255;
// Around the keys of a typed character's plain form when it is longer than
// one character (the euro sign gives E, U and R): a text field takes them
// all or, when they do not fit, none, audibly. Elsewhere they are no keys.
constexpr KeyCode kPlainFormStart = 256 + 253, kPlainFormEnd = 256 + 254;

}  // namespace key

// A key without a character from its scan code, and back (0 for a code that
// is a character or no key).
constexpr KeyCode ScanKey(std::uint8_t scan) { return static_cast<KeyCode>(256 + scan); }
constexpr std::uint8_t ScanCodeOf(KeyCode code) {
  return code > 255 && code <= key::kLastKey ? static_cast<std::uint8_t>(code - 256) : 0;
}

// The keypad keys with their codes under Alt, Shift and Ctrl. The codes
// follow one rule (Alt adds 80, else Shift 100, else Ctrl 120), except that
// Ctrl with Left, Right, End, PgDn, Home and PgUp has codes of its own.
struct KeypadRow {
  KeyCode plain, alt, shift, ctrl;
};
constexpr std::array<KeypadRow, 11> kKeypadKeys = {{
    {key::kHome, key::kAltHome, key::kShiftHome, key::kCtrlHome},
    {key::kUp, key::kAltUp, key::kShiftUp, key::kCtrlUp},
    {key::kPgUp, key::kAltPgUp, key::kShiftPgUp, key::kCtrlPgUp},
    {key::kLeft, key::kAltLeft, key::kShiftLeft, key::kCtrlLeft},
    {key::kCentre, key::kAltCentre, key::kShiftCentre, key::kCtrlCentre},
    {key::kRight, key::kAltRight, key::kShiftRight, key::kCtrlRight},
    {key::kEnd, key::kAltEnd, key::kShiftEnd, key::kCtrlEnd},
    {key::kDown, key::kAltDown, key::kShiftDown, key::kCtrlDown},
    {key::kPgDn, key::kAltPgDn, key::kShiftPgDn, key::kCtrlPgDn},
    {key::kIns, key::kAltIns, key::kShiftIns, key::kCtrlIns},
    {key::kDel, key::kAltDel, key::kShiftDel, key::kCtrlDel},
}};

constexpr bool KeypadRuleHolds() {
  for (const KeypadRow& r : kKeypadKeys) {
    const bool ownCtrl = r.plain == key::kLeft || r.plain == key::kRight || r.plain == key::kEnd ||
                         r.plain == key::kPgDn || r.plain == key::kHome || r.plain == key::kPgUp;
    if (r.alt != r.plain + 80 || r.shift != r.plain + 100) return false;
    if (!ownCtrl && r.ctrl != r.plain + 120) return false;
  }
  return true;
}
static_assert(KeypadRuleHolds());

// A keypad key (plain code) with modifiers: Alt is tested first, then
// Shift, then Ctrl. A code that is not a keypad key comes back unchanged.
constexpr KeyCode KeypadCode(KeyCode plain, bool shift, bool alt, bool ctrl) {
  for (const KeypadRow& r : kKeypadKeys) {
    if (r.plain != plain) continue;
    if (alt) return r.alt;
    if (shift) return r.shift;
    if (ctrl) return r.ctrl;
    return r.plain;
  }
  return plain;
}

// The function keys F1 to F12 with their codes under Shift, Ctrl and Alt.
struct FunctionKeyRow {
  KeyCode plain, shift, ctrl, alt;
};
constexpr std::array<FunctionKeyRow, 12> kFunctionKeys = {{
    {key::kF1, key::kShiftF1, key::kCtrlF1, key::kAltF1},
    {key::kF2, key::kShiftF2, key::kCtrlF2, key::kAltF2},
    {key::kF3, key::kShiftF3, key::kCtrlF3, key::kAltF3},
    {key::kF4, key::kShiftF4, key::kCtrlF4, key::kAltF4},
    {key::kF5, key::kShiftF5, key::kCtrlF5, key::kAltF5},
    {key::kF6, key::kShiftF6, key::kCtrlF6, key::kAltF6},
    {key::kF7, key::kShiftF7, key::kCtrlF7, key::kAltF7},
    {key::kF8, key::kShiftF8, key::kCtrlF8, key::kAltF8},
    {key::kF9, key::kShiftF9, key::kCtrlF9, key::kAltF9},
    {key::kF10, key::kShiftF10, key::kCtrlF10, key::kAltF10},
    {key::kF11, key::kShiftF11, key::kCtrlF11, key::kAltF11},
    {key::kF12, key::kShiftF12, key::kCtrlF12, key::kAltF12},
}};

// Function key n (1-12) with modifiers: Alt first, then Shift, then Ctrl.
// 0 for an n outside 1-12.
constexpr KeyCode FunctionKeyCode(int n, bool shift, bool alt, bool ctrl) {
  if (n < 1 || n > static_cast<int>(kFunctionKeys.size())) return 0;
  const FunctionKeyRow& r = kFunctionKeys[static_cast<std::size_t>(n - 1)];
  if (alt) return r.alt;
  if (shift) return r.shift;
  if (ctrl) return r.ctrl;
  return r.plain;
}

// The characters that give a code of their own with Alt.
struct AltCharRow {
  char c;
  KeyCode code;
};
constexpr std::array<AltCharRow, 53> kAltChars = {{
    {'a', key::kAltA},
    {'b', key::kAltB},
    {'c', key::kAltC},
    {'d', key::kAltD},
    {'e', key::kAltE},
    {'f', key::kAltF},
    {'g', key::kAltG},
    {'h', key::kAltH},
    {'i', key::kAltI},
    {'j', key::kAltJ},
    {'k', key::kAltK},
    {'l', key::kAltL},
    {'m', key::kAltM},
    {'n', key::kAltN},
    {'o', key::kAltO},
    {'p', key::kAltP},
    {'q', key::kAltQ},
    {'r', key::kAltR},
    {'s', key::kAltS},
    {'t', key::kAltT},
    {'u', key::kAltU},
    {'v', key::kAltV},
    {'w', key::kAltW},
    {'x', key::kAltX},
    {'y', key::kAltY},
    {'z', key::kAltZ},
    {'1', key::kAlt1},
    {'2', key::kAlt2},
    {'3', key::kAlt3},
    {'4', key::kAlt4},
    {'5', key::kAlt5},
    {'6', key::kAlt6},
    {'7', key::kAlt7},
    {'8', key::kAlt8},
    {'9', key::kAlt9},
    {'0', key::kAlt0},
    {'-', key::kAltMinus},
    {'=', key::kAltEquals},
    {'[', key::kAltLeftBracket},
    {']', key::kAltRightBracket},
    {';', key::kAltSemicolon},
    {'\'', key::kAltQuote},
    {'`', key::kAltBackquote},
    {'\\', key::kAltBackslash},
    {',', key::kAltComma},
    {'.', key::kAltPeriod},
    {'/', key::kAltSlash},
    {' ', key::kSpace},
    {'\r', key::kAltEnter},
    {'\n', key::kAltEnter},
    {'\t', key::kAltTab},
    {'\b', key::kAltBackspace},
    {'\x7f', key::kAltBackspace},
}};

// The code of a character typed with Alt (letters in either case), 0 when
// it has none.
constexpr KeyCode AltCharCode(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (const AltCharRow& r : kAltChars)
    if (static_cast<unsigned char>(r.c) == c) return r.code;
  return 0;
}

}  // namespace refshift
