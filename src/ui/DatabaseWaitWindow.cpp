#include "DatabaseWaitWindow.h"

#include "FormParts.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CDatabaseWaitWindow::CDatabaseWaitWindow(DbThread::Waiting& waiting, QWidget* parent)
    : QDialog(parent)
    , m_waiting(waiting)
    , m_elapsed(new QLabel(this))
    , m_progress(new QLabel(this))
    , m_cancel(FormParts::FormButton(this, QStringLiteral("取消"), QStringLiteral("cancel")))
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("databaseWait"));
    setWindowTitle(MessageBoxes::applicationCaption());
    setAccessibleName(QStringLiteral("正在等待数据库"));
    setWindowModality(Qt::ApplicationModal);

    auto* text = new QLabel(QStringLiteral("正在等待数据库…"), this);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->hide();
    connect(m_cancel, &QPushButton::clicked, this, &CDatabaseWaitWindow::cancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    m_tick->setInterval(250);
    connect(m_tick, &QTimer::timeout, this, &CDatabaseWaitWindow::showElapsed);
    m_tick->start();
    showElapsed();
    m_cancel->setFocus();
}

void CDatabaseWaitWindow::showElapsed()
{
    if (!m_cancel->isEnabled())
        return;
    m_elapsed->setText(QStringLiteral("已等待 %1 秒").arg(m_waiting.ElapsedMs() / 1000));
    const QString progress = m_waiting.Progress();
    m_progress->setText(progress);
    m_progress->setVisible(!progress.isEmpty());
}

void CDatabaseWaitWindow::cancel()
{
    if (!m_cancel->isEnabled())
        return;
    m_waiting.Cancel();
    m_cancel->setEnabled(false);
    m_elapsed->setText(QStringLiteral("正在取消…"));
}

void CDatabaseWaitWindow::reject()
{
    cancel();
}

void CDatabaseWaitWindow::closeEvent(QCloseEvent* event)
{
    // It closes once the database has stopped.
    cancel();
    event->ignore();
}

void DatabaseWaitWindow::Install()
{
    DbThread::SetSlowHook([](DbThread::Waiting& waiting) {
        CDatabaseWaitWindow window(waiting, QApplication::activeWindow());
        QEventLoop loop;
        waiting.SetOnFinished([&loop] { loop.quit(); });
        window.show();
        if (!waiting.IsFinished())
            loop.exec();
        waiting.SetOnFinished({});
    });
}
