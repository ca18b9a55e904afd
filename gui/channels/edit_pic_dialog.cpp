/*
 * Lets the user scale a picture with a slider, resize it to typed or preset sizes, and cut out a
 * rectangle in the embedded crop view. Each resize writes a new file from the source into the
 * preview folder and shows that file. The crop view's save is what ends the dialog: through
 * PictureSaved it closes with 1003 and keeps the written path.
 */
#include "gui/channels/edit_pic_dialog.h"

#include "channels/mms_preview_files.h"
#include "channels/picture_editing.h"
#include "channels/picture_helpers.h"
#include "core/paths.h"
#include "gui/channels/edit_image_view.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_edit_pic_dialog.h"

#include <QImageReader>
#include <QSignalBlocker>

CDlgEditPic::CDlgEditPic(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CDlgEditPic>()) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    // The slider works in percent and starts at 100, the picture's own size.
    m_ui->scaleSlider->setRange(1, 200);
    m_ui->scaleSlider->setTickInterval(5);
    m_ui->scaleSlider->setTickPosition(QSlider::TicksBelow);
    m_ui->scaleSlider->setValue(100);
    // The first preset is a heading that gives no size, so choosing it changes nothing.
    m_ui->sizePresets->addItems({tr("--常用规格--"), QStringLiteral("230*230"), QStringLiteral("176*130"),
                                 QStringLiteral("120*120")});
    // The quality is offered but crops are always saved at quality 80.
    m_ui->quality->addItems({tr("高"), tr("中"), tr("低")});

    // The crop view takes all the room below the controls.
    m_view = new CDlgEditImage(this);
    m_ui->dialogLayout->addWidget(m_view, 1);

    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgEditPic::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CDlgEditPic::reject);
    connect(m_ui->scaleSlider, &QSlider::valueChanged, this, &CDlgEditPic::OnScale);
    connect(m_ui->modify, &QPushButton::clicked, this, &CDlgEditPic::OnModify);
    connect(m_ui->sizePresets, qOverload<int>(&QComboBox::activated), this, &CDlgEditPic::OnPresetChanged);
    connect(m_view, &CDlgEditImage::PictureSaved, this, &CDlgEditPic::OnPictureSaved);
    // Opens at the form's size, which holds the picture and every control, so
    // it fits a small screen; the user may maximise it for a large picture.
}

CDlgEditPic::~CDlgEditPic() = default;

bool CDlgEditPic::SetPicturePath(const QString& path) {
    m_sourcePath = path;
    // Zeroed first so that OnScale and Resize refuse to act after a failed load.
    m_width = m_height = 0;
    if (!m_view->ShowFile(path)) {
        ShowMessageBox(tr("图片过大或无法读取"), mb::IconWarning);
        m_ui->widthBox->setText(QStringLiteral("0"));
        m_ui->heightBox->setText(QStringLiteral("0"));
        return false;
    }
    m_width = m_view->Picture().width();
    m_height = m_view->Picture().height();
    m_ui->widthBox->setText(QString::number(m_width));
    m_ui->heightBox->setText(QString::number(m_height));
    return true;
}

void CDlgEditPic::OnOK() {
    // A declined or failed save leaves the dialog open.
    m_view->Save();
}

void CDlgEditPic::OnScale(int position) {
    if (m_width <= 0 || m_height <= 0)
        return;
    // At position 50, an 800 by 600 picture shows 400 by 300; the products are truncated. The
    // preset list goes back to its heading because the size no longer matches a preset.
    const double scale = position / 100.0;
    m_ui->widthBox->setText(QString::number(static_cast<int>(m_width * scale)));
    m_ui->heightBox->setText(QString::number(static_cast<int>(m_height * scale)));
    m_view->SetZoom(scale);
    m_ui->sizePresets->setCurrentIndex(0);
}

void CDlgEditPic::OnModify() {
    Resize(m_ui->widthBox->text(), m_ui->heightBox->text());
}

void CDlgEditPic::OnPresetChanged(int index) {
    const auto size = ParseSizePreset(m_ui->sizePresets->itemText(index));
    if (!size)
        return;
    m_ui->widthBox->setText(QString::number(size->width()));
    m_ui->heightBox->setText(QString::number(size->height()));
    Resize(m_ui->widthBox->text(), m_ui->heightBox->text());
}

bool CDlgEditPic::Resize(const QString& widthText, const QString& heightText) {
    const auto width = ParsePictureSide(widthText);
    const auto height = ParsePictureSide(heightText);
    if (!width || !height || m_width <= 0 || m_height <= 0)
        return false;
    const QString folder = PreviewFolder();
    CreateDirectoryTree(folder);
    // The next free number, so a resize never overwrites another picture.
    const QString target = NextResizedPath(folder, m_sourcePath);
    // The factors are measured against the size that SetPicturePath loaded, and the resize always
    // starts from that source, so repeated resizes do not compound. For example, 800 by 600 to
    // 230*230 uses 0.2875 and about 0.383.
    if (!ResizeImageFile(m_sourcePath, target, double(*width) / m_width, double(*height) / m_height)) {
        ShowMessageBox(tr("图片过大或无法读取"), mb::IconWarning);
        return false;
    }
    m_view->ShowFile(target);
    // The blocker stops this slider reset from calling OnScale, which would zoom the new picture
    // and reset the preset list.
    const QSignalBlocker blocker(m_ui->scaleSlider);
    m_ui->scaleSlider->setValue(100);
    return true;
}

void CDlgEditPic::OnPictureSaved(const QString& path) {
    m_outputPath = path;
    done(1003);
}
