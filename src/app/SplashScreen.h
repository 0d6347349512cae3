#pragma once

#include <QPixmap>
#include <QWidget>

// The start-up picture: shown while the main window is made, gone after its
// display time or at the first key or mouse-button press, which it swallows.
class CSplashScreen : public QWidget
{
    Q_OBJECT

public:
    static void SetEnabled(bool enabled);
    static bool Show(int displayTimeMs, const QString& imagePath, QWidget* owner);
    static CSplashScreen* Current();

    void Hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CSplashScreen(const QPixmap& image, QWidget* owner);
    ~CSplashScreen() override;

    QPixmap m_image;
    QWidget* m_owner;
};
