#include "gui/automation/periodicity_dialog.h"

#include "automation/task_setting.h"

#include "ui_periodicity_dialog.h"

CDlgPeriodicity::CDlgPeriodicity(const TASK_SETTING* existing, TASK_SETTING* current, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgPeriodicity>()), m_existing(existing), m_current(current) {
    m_ui->setupUi(this);
}

CDlgPeriodicity::~CDlgPeriodicity() = default;

void CDlgPeriodicity::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

QDateTime CDlgPeriodicity::Now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void CDlgPeriodicity::OnRule(int) {}
void CDlgPeriodicity::OnAddDay() {}
void CDlgPeriodicity::OnDeleteDays() {}
void CDlgPeriodicity::OnOK() {}
