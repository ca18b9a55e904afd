/*
 * Builds a periodic task's explicit occurrence list from four inputs: a recurrence rule (every N
 * days, every N weeks, chosen month days, or one day of the year), a time of day and a from–to
 * date range. The constructor fills the combo boxes and shows an opening schedule taken from
 * Now(). When there is a stored periodic task in `existing`, it then overlays that task and checks
 * the matching rule radio. OnOK reads the controls into a PeriodicRule, checks the range, expands
 * the rule with ExpandPeriodicRule and asks for confirmation when the earliest occurrence is near.
 * It then writes the rule and the list into `current`. Now() goes through m_clock, so a clock set
 * by SetClock drives both the opening schedule and every check in OnOK.
 */
#include "gui/automation/periodicity_dialog.h"

#include "automation/periodicity.h"
#include "automation/task_setting.h"
#include "core/string_table.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include "ui_periodicity_dialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <algorithm>

namespace {

// Uses minute precision and the same fixed-width form as the stored occurrence strings, so
// comparing the texts orders them in time.
QString MinuteText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

CDlgPeriodicity::CDlgPeriodicity(const TASK_SETTING* existing, TASK_SETTING* current, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CDlgPeriodicity>()), m_existing(existing),
      m_current(current) {
    m_ui->setupUi(this);
    ApplyControlIds(this);
    m_ui->note->setStyleSheet(QStringLiteral("color: red;"));
    m_ui->dayList->horizontalHeader()->setStretchLastSection(true);
    // Day combos hold "1" to "31" and the month combo holds "1" to "12", so a stored value's text
    // finds its entry with findText.
    for (int day = 1; day <= 31; ++day) {
        m_ui->monthDay->addItem(QString::number(day));
        m_ui->yearDay->addItem(QString::number(day));
    }
    for (int month = 1; month <= 12; ++month)
        m_ui->yearMonth->addItem(QString::number(month));

    // Runs before the stored task is read, so a stored task's range and time replace this default.
    SetOpeningSchedule();

    // toggled fires both for the radio turned off and for the one turned on; only the one turned
    // on updates the visible rows.
    connect(m_ui->dayRule, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnRule(0);
    });
    connect(m_ui->weekRule, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnRule(1);
    });
    connect(m_ui->monthRule, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnRule(2);
    });
    connect(m_ui->yearRule, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            OnRule(3);
    });
    connect(m_ui->addDay, &QPushButton::clicked, this, &CDlgPeriodicity::OnAddDay);
    connect(m_ui->deleteDays, &QPushButton::clicked, this, &CDlgPeriodicity::OnDeleteDays);
    connect(m_ui->ok, &QPushButton::clicked, this, &CDlgPeriodicity::OnOK);
    connect(m_ui->cancel, &QPushButton::clicked, this, &QDialog::reject);

    int rule = 0;
    // Only a periodic task (isSingle == 0) with a rule index from 0 to 3 is loaded; anything else
    // opens as a new daily rule.
    if (m_existing && m_existing->isSingle == 0 && m_existing->periodType >= 0 &&
        m_existing->periodType <= 3) {
        rule = m_existing->periodType;
        switch (rule) {
        case 0:
            m_ui->dayInterval->setValue(m_existing->periodValue1.toInt());
            break;
        case 1:
            m_ui->weekInterval->setValue(m_existing->periodValue1.toInt());
            break;
        case 2:
            // findText gives -1 for a value that is not in the list, such as "32"; max clamps it
            // to index 0, the entry "1".
            m_ui->monthDay->setCurrentIndex(std::max(0, m_ui->monthDay->findText(m_existing->periodValue1)));
            break;
        case 3:
            m_ui->yearMonth->setCurrentIndex(
                std::max(0, m_ui->yearMonth->findText(m_existing->periodValue1)));
            m_ui->yearDay->setCurrentIndex(std::max(0, m_ui->yearDay->findText(m_existing->periodValue2)));
            break;
        }
        const auto& times = m_existing->occurrenceTimes;
        // Marks the shown range as the stored task's, so a later SetClock leaves it alone.
        m_openedOnTask = !times.empty();
        if (!times.empty()) {
            // Occurrences are "yyyy-MM-dd HH:mm" text: the right five characters are the time and
            // the left ten are the date. The time shown is taken from the first entry.
            m_ui->taskTime->setTime(QTime::fromString(times.front().right(5), QStringLiteral("HH:mm")));
            // A weekly list is grouped by weekday, so its last entry is not
            // its end: the range shown is the earliest and latest occurrence.
            const auto [first, last] = std::minmax_element(times.begin(), times.end());
            m_ui->fromDate->setDate(QDate::fromString(first->left(10), QStringLiteral("yyyy-MM-dd")));
            m_ui->toDate->setDate(QDate::fromString(last->left(10), QStringLiteral("yyyy-MM-dd")));
        }
        if (m_existing->readOnly) {
            for (QWidget* control : std::initializer_list<QWidget*>{
                     m_ui->dayRule, m_ui->weekRule, m_ui->monthRule, m_ui->yearRule, m_ui->dayInterval,
                     m_ui->weekInterval, m_ui->monthDay, m_ui->yearMonth, m_ui->yearDay, m_ui->taskTime,
                     m_ui->fromDate, m_ui->toDate, m_ui->monday, m_ui->addDay, m_ui->deleteDays})
                control->setEnabled(false);
            for (QWidget* box :
                 std::initializer_list<QWidget*>{m_ui->tuesday, m_ui->wednesday, m_ui->thursday, m_ui->friday,
                                                 m_ui->saturday, m_ui->sunday})
                box->hide();
        }
    }
    QRadioButton* radios[] = {m_ui->dayRule, m_ui->weekRule, m_ui->monthRule, m_ui->yearRule};
    // setChecked emits toggled only on a change of state, so a radio already checked in the form
    // sends no signal; OnRule is called directly so the right row shows.
    radios[rule]->setChecked(true);
    OnRule(rule);
}

