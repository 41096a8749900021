#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRect>
#include <QString>

#include <optional>

// Telling Simplified from Traditional Chinese by the glyphs on the page. The
// recognition models cannot: each reads the other's script with much the
// same confidence, writing every character in its own form. What does tell
// them apart is the drawing of the characters the two forms write
// differently (设 and 設, 团 and 團).
namespace ChineseVariants {

enum class Variant { simplified, traditional };

// A character written differently in the two forms.
struct Pair {
    char32_t simplified = 0;
    char32_t traditional = 0;
};

// The pair a character belongs to, in either form; nullopt for a character
// both forms write alike, or that is also in everyday use in the other form
// (后 is "after" in Simplified and "empress" in Traditional).
std::optional<Pair> pairOf(char32_t character);

// The text with every character that has a pair written in the form: a
// model now and then writes a character of the other form it knows (the
// Traditional model reads a small 感 as 怀), a misreading either way, but
// one that would mix the forms.
QString inForm(const QString& text, Variant form);

// How closely one drawn glyph matches each form of its pair: the best
// normalised correlation (-1 to 1) of the form's rendering with the page
// around the glyph.
struct GlyphMatch {
    double simplified = 0;
    double traditional = 0;
};

// The glyphs that match one form well (0.5 or more) and clearly better than
// the other (by more than 0.05), by form.
struct Votes {
    int simplified = 0;
    int traditional = 0;

    Votes& operator+=(const Votes& other);
};

Votes votesOf(const QList<GlyphMatch>& matches);

// The form a line is read in, from its own glyphs and those of the whole
// region it is part of (itself included). The region decides: Traditional
// when more than twice as many of its glyphs are Traditional as Simplified,
// else Simplified (also when nothing tells). A line keeps a form of its own
// only when its glyphs say so clearly: at least three for it, and more than
// three times as many as for the other form.
Variant lineVariant(Votes line, Votes region);

// The outlines of both forms of some pairs, from a font that has them all.
// Made on one thread (it needs the application's fonts; without a GUI
// application it holds none), then read from any.
class Outlines {
public:
    explicit Outlines(const QList<Pair>& pairs);

    // nullptr for a form without an outline.
    const QPainterPath* find(char32_t form) const;

private:
    QHash<char32_t, QPainterPath> m_paths;
};

// Renders both forms of the pair at the size of the line's Chinese glyphs
// and compares them with the page around the glyph. line: dark text on a
// light ground, 8-bit grey; glyph: in line's pixels, the glyph's centre as
// the model placed it (roughly: the forms are slid over a neighbourhood),
// and the top and height of the line's Chinese glyphs. nullopt when a form
// has no outline or the glyph is too small to tell.
std::optional<GlyphMatch> matchGlyph(const QImage& line, const QRect& glyph, const Pair& pair,
                                     const Outlines& outlines);

} // namespace ChineseVariants
