#include "gui/widgets/clock_time_edit.h"

#include <QKeyEvent>
#include <QLineEdit>

CClockTimeEdit::CClockTimeEdit(QWidget* parent) : QTimeEdit(parent) {
    // Both arrows stay enabled at the ends of the day: the clock turns over.
    setWrapping(true);
}

void CClockTimeEdit::stepBy(int steps) {
    const Section section = currentSection();
    int unit = 0;
    if (section == HourSection)
        unit = 60 * 60;
    else if (section == MinuteSection)
        unit = 60;
    else if (section == SecondSection)
        unit = 1;
    if (unit == 0) {
        QTimeEdit::stepBy(steps);
        return;
    }
    // QTime::addSecs turns over at midnight, so one step from 23:59 is 00:00.
    setTime(time().addSecs(qint64(steps) * unit));
    setSelectedSection(section);
}

void CClockTimeEdit::keyPressEvent(QKeyEvent* event) {
    // A digit typed into a section that already holds all its digits (a
    // click puts the cursor there without selecting anything) would be
    // refused: it replaces the section instead, as a typed time is meant.
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.front().isDigit() &&
                       !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (digit && !lineEdit()->hasSelectedText()) {
        const Section section = currentSection();
        if (section != NoSection && section != AmPmSection && sectionText(section).size() >= 2)
            setSelectedSection(section);
    }
    QTimeEdit::keyPressEvent(event);
}
