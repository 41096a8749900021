#include "Platform/GlobalShortcuts/KeySymbols.h"

#include <Qt>

#include <array>

namespace {

struct Special {
    int qtKey;
    uint32_t keysym;
    const char* name;
};

// Keys outside Latin-1 that a shortcut may reasonably use.
constexpr std::array specials{
    Special{Qt::Key_Escape, 0xff1b, "Escape"},
    Special{Qt::Key_Tab, 0xff09, "Tab"},
    Special{Qt::Key_Backtab, 0xfe20, "ISO_Left_Tab"},
    Special{Qt::Key_Backspace, 0xff08, "BackSpace"},
    Special{Qt::Key_Return, 0xff0d, "Return"},
    Special{Qt::Key_Enter, 0xff8d, "KP_Enter"},
    Special{Qt::Key_Insert, 0xff63, "Insert"},
    Special{Qt::Key_Delete, 0xffff, "Delete"},
    Special{Qt::Key_Pause, 0xff13, "Pause"},
    Special{Qt::Key_Print, 0xff61, "Print"},
    Special{Qt::Key_SysReq, 0xff15, "Sys_Req"},
    Special{Qt::Key_Home, 0xff50, "Home"},
    Special{Qt::Key_End, 0xff57, "End"},
    Special{Qt::Key_Left, 0xff51, "Left"},
    Special{Qt::Key_Up, 0xff52, "Up"},
    Special{Qt::Key_Right, 0xff53, "Right"},
    Special{Qt::Key_Down, 0xff54, "Down"},
    Special{Qt::Key_PageUp, 0xff55, "Prior"},
    Special{Qt::Key_PageDown, 0xff56, "Next"},
    Special{Qt::Key_Menu, 0xff67, "Menu"},
    Special{Qt::Key_Help, 0xff6a, "Help"},
};

// Names of the printable ASCII keysyms from space (0x20) to tilde (0x7e);
// letters and digits (nullptr here) are their own names.
constexpr std::array<const char*, 95> asciiNames{
    "space",     "exclam",       "quotedbl",    "numbersign", "dollar",     "percent",
    "ampersand", "apostrophe",   "parenleft",   "parenright", "asterisk",   "plus",
    "comma",     "minus",        "period",      "slash",      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        "colon",       "semicolon",  "less",       "equal",
    "greater",   "question",     "at",          nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave",      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     nullptr,        nullptr,       nullptr,      nullptr,      nullptr,
    nullptr,     "braceleft",    "bar",         "braceright", "asciitilde",
};

// The keypad's own keysyms, for the keys Qt reports with KeypadModifier
// (its navigation keys come as digits, see KeyboardShortcut).
constexpr std::array keypadKeys{
    Special{Qt::Key_Asterisk, 0xffaa, "KP_Multiply"}, Special{Qt::Key_Plus, 0xffab, "KP_Add"},
    Special{Qt::Key_Comma, 0xffac, "KP_Separator"},   Special{Qt::Key_Minus, 0xffad, "KP_Subtract"},
    Special{Qt::Key_Period, 0xffae, "KP_Decimal"},    Special{Qt::Key_Slash, 0xffaf, "KP_Divide"},
    Special{Qt::Key_Equal, 0xffbd, "KP_Equal"},       Special{Qt::Key_Enter, 0xff8d, "KP_Enter"},
};

const Special* keypadKey(int qtKey) {
    for (const Special& special : keypadKeys) {
        if (special.qtKey == qtKey) {
            return &special;
        }
    }
    return nullptr;
}

constexpr int firstFunctionKey = 1;
constexpr int lastFunctionKey = 35;

} // namespace

namespace KeySymbols {

uint32_t keysym(int qtKey, bool keypad) {
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
            return 0xffb0 + uint32_t(qtKey - Qt::Key_0);
        }
        const Special* special = keypadKey(qtKey);
        return special ? special->keysym : 0;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return uint32_t(qtKey - Qt::Key_A + 'a');
    }
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        return uint32_t(qtKey);
    }
    // Latin-1 capitals (except the multiplication sign) have their small
    // form 0x20 above, as in ASCII.
    if (qtKey >= 0xc0 && qtKey <= 0xde && qtKey != 0xd7) {
        return uint32_t(qtKey + 0x20);
    }
    if (qtKey >= 0xa0 && qtKey <= 0xff) {
        return uint32_t(qtKey);
    }
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + lastFunctionKey) {
        return 0xffbe + uint32_t(qtKey - Qt::Key_F1);
    }
    for (const Special& special : specials) {
        if (special.qtKey == qtKey) {
            return special.keysym;
        }
    }
    return 0;
}

QString keysymName(int qtKey, bool keypad) {
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
            return QStringLiteral("KP_%1").arg(qtKey - Qt::Key_0);
        }
        const Special* special = keypadKey(qtKey);
        return special ? QString::fromLatin1(special->name) : QString();
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return QString(QChar(char16_t(qtKey - Qt::Key_A + 'a')));
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return QString(QChar(char16_t(qtKey)));
    }
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        const char* name = asciiNames[size_t(qtKey - Qt::Key_Space)];
        return name ? QString::fromLatin1(name) : QString();
    }
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + lastFunctionKey) {
        return QStringLiteral("F%1").arg(qtKey - Qt::Key_F1 + firstFunctionKey);
    }
    for (const Special& special : specials) {
        if (special.qtKey == qtKey) {
            return QString::fromLatin1(special.name);
        }
    }
    return QString();
}

} // namespace KeySymbols
