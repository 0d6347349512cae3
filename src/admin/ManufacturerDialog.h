#pragma once

#include <QDialog>

class CSortableList;
struct ManufacturerRecord;
class QLineEdit;
class QPlainTextEdit;

// The catalogue of terminal makers: add, change and delete rows, each
// written at once and mirrored in the list without reloading it.
// Enter closes it once the number field holds a number; closing saves nothing.
class CManufacturerDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 132 };

    explicit CManufacturerDialog(QWidget* parent = nullptr);

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void ShowClickedManufacturer();
    void AddManufacturer();
    void ModifyManufacturer();
    void DeleteManufacturer();

private:
    void LoadManufacturers();
    // The three fields; false (after telling the user) when the number is missing.
    [[nodiscard]] bool readFields(ManufacturerRecord& m);
    void showFields(const ManufacturerRecord& m);
    // Puts `texts` in place of the list row `row`; the row moves to the
    // bottom, as a newly added one. Answers the row's new index.
    int replaceRow(int row, const QStringList& texts);

    CSortableList* m_list;
    QLineEdit* m_id;
    QLineEdit* m_name;
    QPlainTextEdit* m_remark;
};
