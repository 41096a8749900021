#pragma once

#include "Services/AppConfig.h"

#include <QIcon>
#include <QObject>

// The one owner of the application-icon variant and its image. It sets
// the image as the application's window icon and publishes both, so every
// ZEBrandMark shows the same image. Main thread.
class AppIconManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(EntranceIconStyle style READ style NOTIFY styleChanged)
    Q_PROPERTY(QIcon image READ image NOTIFY imageChanged)

public:
    // Built on first use: takes the stored variant and its image (the
    // application's current icon when the asset is missing) and sets it.
    static AppIconManager& shared();

    EntranceIconStyle style() const { return m_style; }
    QIcon image() const { return m_image; }

    // Does nothing for the variant in force. Otherwise stores it under
    // "zelto.entranceIconStyle", publishes it, loads its image (keeping the
    // current one when the asset is missing), publishes and applies it.
    // False when the preferences could not be written (the variant is in
    // force for this session all the same).
    bool select(EntranceIconStyle style);
    // Re-reads the stored variant and applies it; always notifies, changed
    // or not.
    void applySavedIcon();

signals:
    void styleChanged(EntranceIconStyle style);
    void imageChanged(const QIcon& image);

private:
    AppIconManager();
    // The variant's image, or the current one when its asset is missing.
    QIcon imageFor(EntranceIconStyle style) const;
    void publishImage(const QIcon& image);

    EntranceIconStyle m_style;
    QIcon m_image;
};