CDlgPeriodicity::~CDlgPeriodicity() = default;

void CDlgPeriodicity::SetClock(Clock clock) {
    m_clock = std::move(clock);
    // A stored task's range stays; a new schedule is recomputed from the new clock.
    if (!m_openedOnTask)
        SetOpeningSchedule();
}

void CDlgPeriodicity::SetOpeningSchedule() {
    // A schedule that OK accepts as it stands: every day at the first whole
    // hour far enough ahead not to ask whether it is too soon, for a year.
    const QDateTime soon = Now().addSecs(5 * 60);
    const QDateTime start =
        QDateTime(soon.date(), QTime(soon.time().hour(), 0), soon.timeZone()).addSecs(3600);
    m_ui->fromDate->setDate(start.date());
    // The range ends on the day before the same calendar day one year on.
    m_ui->toDate->setDate(start.date().addYears(1).addDays(-1));
    m_ui->taskTime->setTime(start.time());
}

QDateTime CDlgPeriodicity::Now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void CDlgPeriodicity::OnRule(int rule) {
    m_ui->dayRow->setVisible(rule == 0);
    m_ui->weekRow->setVisible(rule == 1);
    m_ui->monthRow->setVisible(rule == 2);
    m_ui->yearRow->setVisible(rule == 3);
    // The note shows only for the month and year rules.
    m_ui->note->setVisible(rule == 2 || rule == 3);
}

void CDlgPeriodicity::OnAddDay() {
    const int row = m_ui->dayList->rowCount();
    m_ui->dayList->insertRow(row);
    // Appends the month-day combo's current text as a new row; the same day can be added more than
    // once.
    m_ui->dayList->setItem(row, 0, new QTableWidgetItem(m_ui->monthDay->currentText()));
}

void CDlgPeriodicity::OnDeleteDays() {
    QList<int> rows;
    for (const QModelIndex& index : m_ui->dayList->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) {
        ShowMessageBox(LoadStr(180));
        return;
    }
    // Rows are removed from the bottom up so that no removal shifts a row still to be removed; for
    // example, rows 1 and 3 go as 3, then 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        m_ui->dayList->removeRow(row);
}

