#include "gui/channels/rec_sound_dialog.h"

#include "ui_rec_sound_dialog.h"

CdlgRecSound::CdlgRecSound(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CdlgRecSound>()) {
    m_ui->setupUi(this);
}

CdlgRecSound::~CdlgRecSound() = default;

QString CdlgRecSound::FilePath() const {
    return m_path;
}
