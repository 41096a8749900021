#pragma once

#include <QString>

#include <cstdint>

// Qt keys in the X keysym vocabulary, which both the X server and the
// desktop portal's shortcut triggers speak.
namespace KeySymbols {

// The keysym a key produces without Shift (a letter as its small form);
// 0 when the key has none we know.
uint32_t keysym(int qtKey);

// The keysym's name as a trigger spells it ("t", "space", "F1", "comma");
// empty when unknown.
QString keysymName(int qtKey);

} // namespace KeySymbols
