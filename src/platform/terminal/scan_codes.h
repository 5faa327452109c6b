// The PC keyboard's scan codes: the second byte of an extended key in the DOS key stream.
#pragma once

#include <cstdint>

// An extended key reaches ReadKey as the byte 0 followed by one of these. The screens read one
// byte per turn, so a plain character with the same value acts like the key (S is Delete).
namespace kova::scan {

// Editing and cursor keys, plain and with Ctrl or Alt (Shift gives the plain code).
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;

inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kCtrlInsert = 146;
inline constexpr std::uint8_t kCtrlDelete = 147;

inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPgUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPgDn = 161;
inline constexpr std::uint8_t kAltInsert = 162;
inline constexpr std::uint8_t kAltDelete = 163;

// Function keys. F1 to F10 run in a row, and so do their Shift, Ctrl and Alt forms; F11 and F12
// came later and sit elsewhere.
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF2 = 60;
inline constexpr std::uint8_t kF3 = 61;
inline constexpr std::uint8_t kF4 = 62;
inline constexpr std::uint8_t kF5 = 63;
inline constexpr std::uint8_t kF6 = 64;
inline constexpr std::uint8_t kF7 = 65;
inline constexpr std::uint8_t kF8 = 66;
inline constexpr std::uint8_t kF9 = 67;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kCtrlF5 = 98;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;

// Other keys.
inline constexpr std::uint8_t kCtrlAt = 3;  // Ctrl-2 / Ctrl-@: the key that types NUL
inline constexpr std::uint8_t kShiftTab = 15;

// Alt with a letter or digit: the first key of each keyboard row; the rest of a row follows in order.
inline constexpr std::uint8_t kAltQ = 16;          // Q W E R T Y U I O P
inline constexpr std::uint8_t kAltO = 24;
inline constexpr std::uint8_t kAltLeftBracket = 26;  // [ ]
inline constexpr std::uint8_t kAltA = 30;          // A S D F G H J K L
inline constexpr std::uint8_t kAltS = 31;
inline constexpr std::uint8_t kAltSemicolon = 39;  // ; ' `
inline constexpr std::uint8_t kAltBackslash = 43;
inline constexpr std::uint8_t kAltZ = 44;          // Z X C V B N M
inline constexpr std::uint8_t kAltComma = 51;      // , . /
inline constexpr std::uint8_t kAlt1 = 120;         // 1 2 3 4 5 6 7 8 9 0
inline constexpr std::uint8_t kAltMinus = 130;     // - =

// Not a PC key: the key decoder marks a mouse event in its output as "0, kMouse" (the key reader
// hands it out as a mouse event), and ReadKey gives a mouse event as these two bytes. No key of
// the keyboard has this code, so a screen that reads bytes and does not know the mouse ignores it.
inline constexpr std::uint8_t kMouse = 0xF0;

}  // namespace kova::scan
