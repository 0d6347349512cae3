#include "SplashScreen.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {
bool g_splashEnabled = true;
QPointer<CSplashScreen> g_current;
} // namespace

void CSplashScreen::SetEnabled(bool enabled)
{
    g_splashEnabled = enabled;
}

CSplashScreen* CSplashScreen::Current()
{
    return g_current.data();
}

bool CSplashScreen::Show(int displayTimeMs, const QString& imagePath, QWidget* owner)
{
    if (!g_splashEnabled || g_current)
        return false;
    const QPixmap image(imagePath);
    if (image.isNull())
        return false;
    auto* splash = new CSplashScreen(image, owner);
    g_current = splash;
    splash->setFixedSize(image.size());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), image.size());
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
    splash->show();
    splash->repaint();
    splash->startTimer(displayTimeMs);
    qApp->installEventFilter(splash);
    return true;
}

CSplashScreen::CSplashScreen(const QPixmap& image, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_image(image)
    , m_owner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Tolvane"));
    setCursor(Qt::ArrowCursor);
}

CSplashScreen::~CSplashScreen()
{
    qApp->removeEventFilter(this);
}

void CSplashScreen::Hide()
{
    qApp->removeEventFilter(this);
    g_current = nullptr;
    close();
    if (m_owner)
        m_owner->repaint();
}

void CSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).drawPixmap(0, 0, m_image);
}

void CSplashScreen::timerEvent(QTimerEvent*)
{
    Hide();
}

bool CSplashScreen::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claim the key so that no shortcut fires; its press is swallowed next.
        event->accept();
        return true;
    case QEvent::KeyPress:
        Hide();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) {
            Hide();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
