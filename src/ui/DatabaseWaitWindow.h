#pragma once

#include "db/DbThread.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

// Shown while the database takes longer than half a second: the seconds
// waited so far and 取消. It is application modal, so while it is up the
// other windows take no input and nothing re-enters a dialog half-way; it
// closes itself when the work ends.
class CDatabaseWaitWindow : public QDialog
{
    Q_OBJECT

public:
    CDatabaseWaitWindow(DbThread::Waiting& waiting, QWidget* parent);

    // Escape and the window's close button cancel as 取消 does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cancel();
    void showElapsed();

    DbThread::Waiting& m_waiting;
    QLabel* m_elapsed;
    QLabel* m_progress;
    QPushButton* m_cancel;
    QTimer* m_tick;
};

namespace DatabaseWaitWindow {
// Makes the window the database thread's way of showing a long wait.
void Install();
} // namespace DatabaseWaitWindow