void CDlgPeriodicity::OnOK() {
    // A read-only view skips the range check and the too-soon question, but still expands the rule
    // and writes it into `current`.
    const bool readOnly = m_existing && m_existing->readOnly;
    const QDateTime now = Now();
    PeriodicRule rule;
    rule.from = m_ui->fromDate->date();
    rule.to = m_ui->toDate->date();
    // Seconds are dropped; the rule works to the minute.
    rule.time = QTime(m_ui->taskTime->time().hour(), m_ui->taskTime->time().minute());
    if (!readOnly) {
        switch (CheckPeriodicRange(rule.from, rule.to, now.date())) {
        case PeriodicError::StartBeforeToday:
            ShowMessageBox(LoadStr(173));
            return;
        case PeriodicError::StartAfterEnd:
            ShowMessageBox(LoadStr(174));
            return;
        default:
            break;
        }
    }

    QCheckBox* const weekdays[] = {m_ui->monday, m_ui->tuesday,  m_ui->wednesday, m_ui->thursday,
                                   m_ui->friday, m_ui->saturday, m_ui->sunday};
    // Starts from `current`'s stored values, so a field the chosen rule does not set keeps its old
    // text.
    QString periodValue1 = m_current ? m_current->periodValue1 : QString();
    QString periodValue2 = m_current ? m_current->periodValue2 : QString();
    if (m_ui->dayRule->isChecked()) {
        rule.rule = PeriodRule::Day;
        rule.interval = m_ui->dayInterval->value();
        periodValue1 = QString::number(rule.interval);
    } else if (m_ui->weekRule->isChecked()) {
        rule.rule = PeriodRule::Week;
        rule.interval = m_ui->weekInterval->value();
        periodValue1 = QString::number(rule.interval);
        // weekdays[] runs Monday to Sunday, so index 0 means Monday both in rule.weekdays and for
        // PeriodicWeekdayName; periodValue2 ends as the name of the last checked day.
        for (int day = 0; day < 7; ++day) {
            rule.weekdays[std::size_t(day)] = weekdays[day]->isChecked();
            if (weekdays[day]->isChecked())
                periodValue2 = PeriodicWeekdayName(day);
        }
    } else if (m_ui->monthRule->isChecked()) {
        rule.rule = PeriodRule::Month;
        // Each list row adds one month day, in list order; periodValue1 ends as the text of the
        // last row.
        for (int row = 0; row < m_ui->dayList->rowCount(); ++row) {
            const QString text = m_ui->dayList->item(row, 0)->text();
            rule.monthDays.push_back(text.toInt());
            periodValue1 = text;
        }
    } else {
        rule.rule = PeriodRule::Year;
        rule.month = m_ui->yearMonth->currentText().toInt();
        rule.day = m_ui->yearDay->currentText().toInt();
        periodValue1 = m_ui->yearMonth->currentText();
        periodValue2 = m_ui->yearDay->currentText();
    }

    // If expansion fails, the dialog stays open with a message.
    const PeriodicSchedule schedule = ExpandPeriodicRule(rule, now);
    if (schedule.error != PeriodicError::None) {
        ShowMessageBox(LoadStr(239));
        return;
    }
    if (!readOnly) {
        // The earliest occurrence, not the first listed: a weekly list is
        // grouped by weekday.
        const QString earliest = *std::min_element(schedule.times.begin(), schedule.times.end());
        // Both sides are fixed-width minute text, so comparing the strings compares the times. An
        // earliest occurrence under five minutes away asks Yes/No, and any answer but Yes keeps
        // the dialog open.
        if (earliest < MinuteText(now.addSecs(300)) &&
            ShowMessageBox(LoadStr(146), mb::YesNo | mb::IconQuestion) != IDYES)
            return;
    }
    // With a null `current` the dialog still ends with 1003, but nothing is written.
    if (m_current) {
        m_current->periodType = int(rule.rule);
        m_current->periodValue1 = periodValue1;
        m_current->periodValue2 = periodValue2;
        m_current->occurrenceTimes = schedule.times;
    }
    // done(1003) rather than accept(), so the caller sees 1003 as the result.
    done(1003);
}
