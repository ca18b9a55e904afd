#pragma once
// "录制声音": records one take from the default input into a .wav under the
// program's "sound" folder. "完成(&O)" keeps the take and ends with 1003.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CdlgRecSound;
}

class CdlgRecSound : public QDialog {
    Q_OBJECT
public:
    explicit CdlgRecSound(QWidget* parent = nullptr);
    ~CdlgRecSound() override;

    // After 1003: the written .wav file.
    QString FilePath() const;

private:
    std::unique_ptr<Ui::CdlgRecSound> m_ui;
    QString m_path;
};
