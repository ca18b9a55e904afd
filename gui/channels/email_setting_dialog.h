#pragma once
// The settings of the mail-to-SMS worker: whether it runs, the contact group
// that receives the SMS and the POP3 mailbox it watches. "保存设置" writes
// them and ends the dialog with the check box's state (1 ticked, 0 not);
// closing the window ends it with the stored switch. Enter and Esc do
// nothing.
#include <QDialog>

#include <memory>

namespace Ui {
class DlgEmailSetting;
}

class DlgEmailSetting : public QDialog {
    Q_OBJECT
public:
    explicit DlgEmailSetting(QWidget* parent = nullptr);
    ~DlgEmailSetting() override;

    // 1175 "保存设置".
    void OnSave();

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::DlgEmailSetting> m_ui;
    bool m_ending = false;
};
