#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The text of an error answer's body that no error object explains, as the
// error line shows it.
namespace HTTPErrorBody {

// The body as UTF-8 text (nullopt when it is not valid UTF-8); an HTML page
// reduced to its text. A truncated body loses the character it was cut in
// and ends with "…".
std::optional<QString> text(const QByteArray& body, bool truncated);

// A document that begins with markup and holds a closing tag (an HTML error
// page of a proxy or a web server).
bool looksLikeHTML(QStringView text);
// What a browser would show of the page: no tags, scripts, styles or
// comments; character references decoded; one line per block (paragraph,
// heading, line break, table row), white space collapsed. The title only
// when the body shows no text.
QString textOfHTML(QStringView html);

} // namespace HTTPErrorBody
