// The keyboard unit's one-line field editor.
#pragma once

#include <cstdint>

#include "bstring.h"
#include "keybrd2/keybrd2.h"
#include "platform/console.h"
#include "video/video.h"

namespace kova {

// Edits `s` in place at column x, row y behind l fill characters (176) until a key of KeySet;
// kbd.Key then holds that key.
void InputString(Console& crt, Video& video, Keyboard& kbd, BStr<255>& s, std::uint8_t x, std::uint8_t y,
                 std::uint8_t l, std::uint8_t fg, std::uint8_t bg, KeySetType KeySet);

}  // namespace kova
