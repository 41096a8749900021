#pragma once

#include <QPointer>
#include <QWidget>

class AppIconManager;

// The application icon the user chose, in its own colours, fitted into a
// size x size square. It follows the manager, so picking another icon
// variant changes every mark on screen at once.
//
//     auto* mark = new ZEBrandMark(48, this);
class ZEBrandMark : public QWidget {
    Q_OBJECT

public:
    explicit ZEBrandMark(int size, QWidget* parent = nullptr);
    ZEBrandMark(int size, AppIconManager& manager, QWidget* parent = nullptr);

    int markSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    QPointer<AppIconManager> m_manager;
};
