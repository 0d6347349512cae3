#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Makes a line edit a search box: releasing Enter in it asks for a search
// with the box's text, when that Enter was also pressed in the box. The Enter press itself stays in the box, so it never
// reaches the dialog's default button and the dialog stays open.
class SearchBoxFilter : public QObject
{
    Q_OBJECT

public:
    // Installs itself on `box` and goes with it.
    explicit SearchBoxFilter(QLineEdit* box);

signals:
    void searchRequested(const QString& keyword);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_box;
    bool m_enterPressed = false;
};
