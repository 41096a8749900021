#pragma once

#include <QString>

#include <cstdint>

// Qt keys in the X keysym vocabulary, which both the X server and the
// desktop portal's shortcut triggers speak.
namespace KeySymbols {

// The keysym a key produces without Shift (a letter as its small form);
// 0 when the key has none we know. On the keypad (Qt's KeypadModifier)
// the digits and operators are keysyms of their own (KP_1, KP_Add).
uint32_t keysym(int qtKey, bool keypad = false);

// The keysym's name as a trigger spells it ("t", "space", "F1", "comma",
// "KP_1"); empty when unknown.
QString keysymName(int qtKey, bool keypad = false);

} // namespace KeySymbols
