#pragma once

#include "Core/Theme/Theme.h"

#include <QWidget>

// A small capsule with a status text: caption at medium weight in the
// kind's colour on the same colour at 6 % (neutral) or 13 %, 22 px high and
// as wide as the text plus 18 px. The text is shown as given.
//
//     auto* pill = new ZEStatusPill(QStringLiteral("已连接"), ZEStatusPill::Kind::success, this);
class ZEStatusPill : public QWidget {
    Q_OBJECT

public:
    enum class Kind {
        neutral,
        active,
        success,
        warning,
        error,
    };

    static constexpr int height = 22;
    static constexpr int horizontalPadding = 9;

    ZEStatusPill(const QString& text, Kind kind, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    static Theme::ColorToken colorToken(Kind kind);
    static double fillOpacity(Kind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Kind m_kind;
};
